#pragma once

// Changes to the resource table: the id a new resource receives, and adding
// a symbol resource (its document stored as one file).

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/editing/edit.hpp>

namespace kesmo::project {

// The resource kind of a symbol.
inline constexpr std::int64_t symbol_resource_kind = 3;

// The id the next added resource receives: one above the last id in use,
// deleted entries included, an HTML package reserving one id more for each
// page it holds beyond the first (a package that can't be read or listed
// counts as one page). Package files are read through the project's unsaved
// files first, then from its container at `project_path` (none for a
// project made in memory). Fails with the container's error, "Invalid
// resource ID" (an id that is no integer, or a sum past 64 bits) or "No free
// resource ID".
[[nodiscard]] Result<std::int64_t> allocate_resource_id(const ProjectState& project,
                                                        const std::filesystem::path& project_path,
                                                        const json::Value& entries);

// A file to store with a new resource.
struct ResourceFile {
    std::string file_name;
    std::string contents;
};

// The table step of adding a symbol resource, on a document being edited:
// appends {id, uuid, deleted false, type 3, name, dataSize, fileName}, the
// name followed by "_1", "_2", ... while a live entry holds it in any ASCII
// case. The file's name gets the same kind of number before its extension
// while an entry of the table (deleted ones too) or an unsaved file takes it
// in any ASCII case, and `file` says the name it got. Gives the summary
// {changed true, name, resource_id, type "symbol"}. Fails with "Missing
// resource table".
[[nodiscard]] Result<json::Value>
append_symbol_resource(json::Value& document, std::int64_t id, std::string_view name,
                       ResourceFile& file, const std::map<std::string, FileSetEntry>& unsaved);

// Adds a symbol resource to the project through the edit driver: allocates
// its id, appends the entry and keeps the file with the changed project as
// an unsaved file (`file_set`). The result is the entry's summary. Fails
// like allocate_resource_id and append_symbol_resource, and with the file
// check's "Invalid project resource filename".
[[nodiscard]] Result<EditOutcome<json::Value>>
add_symbol_resource(const Project& project, const std::filesystem::path& project_path,
                    std::string_view name, ResourceFile file);

// Keeps a file with a changed project until it is saved.
void store_unsaved_file(ProjectState& project, ResourceFile file);

} // namespace kesmo::project
