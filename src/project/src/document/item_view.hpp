#pragma once

// The element view the element pane reads, shared by the pane reading of
// one element and the one pass of the manifest parse over a scene's tree.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/manifest_views.hpp>

namespace kesmo::project::detail {

struct Item {
    std::int64_t id = 0;
    std::int64_t type = 0;
    std::string name;
    bool expanded_timeline = true;
    bool expanded_keyframe = true;
    bool is_locked = false;
    bool is_visible = true;
    bool expanded_elementpane = true;
    std::optional<json::Span> events;
    std::vector<json::Span> children;
};

// The members the view reads; `id` and `name` are required.
[[nodiscard]] std::span<const json::ViewMember<Item>> item_view_members();

// The pane entry of an item, without its children.
[[nodiscard]] PaneEntry pane_entry_of(std::string_view text, const Item& item);

} // namespace kesmo::project::detail
