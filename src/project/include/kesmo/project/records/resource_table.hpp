#pragma once

// Reading entries of the document's resource table (`document.resources`).
// Entries come from files of every age, so each reader gives a fixed answer
// when a member is absent or malformed.

#include <string>
#include <string_view>

#include <kesmo/json/json.hpp>

namespace kesmo::project {

// The entry's file: `fileName`, or failing that `fileNames[0]`, or "" (only
// string values count).
[[nodiscard]] std::string resource_file_name(const json::Value& entry);

// `deleted` is true. Such entries linger in the table until the next save.
[[nodiscard]] bool is_deleted_resource(const json::Value& entry);

// Whether a file name ends in ".svg", ignoring ASCII case.
[[nodiscard]] bool is_svg_file_name(std::string_view name);

} // namespace kesmo::project
