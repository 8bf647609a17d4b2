/*
 * Keeps ids consistent when across-layer elements are copied or removed: which elements go, which
 * `element_id` references get new numbers, and which timeline animations are cloned or dropped. A
 * reference counts only as an array of exactly one integer. collect_removed_ids just reads the
 * tree, and the set it gives can then be passed to remove_elements_by_id and, as map keys, to
 * update_across_timelines. The latter uses copy_animations for duplicates and settles each
 * timeline's preset counter and duration afterwards.
 */
#include <algorithm>
#include <map>
#include <optional>

#include <kesmo/project/model/animation/playback_timing.hpp>
#include <kesmo/project/model/animation/timeline_content_end.hpp>
#include <kesmo/project/organisation/across_references.hpp>
#include <kesmo/project/records/scene_layer.hpp>

namespace kesmo::project {

namespace {

// Numbering starts here in a timeline with no stored counter and no effect ids.
constexpr std::int64_t first_preset_id = 2000;
// Exclusive bound: the highest id copy_animations hands out is one below it.
constexpr std::int64_t preset_id_limit = 2147483647;

// An element without an integer id adds nothing itself, but its descendants are still collected.
void add_subtree_ids(const json::Value& element, std::set<std::int64_t>& ids) {
    if (auto id = integer_id(element))
        ids.insert(*id);
    const json::Value* children = element.find("children");
    if (children && children->is_array())
        for (const json::Value& child : children->as_array())
            add_subtree_ids(child, ids);
}

// Whether the element goes entirely.
bool visit_removal(const json::Value& element, const std::set<std::int64_t>& listed,
                   std::set<std::int64_t>& removed) {
    const auto id = integer_id(element);
    // A listed element takes its whole subtree along, whether or not the descendants are listed.
    if (id && listed.contains(*id)) {
        add_subtree_ids(element, removed);
        return true;
    }
    const json::Value* children = element.find("children");
    // Starts as false for an element without children, so one that was already empty is not
    // removed. In the loop the recursive call stands before `&& all`; the other way round, the
    // first surviving child would stop the visit and listed elements under later siblings would be
    // missed.
    bool all = children && children->is_array() && !children->as_array().empty();
    if (children && children->is_array())
        for (const json::Value& child : children->as_array())
            all = visit_removal(child, listed, removed) && all;
    const json::Value* type = element.find("type");
    // A type 6 element goes once all its children go. If 10 is of type 6 and holds 11 and 12,
    // listing both gives {10, 11, 12}, while listing only 11 gives {11}. The returned true lets
    // the same rule apply to the parent.
    if (all && type && type->as_integer() == 6) {
        if (id)
            removed.insert(*id);
        return true;
    }
    return false;
}

// The id of an across-scene reference: an array of exactly one integer.
std::optional<std::int64_t> across_reference(const json::Value* value) {
    if (!value || !value->is_array() || value->as_array().size() != 1)
        return std::nullopt;
    return value->as_array()[0].as_integer();
}

// Looks through all layouts of the timeline, since they share one preset counter. Gives nothing
// when there is no integer `effectId`.
std::optional<std::int64_t> highest_effect_id(const json::Value& timeline) {
    std::optional<std::int64_t> highest;
    const json::Value* layouts = timeline.find("respAnims");
    if (!layouts || !layouts->is_array())
        return highest;
    auto scan = [&](const json::Value& animation) {
        const json::Value* presets = animation.find("preset_anims");
        if (!presets || !presets->is_array())
            return;
        for (const json::Value& preset : presets->as_array()) {
            const json::Value* effect = preset.find("effectId");
            if (auto id = effect ? effect->as_integer() : std::nullopt)
                highest = std::max(highest.value_or(*id), *id);
        }
    };
    for (const json::Value& layout : layouts->as_array()) {
        const json::Value* animations = layout.find("animations");
        if (animations && animations->is_array())
            for (const json::Value& animation : animations->as_array())
                scan(animation);
    }
    return highest;
}

// Appends a copy of each animation that targets a key of `ids`, with references and preset ids
// renumbered. `next` and `presets` belong to the caller and carry over between the layouts of one
// timeline, so an effect id used in two layouts gets the same new id in both. `animations` is
// extended only at the end, so a failure leaves it as it was.
Result<void> copy_animations(json::Array& animations, const ElementIdMap& ids, std::int64_t& next,
                             std::map<std::int64_t, std::int64_t>& presets, bool& changed) {
    // Collected apart, because appending to `animations` inside the loop over it could invalidate
    // the iteration.
    json::Array copies;
    for (const json::Value& animation : animations) {
        auto id = across_reference(animation.find("element_id"));
        if (id && ids.contains(*id))
            copies.push_back(animation);
    }
    for (json::Value& copy : copies) {
        renumber_across_references(copy, ids);
        json::Value* list = copy.find("preset_anims");
        if (!list || !list->is_array())
            continue;
        for (json::Value& preset : list->as_array()) {
            json::Value* effect = preset.is_object() ? preset.find("effectId") : nullptr;
            auto old_id = effect ? effect->as_integer() : std::nullopt;
            // A missing `preset_anims` list is fine, but an entry in it without an integer effect
            // id fails the whole copy.
            if (!old_id)
                return fail("Invalid preset ID");
            if (next >= preset_id_limit)
                return fail("No available preset IDs");
            // try_emplace keeps an existing mapping, and `next` advances only for a new one. From
            // 2005, the effects 2001, 2002, 2001 become 2005, 2006, 2005.
            auto [slot, fresh] = presets.try_emplace(*old_id, next);
            if (fresh)
                ++next;
            *effect = json::Value::integer(slot->second);
            changed = true;
        }
    }
    // Needs a second pass: `inherit` can name a preset of an animation further down the list,
    // which is in the map only once all copies are numbered. Codes that are not in the map stay as
    // they are.
    for (json::Value& copy : copies) {
        json::Value* inherit = copy.find("inherit");
        if (!inherit || !inherit->is_array())
            continue;
        for (json::Value& entry : inherit->as_array()) {
            auto code = entry.as_integer();
            if (code && presets.contains(*code))
                entry = json::Value::integer(presets.at(*code));
        }
    }
    for (json::Value& copy : copies)
        animations.push_back(std::move(copy));
    return {};
}

} // namespace

// The walk starts at the children, so the layer root itself is not a candidate for removal.
std::set<std::int64_t> collect_removed_ids(const json::Value& layer_root,
                                           std::span<const std::int64_t> listed) {
    const std::set<std::int64_t> wanted(listed.begin(), listed.end());
    std::set<std::int64_t> removed;
    const json::Value* children = layer_root.find("children");
    if (children && children->is_array())
        for (const json::Value& child : children->as_array())
            visit_removal(child, wanted, removed);
    return removed;
}

// Matches are erased first, subtree included, and only the survivors are searched further down.
void remove_elements_by_id(json::Value& container, const std::set<std::int64_t>& ids) {
    json::Value* children = container.find("children");
    if (!children || !children->is_array())
        return;
    json::Array& list = children->as_array();
    erase_if(list, [&](const json::Value& child) {
        auto id = integer_id(child);
        return id && ids.contains(*id);
    });
    for (json::Value& child : list)
        remove_elements_by_id(child, ids);
}

// Paths nested under another listed path are skipped, and a path that leads nowhere in the layer
// is left out without an error.
json::Array across_element_records(std::span<const std::string> paths,
                                   const json::Value& across_layer, std::int64_t scene_id) {
    json::Array records;
    for (const std::string& path : paths) {
        const bool nested = std::any_of(paths.begin(), paths.end(), [&](const std::string& other) {
            return path.starts_with(other + "/");
        });
        if (nested)
            continue;
        if (const json::Value* element = across_layer.at_pointer(path))
            records.push_back(element_reference(*element, scene_id, LayerKind::Across));
    }
    return records;
}

// Goes through objects and arrays at any depth. With the map {5: 9}, an `element_id` of [5]
// becomes [9], while a plain 5 or [5, 6] stays.
void renumber_across_references(json::Value& value, const ElementIdMap& ids) {
    if (value.is_array()) {
        for (json::Value& item : value.as_array())
            renumber_across_references(item, ids);
        return;
    }
    if (!value.is_object())
        return;
    for (auto& [name, member] : value.as_object()) {
        if (name == "element_id") {
            auto id = across_reference(&member);
            if (id && ids.contains(*id)) {
                member = json::Value(json::Array{json::Value::integer(ids.at(*id))});
                continue;
            }
        }
        renumber_across_references(member, ids);
    }
}

// Scenes and timelines of an unexpected shape are skipped, not reported. Only copy_animations can
// fail here, and by then earlier timelines of `document` are already changed, so the caller must
// drop the document on an error.
Result<void> update_across_timelines(json::Value& document, const ElementIdMap& ids, bool duplicate,
                                     LayoutPair layout) {
    json::Value* scenes = document.find("scenes");
    if (!scenes || !scenes->is_array())
        return {};
    for (json::Value& scene : scenes->as_array()) {
        json::Value* timelines = scene.at_pointer("/timelines/timelines");
        if (!timelines || !timelines->is_array())
            continue;
        std::size_t index = 0;
        for (json::Value& timeline : timelines->as_array()) {
            // Counted before the object test, so an entry that is skipped still takes up the first
            // position.
            const bool first = index++ == 0;
            if (!timeline.is_object())
                continue;
            // Must be measured before the animations change; refresh_timeline_duration below
            // receives it together with the edited timeline.
            const std::int64_t before = timeline_content_end(timeline, layout, first);
            const json::Value* stored_next = timeline.find("next_preset_id");
            const std::int64_t highest = highest_effect_id(timeline).value_or(first_preset_id - 1);
            // Takes the larger of the stored counter and one past the highest effect id: stored
            // 2003 with highest 2010 gives 2011. A highest id at or above the limit gives the
            // limit itself, which avoids overflow in the addition and makes copy_animations fail
            // at the first preset it would number.
            std::int64_t next = std::max(
                stored_next ? stored_next->as_integer().value_or(first_preset_id) : first_preset_id,
                highest < preset_id_limit ? highest + 1 : preset_id_limit);
            std::map<std::int64_t, std::int64_t> presets;
            bool changed = false;
            json::Value* layouts = timeline.find("respAnims");
            if (layouts && layouts->is_array()) {
                for (json::Value& entry : layouts->as_array()) {
                    json::Value* animations = entry.find("animations");
                    if (!animations || !animations->is_array())
                        continue;
                    if (!duplicate) {
                        erase_if(animations->as_array(), [&](const json::Value& animation) {
                            auto id = across_reference(animation.find("element_id"));
                            return id && ids.contains(*id);
                        });
                    } else {
                        KESMO_TRY(
                            copy_animations(animations->as_array(), ids, next, presets, changed));
                    }
                }
            }
            // Set only when a preset was renumbered, so deletions and copies without presets leave
            // the stored counter alone.
            if (changed)
                timeline.as_object().set("next_preset_id", json::Value::integer(next));
            refresh_timeline_duration(timeline, before, layout, first);
        }
    }
    return {};
}

} // namespace kesmo::project
