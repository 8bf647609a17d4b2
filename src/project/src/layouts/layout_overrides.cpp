/*
 * Puts layouts other than the base back to the base layout's values, for a whole scene or for
 * chosen elements, and does the same in the scene's timelines. The request's target is the
 * document's current layout; when that is the base, all the other layouts are reset. For elements,
 * a recursive walk resets each reached element and records its id, and the timeline step then
 * works from those ids. The walk therefore has to finish before the timelines are touched. The
 * final `changed` flag joins the results of both steps.
 */
#include <algorithm>
#include <map>
#include <set>
#include <string>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/layouts/layout_overrides.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/records/breakpoints.hpp>

namespace kesmo::project {

namespace {

// A base target stands for all the other layouts, and the base entry itself is never a target.
// With target {0, 0}, entries {3, 0} and {0, 5} both match; with target {3, 0}, only {3, 0} does.
bool is_target(const json::Value& entry, LayoutPair target) {
    const LayoutPair pair = layout_ids(entry);
    return !pair.is_base() && (target.is_base() || pair == target);
}

// Linked to the base layout: an `inherit` array with at least one slot.
bool is_linked(const json::Value* item) {
    // A slot in `inherit` marks a value the layout keeps for itself: match_reference_size adds one
    // when it writes outside the base. A non-empty list therefore means there is something to
    // reset, while a missing or empty one makes the callers leave existing values alone.
    const json::Array* inherit = json::array_at(item, "inherit");
    return inherit && !inherit->empty();
}

// State shared by the whole recursion. `requested` is a reference, so the set must outlive the
// walk.
struct Walk {
    const std::set<std::int64_t>& requested;
    LayoutPair target;
    // Holds the selected elements and everything inside them, not just the requested ids. The map
    // keeps the ids unique and ascending.
    std::map<std::int64_t, json::Value> reached; // id to a copy of its name
    bool changed = false;
};

// Declared ahead because this function and reset_children call each other.
Result<void> reset_element_overrides(Walk& walk, json::Value& element, bool inside,
                                     bool below_locked);

Result<void> reset_children(Walk& walk, json::Value& element, bool inside, bool below_locked) {
    // An element without a `children` array ends the recursion here. Both flags already describe
    // the parent, so they are handed on unchanged.
    if (json::Array* children = json::array_at(&element, "children"))
        for (json::Value& child : *children)
            KESMO_TRY(reset_element_overrides(walk, child, inside, below_locked));
    return {};
}

// `inside` says that an ancestor was selected, `below_locked` that an ancestor is locked. A
// requested element fails if it or an ancestor is locked, even when it also lies inside another
// selected element. A locked child that was not requested itself is reset with its selected
// parent.
Result<void> reset_element_overrides(Walk& walk, json::Value& element, bool inside,
                                     bool below_locked) {
    const std::optional<std::int64_t> id = integer_id(element);
    if (!id)
        return fail("Invalid element ID");
    const bool selected = walk.requested.contains(*id);
    const json::Value* locked_flag = element.find("isLocked");
    const bool locked = below_locked || (locked_flag && locked_flag->is_true());
    if (selected && locked)
        return fail("The selected element is locked");
    // The search goes on below an element that was not chosen, since a chosen one may lie deeper.
    // The lock state goes along so that it is still known there.
    if (!selected && !inside)
        return reset_children(walk, element, false, locked);
    // A selected group takes everything inside it along, locked or not.
    const json::Value* name = element.find("name");
    // An element without a name is recorded too; otherwise remove_layout_overrides would report it
    // as unknown.
    walk.reached.insert_or_assign(*id, name ? *name : json::Value());
    // `|=` runs the call each time; a short-circuiting `||` would stop resetting after the first
    // change.
    walk.changed |= reset_layout_values(element, walk.target);
    return reset_children(walk, element, true, locked);
}

// The first `animations` item of an element, or nothing.
json::Value* animation_item(json::Array& items, std::string_view layer, std::int64_t id) {
    for (json::Value& item : items)
        if (animation_targets_element(layer, item, id))
            return &item;
    return nullptr;
}

// Makes one layout entry's item follow the base's: gives whether it changed.
bool follow_base(json::Value& entry, std::string_view member, const json::Value* base_item) {
    // Four cases: with no base item, an own item is erased; with both, the own one is replaced if
    // its `inherit` list has slots; with a base item alone, a copy is added; with neither, nothing
    // happens.
    json::Value* own = entry.find(member);
    if (own) {
        if (!base_item) {
            entry.as_object().erase(member);
            return true;
        }
        if (!is_linked(own))
            return false;
        *own = *base_item;
        return true;
    }
    if (!base_item)
        return false;
    entry.as_object().set(member, *base_item);
    return true;
}

// Step 7: the animation layouts of the scene's timelines.
bool reset_timelines(json::Value& scene, LayoutPair target, std::string_view layer,
                     const std::optional<std::vector<std::int64_t>>& elements) {
    // `elements` without a value means a request for the whole scene, which resets
    // `scene_animation`. With a value, the `animations` items of those ids are reset instead.
    bool changed = false;
    json::Value* timelines = scene.at_pointer("/timelines/timelines");
    if (!timelines || !timelines->is_array())
        return false;
    for (json::Value& timeline : timelines->as_array()) {
        json::Array* entries = json::array_at(&timeline, "respAnims");
        if (!entries)
            continue;
        const json::Value* base = nullptr;
        for (const json::Value& entry : *entries)
            if (layout_ids(entry).is_base()) {
                base = &entry;
                break;
            }
        // Without a base entry this list is empty, which counts as the base having no item, so the
        // first item of each given element is removed from the target entries. The copy stays
        // valid during the loop because is_target skips the base entry.
        json::Array base_items = base ? json::array_at_key(base, "animations") : json::Array{};
        const std::optional<json::Value> base_scene =
            base && base->find("scene_animation")
                ? std::optional<json::Value>(*base->find("scene_animation"))
                : std::nullopt;
        for (json::Value& entry : *entries) {
            if (!entry.is_object() || !is_target(entry, target))
                continue;
            if (!elements) {
                changed |=
                    follow_base(entry, "scene_animation", base_scene ? &*base_scene : nullptr);
                continue;
            }
            json::Array* items = json::array_at(&entry, "animations");
            if (!items)
                continue;
            // Both lookups are repeated for each id, because an erase or push_back for the
            // previous id can move the items and leave old pointers dangling.
            for (std::int64_t id : *elements) {
                const json::Value* base_item = animation_item(base_items, layer, id);
                json::Value* own = animation_item(*items, layer, id);
                if (own && !base_item) {
                    // `own` points into the array's storage, so its distance from data() is its
                    // index.
                    items->erase(items->begin() + (own - items->data()));
                    changed = true;
                } else if (own && is_linked(own)) {
                    *own = *base_item;
                    changed = true;
                } else if (!own && base_item) {
                    // `base_item` lies in the separate copy, so growing `items` cannot invalidate
                    // it.
                    items->push_back(*base_item);
                    changed = true;
                }
            }
        }
    }
    return changed;
}

} // namespace

// Replaces `values` whole in the target entries whose `inherit` list has slots, so their `inherit`
// list is replaced by whatever the base holds as well. Without a base entry nothing is changed.
// The result tells whether an entry was written, not whether its content differs.
bool reset_layout_values(json::Value& record, LayoutPair target) {
    json::Array* entries = json::array_at(&record, "respProps");
    if (!entries)
        return false;
    auto base = std::find_if(entries->begin(), entries->end(),
                             [](const json::Value& entry) { return layout_ids(entry).is_base(); });
    if (base == entries->end())
        return false;
    const json::Value* base_values = base->find("values");
    const json::Value copy = base_values ? *base_values : json::Value();
    bool changed = false;
    for (json::Value& entry : *entries) {
        if (!entry.is_object() || !is_target(entry, target) || !is_linked(entry.find("values")))
            continue;
        entry.as_object().set("values", copy);
        changed = true;
    }
    return changed;
}

// In the `across` layer the reference is an array that must hold exactly one id: [7] matches
// element 7, while [7, 8] matches neither. In other layers it is a plain integer, and anything
// else does not match.
bool animation_targets_element(std::string_view layer, const json::Value& item,
                               std::int64_t element_id) {
    const json::Value* reference = item.find("element_id");
    if (!reference)
        return false;
    if (layer == "across")
        return reference->is_array() && reference->as_array().size() == 1 &&
               reference->as_array().front().as_integer() == element_id;
    return reference->as_integer() == element_id;
}

Result<json::Value> remove_layout_overrides(json::Value& document, const json::Value& arguments) {
    // 1.
    const std::optional<std::int64_t> scene_id = json::integer_at(&arguments, "scene_id");
    if (!scene_id)
        return fail("Missing scene ID");
    json::Value* scene = KESMO_TRY(require_scene(document, *scene_id));

    // 2.
    const json::Value* element_ids = arguments.find("element_ids");
    // No value means that `element_ids` was not given and the scene itself is reset. `layer` is
    // read only along with the ids, so a scene request stays on `main`.
    std::optional<std::vector<std::int64_t>> requested;
    std::string layer = "main";
    if (element_ids) {
        requested = KESMO_TRY(read_id_list(element_ids));
        if (const json::Value* given = arguments.find("layer"); given && given->is_string())
            layer = given->as_string();
    }

    // 3. The layout the reset applies to.
    const LayoutPair target = document_current_layout(document.find("layoutBreakpoints"));

    // 4. An across-scene request needs the across-scene layer.
    json::Value* container = nullptr;
    // Any other layer name leaves the container null and fails below, as does a missing
    // across-scene layer.
    if (layer == "main")
        container = scene;
    else if (layer == "across")
        container = find_layer_container(document, *scene_id, LayerKind::Across);
    if (!container)
        return fail("Unknown scene layer");

    json::Value result;
    bool changed = false;
    std::optional<std::vector<std::int64_t>> reached_ids;
    if (!requested) {
        // 5.
        changed = reset_layout_values(*scene, target);
        const json::Value* name = scene->find("name");
        result = json::Object{{"name", name ? *name : json::Value()},
                              {"scene_id", json::Value::integer(*scene_id)}};
    } else {
        // 6.
        std::set<std::int64_t> ids(requested->begin(), requested->end());
        // The set drops repeats, so a size difference reveals them: the list 4, 4 gives a set of
        // one id against two requested.
        if (ids.empty() || ids.size() != requested->size())
            return fail("Choose distinct elements");
        Walk walk{ids, target, {}, false};
        // Starting at the children keeps the container's own layout entries out of the reset.
        KESMO_TRY(reset_children(walk, *container, false, false));
        json::Array elements;
        for (std::int64_t id : ids) {
            // A requested id the walk did not meet is not in this layer. Looping over the set
            // returns the elements in ascending id order, not in the order of the request.
            auto reached = walk.reached.find(id);
            if (reached == walk.reached.end())
                return fail("Unknown element");
            elements.push_back(json::Object{{"element_id", json::Value::integer(id)},
                                            {"layer", layer},
                                            {"name", reached->second},
                                            {"scene_id", json::Value::integer(*scene_id)}});
        }
        changed = walk.changed;
        // Elements inside a selected one are included, so their animations are reset too.
        reached_ids.emplace();
        for (const auto& entry : walk.reached)
            reached_ids->push_back(entry.first);
        result = json::Object{{"elements", std::move(elements)}};
    }

    // 7, 8. The scene's own timelines animate both layers.
    changed |= reset_timelines(*scene, target, layer, reached_ids);
    result.as_object().set("changed", changed);
    return result;
}

} // namespace kesmo::project
