#pragma once

// Entries of a document's resource table (`document.resources`).

#include <string>
#include <string_view>

#include <kesmo/json/json.hpp>

namespace kesmo::project {

// The file of a resource entry: its `fileName` when that is a string, else
// the first item of `fileNames` when that is a string, else the empty text.
[[nodiscard]] std::string resource_file_name(const json::Value& entry);

// Whether an entry is marked deleted: its `deleted` is true. Deleted entries
// stay in the table until the project is saved.
[[nodiscard]] bool is_deleted_resource(const json::Value& entry);

// Whether a file name ends in ".svg", ignoring ASCII case.
[[nodiscard]] bool is_svg_file_name(std::string_view name);

} // namespace kesmo::project
