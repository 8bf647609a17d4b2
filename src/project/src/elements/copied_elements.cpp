/*
 * Pastes copied element trees and their animation tracks into a scene under fresh ids. Every id in
 * the copied trees is mapped to a new one first; then the copies are renumbered and their
 * references rewritten, the tracks are added to the timelines, and the copies are put into the
 * scene or their group. The id map links all these steps and must be complete before the first of
 * them. The scene is changed in place as the steps run, so after an error it may hold part of the
 * paste.
 */
#include <algorithm>
#include <map>
#include <tuple>

#include <kesmo/project/elements/copied_elements.hpp>
#include <kesmo/project/records/object_ids.hpp>

namespace kesmo::project {

namespace {

// The first effect id handed out in a timeline that has no integer `next_preset_id`.
constexpr std::int64_t first_preset_id = 2000;

// Lists an element before its children. An element without an integer id is passed over, but its
// children are still visited.
void add_tree_ids(const json::Value& element, std::vector<std::int64_t>& ids) {
    if (auto id = integer_id(element))
        ids.push_back(*id);
    const json::Value* children = element.find("children");
    if (children && children->is_array())
        for (const json::Value& child : children->as_array())
            add_tree_ids(child, ids);
}

// (timeline id, original element id or -1, old effect id).
using PresetKey = std::tuple<std::int64_t, std::int64_t, std::int64_t>;

// The result points into `list`, so it holds only until the list grows.
json::Value* find_by_id(json::Array& list, std::int64_t id) {
    for (json::Value& item : list)
        if (integer_id(item) == id)
            return &item;
    return nullptr;
}

// Adds one copied track to the timeline with the same id in the destination. `presets` is shared
// by the calls of one paste, so an effect that occurs in several layouts of a track gets the same
// new id in each.
Result<void> paste_animation(json::Value& scene, const CopiedAnimation& record,
                             const ElementIdMap& ids, bool same_scene, bool foreign,
                             const std::vector<LayoutPair>& scene_layouts,
                             std::map<PresetKey, std::int64_t>& presets) {
    json::Value* timelines = scene.at_pointer("/timelines/timelines");
    if (!timelines || !timelines->is_array())
        return fail("Missing target timelines");
    json::Value* timeline = find_by_id(timelines->as_array(), record.timeline_id);
    if (!timeline || !timeline->is_object())
        return fail("The destination has no matching timeline");
    json::Value entry = record.entry;
    KESMO_TRY(remap_element_refs(entry, ids, same_scene));
    // Read from the untouched record, since `entry` already carries the new element id. An
    // `element_id` that is no integer, such as an array, gives -1.
    const json::Value* original = record.entry.find("element_id");
    const std::int64_t original_id = original ? original->as_integer().value_or(-1) : -1;

    if (json::Value* list = entry.find("preset_anims"); list && list->is_array()) {
        for (json::Value& preset : list->as_array()) {
            json::Value* effect = preset.is_object() ? preset.find("effectId") : nullptr;
            auto old_id = effect ? effect->as_integer() : std::nullopt;
            if (!old_id)
                return fail("Invalid preset ID");
            // With `next_preset_id` at 2005, effect 2001 of the base layout becomes 2005 and the
            // counter moves to 2006. When the same effect turns up in another layout's record, the
            // key is known, so it gets 2005 again and the counter stays.
            const PresetKey key{record.timeline_id, original_id, *old_id};
            auto known = presets.find(key);
            std::int64_t fresh = 0;
            if (known != presets.end()) {
                fresh = known->second;
            } else {
                const json::Value* next = timeline->find("next_preset_id");
                fresh = next ? next->as_integer().value_or(first_preset_id) : first_preset_id;
                if (fresh >= highest_object_id)
                    return fail("No available object IDs");
                timeline->as_object().set("next_preset_id", json::Value::integer(fresh + 1));
                presets.emplace(key, fresh);
            }
            *effect = json::Value::integer(fresh);
        }
    }
    // Runs after the loop above, which fills `presets`. Only codes that equal a renumbered effect
    // id of this element and timeline are rewritten; other values stay as they are.
    if (json::Value* inherit = entry.find("inherit"); inherit && inherit->is_array()) {
        for (json::Value& code : inherit->as_array()) {
            auto value = code.as_integer();
            if (!value)
                continue;
            auto known = presets.find(PresetKey{record.timeline_id, original_id, *value});
            if (known != presets.end())
                code = json::Value::integer(known->second);
        }
    }

    json::Value* layouts = timeline->find("respAnims");
    if (!layouts || !layouts->is_array())
        return fail("Missing target timeline layouts");
    auto matches = [&](const json::Value& layout_entry) {
        return layout_ids(layout_entry) == record.layout;
    };
    json::Array& entries = layouts->as_array();
    // A missing layout entry is created for a foreign copy, for the base layout, and for a layout
    // the scene itself has. For any other layout the paste fails below.
    const bool may_create =
        foreign || record.layout.is_base() ||
        std::find(scene_layouts.begin(), scene_layouts.end(), record.layout) != scene_layouts.end();
    if (may_create && std::none_of(entries.begin(), entries.end(), matches))
        entries.push_back(json::Value(json::Object{
            {"animations", json::Value(json::Array{})},
            {"hLayoutId", json::Value::integer(record.layout.horizontal)},
            {"vLayoutId", json::Value::integer(record.layout.vertical)},
        }));
    // Searched only after the push_back, which may move the entries.
    auto target = std::find_if(entries.begin(), entries.end(), matches);
    if (target == entries.end())
        return fail("The destination has no matching timeline layout");
    json::Value* animations = target->find("animations");
    if (!animations || !animations->is_array())
        return fail("Missing animation tracks");
    animations->as_array().push_back(std::move(entry));
    return {};
}

} // namespace

std::vector<std::int64_t> collect_tree_ids(const json::Value& element) {
    std::vector<std::int64_t> ids;
    add_tree_ids(element, ids);
    return ids;
}

// Changes only the `id` members of the tree; remap_element_refs handles the references. Every node
// must have an integer id that is in `ids`, so a node that add_tree_ids passed over fails here.
Result<void> assign_copied_ids(json::Value& element, const ElementIdMap& ids) {
    auto id = integer_id(element);
    if (!id || !ids.contains(*id))
        return fail("Missing object ID");
    element.as_object().set("id", json::Value::integer(ids.at(*id)));
    json::Value* children = element.find("children");
    if (children && children->is_array())
        for (json::Value& child : children->as_array())
            KESMO_TRY(assign_copied_ids(child, ids));
    return {};
}

// Rewrites `element_id` members at any depth. With 5 mapped to 40, a 5 becomes 40, while an
// unmapped 9 stays 9 in the same scene, where that element is still meant, and is an error in
// another scene. Negative numbers are kept, and an `element_id` that is not a number is neither
// changed nor searched.
Result<void> remap_element_refs(json::Value& value, const ElementIdMap& ids, bool same_scene) {
    if (value.is_array()) {
        for (json::Value& item : value.as_array())
            KESMO_TRY(remap_element_refs(item, ids, same_scene));
        return {};
    }
    if (!value.is_object())
        return {};
    for (auto& [name, member] : value.as_object()) {
        if (name == "element_id") {
            if (!member.is_number())
                continue;
            auto id = member.as_integer();
            if (id && *id >= 0) {
                auto mapped = ids.find(*id);
                if (mapped != ids.end())
                    member = json::Value::integer(mapped->second);
                else if (!same_scene)
                    return fail("The copied element refers to another element in its original "
                                "scene");
            }
            continue;
        }
        KESMO_TRY(remap_element_refs(member, ids, same_scene));
    }
    return {};
}

Result<std::vector<std::int64_t>> paste_copied_elements(json::Value& scene, const CopiedLayer& copy,
                                                        bool duplicate) {
    // Stays false for a foreign copy even if the scene ids happen to be equal, as the number then
    // names a different scene.
    bool same_scene = false;
    if (!copy.foreign) {
        auto scene_id = integer_id(scene);
        if (!scene_id)
            return fail("Missing object ID");
        same_scene = *scene_id == copy.source_scene_id;
    }
    std::int64_t next = KESMO_TRY(next_object_id(scene));
    ElementIdMap ids;
    // All the trees are numbered before any copy is made, so copied elements can refer to each
    // other in either direction. An id met twice keeps its first mapping.
    for (const json::Value& element : copy.elements) {
        for (std::int64_t id : collect_tree_ids(element)) {
            if (ids.contains(id))
                continue;
            if (next >= highest_object_id)
                return fail("No available object IDs");
            ids.emplace(id, next++);
        }
    }

    json::Array copies;
    std::vector<std::int64_t> new_ids;
    for (const json::Value& element : copy.elements) {
        json::Value copied = element;
        KESMO_TRY(assign_copied_ids(copied, ids));
        KESMO_TRY(remap_element_refs(copied, ids, same_scene));
        // assign_copied_ids has just set this id, so it can be dereferenced. Only the top elements
        // are reported, in the order of `copy.elements`.
        new_ids.push_back(*integer_id(copied));
        copies.push_back(std::move(copied));
    }

    std::vector<LayoutPair> scene_layouts;
    if (const json::Value* props = scene.find("respProps"); props && props->is_array())
        for (const json::Value& entry : props->as_array())
            scene_layouts.push_back(layout_ids(entry));
    std::map<PresetKey, std::int64_t> presets;
    for (const CopiedAnimation& record : copy.animations)
        KESMO_TRY(
            paste_animation(scene, record, ids, same_scene, copy.foreign, scene_layouts, presets));

    for (std::size_t i = 0; i < copies.size(); ++i) {
        const CopiedOrigin origin = i < copy.origins.size() ? copy.origins[i] : CopiedOrigin{};
        // Looked up anew for each copy, because an earlier insertion may have moved the elements a
        // pointer would refer to.
        json::Value* container = &scene;
        if (origin.nested) {
            if (!same_scene)
                return fail("Paste nested elements in their source group or copy the whole group");
            container = find_element_by_id(scene, origin.group_id);
            if (!container)
                return fail("The copied group no longer exists");
        }
        if (!container->is_object())
            return fail("Missing scene children");
        // Null children become an empty list; any other value that is not an array stops the
        // paste.
        json::Value& children = container->as_object()["children"];
        if (children.is_null())
            children = json::Value(json::Array{});
        if (!children.is_array())
            return fail("Missing scene children");
        json::Array& list = children.as_array();
        if (!duplicate) {
            list.push_back(std::move(copies[i]));
            continue;
        }
        // A duplicate goes right after its original, so [A, B] with A duplicated becomes [A, copy
        // of A, B]. The search uses the id from before the renumbering, which the copies
        // themselves no longer have.
        auto old_id = integer_id(copy.elements[i]);
        auto source = std::find_if(list.begin(), list.end(), [&](const json::Value& child) {
            return old_id && integer_id(child) == old_id;
        });
        if (source == list.end())
            return fail("Original element no longer exists");
        list.insert(source + 1, std::move(copies[i]));
    }
    // `next` is the first number not handed out: two ids starting at 40 leave it at 42.
    scene.as_object().set("nextChildId", json::Value::integer(next));
    return new_ids;
}

} // namespace kesmo::project
