#pragma once

// The timeline pane's markers besides keys, handled as one kind of thing:
// labels, triggers, playbacks and applied effects (`TimelineItem` records
// {kind, time_ms, name | group_index | element_id, layer, preset_id, ...}).
// Items are not stored as such: each operation finds an item's stored form
// and goes through the operation that owns that kind.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/records/overrides.hpp>

namespace kesmo::project {

// What the pane's commands hand on to the operations that own the items.
struct TimelinePaneContext {
    const ProjectState* files = nullptr; // symbol documents of playbacks
    DocumentRole role = DocumentRole::Project;
    json::Array custom_effects;
};

struct ItemEditContext {
    const TimelinePaneContext* pane = nullptr;
    std::size_t scene_index = 0;
    std::size_t timeline_index = 0;
    LayoutPair current;
};

// The element (or the scene, for layer "scene") an item targets. Messages:
// "Unknown or locked scene", "Invalid timeline layer", "Expected integer
// element_id", "A selected element no longer exists", "A selected element or
// parent is locked".
[[nodiscard]] Result<const json::Value*>
find_item_target(const json::Value& document, std::size_t scene_index, const json::Value& item);

// {scene_id, timeline_id} and the item's `element_id`, `layer`, `time_ms`,
// `preset_id`, `name` and `group_index` that it has.
[[nodiscard]] json::Value timeline_item_selector(const ItemEditContext& context,
                                                 const json::Value& document,
                                                 const json::Value& item);

// A copy of the item with its stored form as `wire` (and the target's
// `element_type` for playbacks and effects). Messages: the time and member
// readers', "Invalid timeline trigger group", "Invalid trigger list", "The
// selected timeline trigger changed", find_item_target's, "Missing timeline
// track", "Unknown timeline item" and "The selected timeline item changed".
[[nodiscard]] Result<json::Value> resolve_timeline_item(const ItemEditContext& context,
                                                        const json::Value& document,
                                                        const json::Value& item);

// Deletes one item through its kind's operation.
[[nodiscard]] Result<void> delete_timeline_item(const ItemEditContext& context,
                                                json::Value& document, const json::Value& item);

// Moves one item by delta ms (an effect whole, or by the edges in
// `drag_edges`, else `edges`); gives the moved item. Messages besides the
// operations': "Item exceeds timeline range", "Invalid effect edges",
// "Invalid effect edge", "Unknown timeline item".
[[nodiscard]] Result<json::Value> move_timeline_item(const ItemEditContext& context,
                                                     json::Value& document, const json::Value& item,
                                                     std::int64_t delta);

// Pastes one copied item at time t: a label under a free name (intro,
// intro_1, ...), a trigger as a new group with its actions bound again by
// name to what they name in this scene (actions that find nothing are
// dropped and listed in `dropped`), a playback or an effect onto each
// fitting destination ([id, layer flag]). Appends the pasted items to
// `out`. Messages besides the operations': "Invalid trigger clipboard",
// "Invalid triggers", "A trigger accepts at most 100 actions".
[[nodiscard]] Result<void> paste_timeline_item(const ItemEditContext& context,
                                               json::Value& document, const json::Value& copied,
                                               std::int64_t t, const json::Array& destinations,
                                               json::Array& out, json::Array& dropped);

// The stored actions of a trigger item with what they name, so that a
// paste in another scene or document finds the same things again.
[[nodiscard]] Result<json::Value> copied_trigger_actions(const json::Value& document,
                                                         const json::Value& scene,
                                                         const json::Value& wire);

// Stable orders of a command's items: by `time_ms` (items without an
// integer time first), and by `group_index` descending (items without a
// non-negative one last).
[[nodiscard]] std::vector<json::Value> items_by_time(std::vector<json::Value> items);
[[nodiscard]] std::vector<json::Value> items_by_group_desc(std::vector<json::Value> items);

} // namespace kesmo::project
