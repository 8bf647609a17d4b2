#pragma once

// Element names that stay unique. The pages and the assistant tools find
// elements by name, so a name may appear once across both layers of a scene;
// every edit that adds or copies elements names them through here.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <kesmo/json/json.hpp>

namespace kesmo::project {

// The English default stem of a type code: "Image", "Audio", "Video",
// "HTML_Widget", "Text", "Div", "Group", "Symbol", "Scene", "Shape",
// "Component", "Freeform", "Custom", and "Element" for any other code.
[[nodiscard]] std::string_view default_element_stem(std::int64_t type_code);

// Type code to the stem of the interface language; empty for English.
using LocalizedElementNames = std::map<std::int64_t, std::string>;

// The process-wide table of localised stems, replaced whole when the
// interface language changes. Safe to use from any thread.
void set_localized_element_names(LocalizedElementNames names);
[[nodiscard]] std::optional<std::string> localized_element_stem(std::int64_t type_code);

// The element with integer `id` under `node`. Direct children are checked
// before any grandchild, then the subtrees in order.
[[nodiscard]] json::Value* find_layer_element(json::Value& node, std::int64_t id);

// Makes the element and, parents first, each element of its subtree
// unique. Taken are: the layer root's name, `reserved` (the other layer,
// from collect_element_names), the layer's other elements and every name
// given so far. A free non-empty name stays; a taken one becomes name_1,
// name_2, ...; a missing one stem_1, ... after its `type` (-1 if absent),
// localised when the table has it. Unknown element: no change. Never fails.
void unique_element_name(json::Value& layer_root, std::int64_t element_id,
                         std::span<const std::string> reserved);

} // namespace kesmo::project
