#pragma once

// The import tasks behind the stage's and the resources pane's file
// commands: files read in steps (so progress shows and a stop is heard
// inside a large file) become resources of a working copy of the project,
// and, for the stage, elements of a scene. A file that fails leaves the
// working copy as it was before it and the batch goes on; a stop keeps
// what was done before the file being read. Nothing here touches a session.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <kesmo/app/edits/pane_resources.hpp>
#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/model/resources/insert_progress.hpp>

namespace kesmo::app {

// The working copy a task starts from.
struct ImportBase {
    const project::Project& project;
    std::filesystem::path project_path;
    // The symbol this document is the document of, which it may not show.
    std::optional<std::int64_t> edited_symbol;
};

// "<file name>: <message>", the name's invalid UTF-8 replaced.
[[nodiscard]] std::string file_failure(const std::filesystem::path& path, std::string_view message);

// Whether the path's extension is ogg, oga or ogv in any case.
[[nodiscard]] bool has_ogg_extension(const std::filesystem::path& path);

// Chosen files as elements of the scene, in the dialog's order: `type`
// "image", "audio", "video" or "symbol", `image_type` "", "background",
// "img" or "inline_svg" (an .svg only). Failures per file: "Invalid resource
// filename", "Unknown insert file kind", "Unsupported file type", "Invalid
// image type for the selected file", the import's, "Missing imported
// resource ID", the placement's.
struct InsertedFiles {
    project::Project project;
    std::vector<std::int64_t> element_ids;
    std::vector<std::string> failures;
};
[[nodiscard]] InsertedFiles insert_files_into_scene(const ImportBase& base, std::int64_t scene_id,
                                                    const std::vector<std::filesystem::path>& paths,
                                                    std::string_view type,
                                                    std::string_view image_type,
                                                    project::InsertProgress& progress);

// Files (sorted, repeats dropped) as resources without elements. With
// `allowed`, an extension outside it fails with "Choose a supported resource
// file". The result holds the last add's members, `resource_ids` and
// `ogg_media`; project and result are absent when nothing changed.
struct ImportedResources {
    std::optional<project::Project> project;
    json::Value result;
    std::vector<std::string> failures;
};
[[nodiscard]] ImportedResources
import_files_as_resources(const ImportBase& base, const std::set<std::int64_t>& open_symbols,
                          std::vector<std::filesystem::path> paths,
                          const std::optional<std::vector<std::string>>& allowed,
                          project::InsertProgress& progress);

// Files pasted or dropped at a point: sorted, repeats dropped; folders,
// unreadable files, fonts, packages and other kinds counted as failed before
// anything is read. Scripts and style sheets become resources only; each
// other file an element 50 px further down and right than the last.
struct PastedFiles {
    project::Project project;
    std::vector<std::int64_t> element_ids;
    std::size_t failed = 0;
    bool changed = false;
    bool symbol_refused = false;
};
[[nodiscard]] PastedFiles paste_files_into_scene(const ImportBase& base, std::int64_t scene_id,
                                                 std::vector<std::filesystem::path> paths,
                                                 StagePoint point,
                                                 project::InsertProgress& progress);

// One file in place of the media of the selected elements, or as the
// background image of the single selected element or, with none selected,
// of the scenes listed. None when a stop ended it. Fails with the system's
// message, "Unknown source type", "Invalid resource filename", "The chosen
// resource has the wrong file type", the import's, "Missing imported
// resource", "Select one or more elements or the current scene before
// replacing the source" and the property writers'.
struct SourceReplacement {
    std::filesystem::path path;
    std::string type; // "image", "audio" or "video"
    bool background = false;
    std::vector<std::int64_t> scene_ids;
    std::vector<std::pair<std::int64_t, std::int64_t>> selection; // element id, layer
    std::int64_t scene_id = 0;
    std::int64_t timeline_id = 0;
    std::uint32_t time_ms = 0;
};
[[nodiscard]] Result<std::optional<project::Project>>
replace_element_source(const ImportBase& base, const SourceReplacement& request,
                       project::InsertProgress& progress);

} // namespace kesmo::app
