#pragma once

// Changes to the resource table. Every change goes through one operation
// with three verbs, "add_resource", "update_resource" and "remove_resource",
// which decides everything on a copy of the table and ends in one edit of
// the document; the caller records the changed project as one undo step
// under its own label. A file that an operation stores travels with the
// changed project as an unsaved file (`renamed_files`; a symbol's document
// as a sidecar in `file_set`) until the project is saved.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/model/resources/resource_files.hpp>

namespace kesmo::project {

// The resource kind of a symbol.
inline constexpr std::int64_t symbol_resource_kind = 3;

// The id the next added resource receives: one above the last id in use,
// deleted entries included, an HTML package holding one id more for each
// page it holds beyond the first (html_package_page_count). Package files
// are read through the project's unsaved files first, then from its
// container at `project_path` (none for a project made in memory). Fails
// with the container's error, "Invalid resource ID" (an id that is no
// integer, or a sum past 64 bits) or "No free resource ID" (2147483647 in
// use).
[[nodiscard]] Result<std::int64_t> allocate_resource_id(const ProjectState& project,
                                                        const std::filesystem::path& project_path,
                                                        const json::Value& entries);

// A resource name with each of < > : " | ? * and line feed made "_".
[[nodiscard]] std::string sanitize_resource_name(std::string_view name);

// The name of a script or style sheet given by address: the last path
// segment, percent-decoded, without its extension ("https://example.com/js/
// my%20lib.min.js?v=1" gives "my lib.min"); the whole address when that is
// blank.
[[nodiscard]] std::string address_resource_name(std::string_view address);

// Runs one resource operation on a copy of the project. `args` holds
// `resource_id` (the entry to update or remove) and `changes`: `name`,
// `url`, `resource_type` ("css" for a style sheet by address), `included`,
// `order`. `file` is the file to add or the replacement of an update;
// `edited_symbols` the symbol resources open in editors of their own.
//
// The outcome's result is the resource's summary {changed, name,
// resource_id, type}; a change that changes nothing has no new project.
// Failures leave the project as it was; the checks run in this order and
// the first failing one answers:
//   any: "Unknown resource operation", "Missing document", "Missing resource
//     table";
//   add: "Resource input missing", "Use google_font to import a font
//     family", the file's ("Invalid resource filename", "Invalid SVG image",
//     "Unrecognised image format", "The media file is empty", "Duplicate
//     HTML package filename", ...), "Invalid resource ID", "No free resource
//     ID";
//   update: "Resource not found", "Invalid resource type", "Invalid resource
//     name" (a font, an empty name, or one holding / or \), "Resource name
//     is already used", "Only URL resources can change URL", "Only
//     JavaScript and CSS support included and order", "Incompatible
//     replacement resource", the file's, "Resource order is past the end";
//   remove: "Resource not found", "remove_resource failed: resource <id> is
//     included in the output page. Set included to false with
//     update_resource, then call again.", "remove_resource failed: resource
//     <id> is still used by the project. Delete the elements that use it,
//     then call again." (the scenes, the across-scene layer, the document's
//     events or another symbol's document), "remove_resource failed: symbol
//     <id> is being edited. Call end_symbol_edit until it is closed, then
//     call again.", and the errors of reading symbol documents.
[[nodiscard]] Result<EditOutcome<json::Value>>
apply_resource_operation(const Project& project, const std::filesystem::path& project_path,
                         std::string_view operation, const json::Value& args,
                         const std::optional<ResourceFileInput>& file,
                         const std::set<std::int64_t>& edited_symbols);

// The resources pane's rename: an unchanged or blank name answers {} and
// changes nothing; a name another live resource holds (in Unicode lower
// case), or one holding / or \, answers {"duplicate": name} so that the
// pane can ask again; otherwise update_resource with the name.
[[nodiscard]] Result<EditOutcome<json::Value>>
rename_resource(const Project& project, const std::filesystem::path& project_path,
                std::int64_t resource_id, std::string_view new_name,
                const std::set<std::int64_t>& edited_symbols);

// One edit that puts `entries` in place of the document's `resources`; the
// result is `summary`. Fails with "Missing document".
[[nodiscard]] Result<EditOutcome<json::Value>>
commit_resource_table(const Project& project, json::Array entries, json::Value summary);

// A file to store with a new symbol resource.
struct ResourceFile {
    std::string file_name;
    std::string contents;
};

// The table step of adding a symbol resource, on a document being edited:
// appends {id, uuid, deleted false, type 3, name, dataSize, fileName}, the
// name followed by "_1", "_2", ... while a live entry holds it in any ASCII
// case, and the file stored under its unique stored name
// (unique_resource_file_name), which `file` then says. Gives the summary
// {changed true, name, resource_id, type "symbol"}. Fails with "Missing
// resource table", "Invalid resource filename" or the container's error.
[[nodiscard]] Result<json::Value> append_symbol_resource(json::Value& document, std::int64_t id,
                                                         std::string_view name, ResourceFile& file,
                                                         const ProjectState& project,
                                                         const std::filesystem::path& project_path);

// add_resource with a symbol's document as its file, named `name` (its
// file's stem when blank).
[[nodiscard]] Result<EditOutcome<json::Value>>
add_symbol_resource(const Project& project, const std::filesystem::path& project_path,
                    std::string_view name, ResourceFile file);

// Keeps a symbol document with a changed project until it is saved, as a
// sidecar of `file_set`.
void store_unsaved_file(ProjectState& project, ResourceFile file);

// Keeps a stored file with a changed project: a symbol document as a
// sidecar, anything else in `renamed_files`.
[[nodiscard]] Result<void> keep_stored_file(ProjectState& project, ResourceKind kind,
                                            StoredResourceFile file);

} // namespace kesmo::project
