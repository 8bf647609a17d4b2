#pragma once

// Local text resources (scripts, style sheets, HTML pages, SVG images)
// edited in the resources pane's code editor: read, saved back, restored
// from their originals, exported under a clean name, and for scripts and
// style sheets put in the order the exported page includes them. A saved
// text never goes to disk here: it waits with the project as a sidecar of
// `file_set` until the project is saved.
//
// An editable resource is a live image, javascript, css or html resource
// that is not given by address and whose file is text-like (html, css, svg,
// js); any other gives "Choose a local script resource".

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/editing/edit.hpp>

namespace kesmo::project {

// An editable resource's file: its name and its bytes (unsaved contents
// first). Fails with "Missing resource table", "Resource not found",
// "Invalid resource type", "Choose a local script resource", the file's
// location and the reader's errors.
struct ScriptFile {
    std::string file_name;
    std::string bytes;
};
[[nodiscard]] Result<ScriptFile> read_local_script_file(const Project& project,
                                                        const std::filesystem::path& project_path,
                                                        std::int64_t resource_id);

// The same with the file's normalised text.
[[nodiscard]] Result<ScriptFile> read_script_text(const Project& project,
                                                  const std::filesystem::path& project_path,
                                                  std::int64_t resource_id);

// One editor's save: the resource, the text it opened with and the text to
// save.
struct ScriptEdit {
    std::int64_t resource_id = 0;
    std::string opened;
    std::string saved;
};

// Saves the texts that differ from the files: each such resource gets
// `dataSize` (the text's byte length) and a new braced `uuid`, and its text
// waits as a sidecar (`baseline` the stored bytes). Nothing changes when
// every text equals its file. Fails with read_local_script_file's messages,
// "The script changed while its editor was open" (a file that no longer
// holds the text its editor opened with), "Duplicate script resource" (two
// differing saves of one resource), "Invalid project resource filename".
[[nodiscard]] Result<EditOutcome<NoResult>>
save_resource_scripts(const Project& project, const std::filesystem::path& project_path,
                      const std::vector<ScriptEdit>& edits);

// The edits that put the originals of resources back, and the ids whose
// original can't be read (no record, a relative path, not a regular file).
struct RestoreEdits {
    std::vector<ScriptEdit> edits;
    std::vector<std::int64_t> unreadable;
};
[[nodiscard]] Result<RestoreEdits> restore_script_edits(const Project& project,
                                                        const std::filesystem::path& project_path,
                                                        const std::vector<std::int64_t>& ids);

// The name to suggest for exporting a resource's text: its name (else its
// file name) with < > : " | ? * line feed / \ made "_", and the file's
// extension unless it ends with it already. Fails like
// read_local_script_file without reading.
[[nodiscard]] Result<std::string> script_export_file_name(const Project& project,
                                                          std::int64_t resource_id);

// Puts the live scripts and style sheets in the listed orders, each list
// going into the table positions its kind holds (other kinds stay), with
// `includeHeader` true exactly for the ids in `included`. Fails with
// "Unknown script resource" (an included id in neither list) or "The
// resource list changed" (a list that is not exactly its kind's live ids).
[[nodiscard]] Result<EditOutcome<NoResult>>
order_pane_resources(const Project& project, const std::vector<std::int64_t>& javascript,
                     const std::vector<std::int64_t>& css,
                     const std::vector<std::int64_t>& included);

} // namespace kesmo::project
