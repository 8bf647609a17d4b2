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

// The element with the integer id below a node: the node's direct children
// are compared first, then each child's subtree is searched in order.
[[nodiscard]] json::Value* find_layer_element(json::Value& node, std::int64_t id);

// Names the element with the id and then every element of its subtree, in
// pre-order, each against the names given so far: the layer root's own name,
// the reserved names (those of the scene's other layer and its root, as
// collect_element_names gives them) and the names of the layer's other
// elements. An element whose `name` is a non-empty text keeps it when it is
// free, else becomes name_1, name_2, ...; an unnamed one becomes stem_1,
// stem_2, ... with the stem of its integer `type` (-1 when missing), the
// localised one when the table has it. Nothing when the element is not in
// the layer; never fails.
void unique_element_name(json::Value& layer_root, std::int64_t element_id,
                         std::span<const std::string> reserved);

} // namespace kesmo::project
