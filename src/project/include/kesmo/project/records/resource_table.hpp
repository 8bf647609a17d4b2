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

// A JavaScript or CSS resource (`type` 5 or 6) whose `resourceType` is 1 or
// 3: one that keeps no file in the resource folder. Both members must be
// integer texts.
[[nodiscard]] bool is_local_script_resource(const json::Value& entry);

// Whether the extension of a file name or path (after its last "/"; a name
// that only starts with "." has none) is html, css, svg or js, ignoring ASCII
// case: the resource files that are edited as text.
[[nodiscard]] bool is_text_resource_extension(std::string_view file_name);

} // namespace kesmo::project
