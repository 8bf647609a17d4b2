#pragma once

// Opening a project file: the common way in for the open commands, the
// command-line modes, the exports, the assistant tools and related
// documents. Opening never writes to disk: every change the steps make is
// made to the project in memory and reaches the file at the next save.

#include <filesystem>

#include <kesmo/error.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/model/resources/media_facts.hpp>

namespace kesmo::project {

// Reads the manifest of any container, parses it, and brings it up to date:
// files of version 1 containers stored under digest-derived names, border
// caps below version 4, missing media durations with the playback lengths
// that follow, and the digests of original SVG files. Media lengths are asked
// of the prober; without one they stay unknown. Gives a whole project with
// empty history that remembers its `file_path`, or the first step's error.
[[nodiscard]] Result<Project> open_project_file(const std::filesystem::path& path,
                                                const MediaProber* prober);

// The same for manifest text already read from the file at `path` (the
// saved bytes of an open project, say).
[[nodiscard]] Result<Project> open_project_text(std::string text, const std::filesystem::path& path,
                                                const MediaProber* prober);

// Records in `svg_originals` the original file of every live SVG image
// resource whose `originalResource` names an SVG file, with the MD5 of its
// text (line by line, a byte-order mark at a line's start dropped, invalid
// UTF-8 replaced). Only an absolute path to a regular file is read; anything
// else is digested as empty. Fails only for a manifest whose `document` is
// missing or not of the expected form.
[[nodiscard]] Result<Project> read_resource_manifest(Project project);

} // namespace kesmo::project
