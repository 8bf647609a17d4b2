#pragma once

// Readings and rewrites of a document's resource table that several export
// steps share.

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::html_export {

// The number of image resources (type 0, not deleted) of a document's
// `resources`; a document without the table counts 0.
[[nodiscard]] std::uint64_t count_image_resources(const json::Value& document);

// The `symbolData` of the first live symbol entry (type 3) whose id is the
// given one; deleted entries are passed over. Fails with "Unknown preview
// symbol" (invalid data) when there is none or it has no `symbolData`.
[[nodiscard]] Result<json::Value> find_symbol_data(const json::Value& resources,
                                                   std::uint64_t symbol_id);

// (package resource id, path inside the package) -> id of the resource
// that now stands for that one file.
using WidgetMap = std::map<std::pair<std::int64_t, std::string>, std::int64_t>;

// Repoints every HTML widget that shows a file out of a package, at any
// depth of the scenes and the across-scene layer, to that file's own
// resource.
void remap_widget_resources(json::Value& document, const WidgetMap& widgets);

} // namespace kesmo::html_export
