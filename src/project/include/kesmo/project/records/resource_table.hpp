#pragma once

// Reading entries of the document's resource table (`document.resources`).
// Entries come from files of every age, so each reader gives a fixed answer
// when a member is absent or malformed.
//
// Entries never leave the table: a removed resource is marked `deleted` and
// keeps its id, name and files, so ids and stored file names are never
// given out twice. Lookups by id skip deleted entries.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::project {

// The kind number in an entry's `type`.
enum class ResourceKind : std::uint8_t {
    image = 0,
    audio = 1,
    video = 2,
    symbol = 3,
    font = 4,
    javascript = 5,
    css = 6,
    html = 7,
    html_package = 8,
    misc = 9,
};

// The kind's name in records: "image", "audio", ... "html_package", "misc".
[[nodiscard]] std::string_view resource_kind_name(ResourceKind kind);

// The `resources` array of a document. Fails with "Missing resource table"
// when it is missing or no array.
[[nodiscard]] Result<const json::Array*> resource_table(const json::Value& document);
[[nodiscard]] Result<json::Array*> resource_table(json::Value& document);

// The entry's kind. Fails with "Invalid resource type" when `type` is
// missing or no unsigned integer below 10.
[[nodiscard]] Result<ResourceKind> resource_kind(const json::Value& entry);

// The entry's file: `fileName`, or failing that `fileNames[0]`, or "" (only
// string values count).
[[nodiscard]] std::string resource_file_name(const json::Value& entry);

// The string items of `fileNames` in order; none when it is no array.
[[nodiscard]] std::vector<std::string> media_file_names(const json::Value& entry);

// `deleted` is true.
[[nodiscard]] bool is_deleted_resource(const json::Value& entry);

// A script or style sheet given by address (`type` 5 or 6, `resourceType` 1
// or 3, both integer texts): its `fileName` is the address, and it keeps no
// file in the resource folder.
[[nodiscard]] bool is_url_script_resource(const json::Value& entry);

// Whether a file name ends in ".svg", ignoring ASCII case.
[[nodiscard]] bool is_svg_file_name(std::string_view name);

// Whether the extension of a file name or path (after its last "/"; a name
// that only starts with "." has none) is html, css, svg or js, ignoring ASCII
// case: the resource files that are edited as text.
[[nodiscard]] bool is_text_resource_extension(std::string_view file_name);

// {resource_id, name, type}: `id` and `name` copied (null when absent),
// `type` the kind's name. Fails with "Invalid resource type".
[[nodiscard]] Result<json::Value> resource_summary(const json::Value& entry);

// The position of the first live entry whose `id` is the integer `id`.
// Fails with "Resource not found".
[[nodiscard]] Result<std::size_t> find_pane_resource(const json::Array& entries, std::int64_t id);

// The entry's `type` is the kind and it is not deleted.
[[nodiscard]] bool is_live_resource_of_kind(ResourceKind kind, const json::Value& entry);

// The integer `id` of the entry at a position of the table, if any.
[[nodiscard]] std::optional<std::int64_t> resource_id_at(const json::Array& entries,
                                                         std::size_t position);

// Adds to `ids` every integer value of a member named `imageResourceId`,
// `fontResourceId` or `resourceId`, at any depth of the value.
void collect_referenced_resource_ids(const json::Value& value, std::set<std::int64_t>& ids);

// Whether the same walk meets one of those members holding `id`.
[[nodiscard]] bool is_resource_referenced(const json::Value& value, std::int64_t id);

} // namespace kesmo::project
