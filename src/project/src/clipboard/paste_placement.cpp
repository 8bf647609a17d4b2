/*
 * Fits a copied layer to the scene it is pasted into and moves it to the wanted spot. The main
 * function cuts references that cannot hold in the destination, builds the animation records,
 * gives the elements one entry per destination layout, and then moves them twice: first to their
 * recorded stage positions, then together to the paste target. The order matters, because the
 * common corner can be measured only once the layouts are rebuilt and the recorded positions
 * restored. The layer is worked on as a copy, so the copied content can be pasted again. Some
 * helpers for layouts, timelines and across-scene ids are also used for pasting whole scenes.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <kesmo/project/clipboard/paste_placement.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/model/elements/container_sizes.hpp>
#include <kesmo/project/model/geometry/element_pixel_size.hpp>
#include <kesmo/project/model/geometry/visual_bounds.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/records/element_record.hpp>

namespace kesmo::project {

namespace {

// Stands in for an element_id whose target is not available after the paste. Being negative, it is
// passed over by the `>= 0` test in detach_foreign_references, so a second walk leaves it alone.
constexpr std::int64_t cut_reference = -20;

// Gives null for a value that is no object, a missing member and a member of another type alike,
// so one null check covers all three.
const json::Array* array_member(const json::Value& object, std::string_view name) {
    const json::Value* value = object.is_object() ? object.find(name) : nullptr;
    return value && value->is_array() ? &value->as_array() : nullptr;
}

json::Array* array_member(json::Value& object, std::string_view name) {
    json::Value* value = object.is_object() ? object.find(name) : nullptr;
    return value && value->is_array() ? &value->as_array() : nullptr;
}

// Ids of the node's descendants, not the node itself.
void collect_descendant_ids(const json::Value& node, std::set<std::int64_t>& ids) {
    if (const json::Array* children = array_member(node, "children"))
        for (const json::Value& child : *children)
            for (const std::int64_t id : collect_tree_ids(child))
                ids.insert(id);
}

struct PastedIndex {
    std::map<std::int64_t, std::int64_t> top; // id -> id of its outermost element
    // Ids of elements that play media. place_pasted_elements sees to it that they have an
    // animation record on the scene's timelines even when the paste carries no animation.
    std::set<std::int64_t> playable;
};

// `top` is handed down unchanged: for element 5 holding 6, which holds 7, a walk started with top
// 5 maps 5, 6 and 7 to 5. If an id occurs twice, the later top wins. An id that cannot be read
// ends the walk with a failure.
Result<void> index_tree(const json::Value& element, std::int64_t top, PastedIndex& index) {
    const std::int64_t id = KESMO_TRY(required_id_member(element, "id"));
    index.top[id] = top;
    if (plays_media(element_type_of(element)))
        index.playable.insert(id);
    if (const json::Array* children = array_member(element, "children"))
        for (const json::Value& child : *children)
            KESMO_TRY(index_tree(child, top, index));
    return {};
}

// Visits every time of an animation in a fixed order; stops at the first
// failure of `visit`.
template <typename Visit>
Result<void> visit_times(json::Value& animation, Visit& visit) {
    if (json::Array* tracks = array_member(animation, "keyframes"))
        for (json::Value& track : *tracks)
            if (json::Array* keys = array_member(track, "keyValues"))
                for (json::Value& key : *keys)
                    if (json::Value* time = key.is_object() ? key.find("time") : nullptr)
                        KESMO_TRY(visit(*time));
    // A preset is walked like an animation of its own, so its tracks, nested presets and playback
    // items are reached as well.
    if (json::Array* presets = array_member(animation, "preset_anims"))
        for (json::Value& preset : *presets)
            KESMO_TRY(visit_times(preset, visit));
    // Playback items keep their time in a nested member; an item without it is skipped and does
    // not count as a failure.
    if (json::Array* playback = array_member(animation, "playback"))
        for (json::Value& item : *playback)
            if (json::Value* time = item.at_pointer("/event_value/action_time"))
                KESMO_TRY(visit(*time));
    return {};
}

// Without `with_playback` the member is left out, not left empty. animations_at_playhead tests for
// its presence and adds it for playable ids.
json::Value empty_animation(std::int64_t id, bool with_playback) {
    json::Object animation{{"element_id", json::Value::integer(id)},
                           {"keyframes", json::Array{}},
                           {"preset_anims", json::Array{}}};
    if (with_playback)
        animation.set("playback", json::Array{});
    animation.set("inherit", json::Array{});
    return json::Value(std::move(animation));
}

// Empty for a record that is no object, has no element_id or holds something other than an integer
// there. Such a record matches no id in the comparisons below.
std::optional<std::int64_t> element_id_of(const json::Value& animation) {
    const json::Value* id = animation.is_object() ? animation.find("element_id") : nullptr;
    return id ? id->as_integer() : std::nullopt;
}

// The animations of a paste with animation, each moved so that the first
// key of a pasted top-level element lands on the playhead and nested
// elements follow their top element, never before 0.
Result<void> animations_at_playhead(const CopiedElements& copy, const PasteContext& context,
                                    const std::vector<LayoutPair>& layouts,
                                    const PastedIndex& index, std::int64_t timeline,
                                    const std::set<std::int64_t>& pasted,
                                    const std::set<std::int64_t>& scene_ids,
                                    const std::set<std::int64_t>& across_ids,
                                    std::vector<CopiedAnimation>& out) {
    // Shifting waits for a second pass, because a nested element needs the lead of its top element
    // over all layouts. The earliest time is kept here so that it need not be searched for again.
    struct Prepared {
        json::Value animation;
        std::optional<std::int64_t> earliest;
    };
    const std::int64_t playhead = context.playhead;
    // Smallest shift wanted by a top element over the layouts. With the playhead at 500 and first
    // keys at 200 and 300 in two layouts, the wanted shifts are 300 and 200, and the lead is 200.
    std::map<std::int64_t, std::int64_t> lead;
    std::map<std::pair<std::int64_t, LayoutPair>, Prepared> prepared;
    for (const LayoutPair layout : layouts) {
        // Layout ids of another document are not matched against the ones here. In that case the
        // destination layouts all start from the animation in the layout the copy was made in.
        const LayoutPair source = context.same_document ? layout : copy.source_layout;
        for (const auto& [id, top] : index.top) {
            std::vector<const CopiedAnimation*> gathered;
            for (const CopiedAnimation& record : copy.layer.animations)
                if (record.timeline_id == copy.timeline_id && element_id_of(record.entry) == id)
                    gathered.push_back(&record);
            // No record in any layout means the element is not animated, so nothing is prepared
            // for it. If there are records but none for `source`, the layout gets an empty
            // animation below.
            if (gathered.empty())
                continue;
            const auto match = std::ranges::find_if(
                gathered, [&](const CopiedAnimation* record) { return record->layout == source; });
            json::Value animation =
                match != gathered.end() ? (*match)->entry : empty_animation(id, false);
            // The entry may now serve a layout it was not written for, so its inherit list does
            // not come along from another document.
            if (!context.same_document && animation.is_object())
                animation.as_object().set("inherit", json::Array{});
            if (index.playable.contains(id) && !array_member(animation, "playback") &&
                animation.is_object())
                animation.as_object().set("playback", json::Array{});
            const std::optional<std::int64_t> earliest =
                KESMO_TRY(earliest_animation_time(animation));
            if (id == top && earliest) {
                const std::int64_t wanted = playhead - *earliest;
                auto [it, added] = lead.try_emplace(id, wanted);
                if (!added)
                    it->second = std::min(it->second, wanted);
            }
            // The map key puts the output in order of id and then layout. A layout listed twice in
            // the scene still yields one record.
            prepared.insert_or_assign({id, layout}, Prepared{std::move(animation), earliest});
        }
    }
    for (auto& [key, item] : prepared) {
        const auto [id, layout] = key;
        if (item.earliest) {
            const std::int64_t top = index.top.at(id);
            std::int64_t delta = 0;
            // A top element uses its own earliest time in this layout, so its first key meets the
            // playhead in each layout. A nested one takes the lead of its top, limited so that it
            // does not start before 0: with an earliest time of 100 and a lead of -250 the shift
            // is -100. When the top has no times there is no lead, and non-negative nested times
            // stay put.
            if (id == top) {
                delta = playhead - *item.earliest;
            } else {
                const auto found = lead.find(top);
                delta = std::max(-*item.earliest, found != lead.end() ? found->second : 0);
            }
            KESMO_TRY(shift_animation_times(item.animation, delta));
        }
        detach_foreign_references(item.animation, pasted, scene_ids, across_ids);
        out.push_back(CopiedAnimation{timeline, layout, std::move(item.animation)});
    }
    return {};
}

// `delta` is in pixels, while a percentage coordinate is stored as a fraction of the parent.
// Moving 0.25 by 50 in a parent 400 wide gives 50 / 400 + 0.25 = 0.375. A missing or non-numeric
// coordinate counts as 0, and `negated` turns the direction round. The result is returned, not
// stored; `path` is only read.
Result<double> moved_value(json::Object& path, std::string_view key, std::string_view unit_key,
                           double parent, double delta, bool negated) {
    const json::Value* unit = path.find(unit_key);
    double divisor = 1.0;
    if (unit && unit->as_integer() == unit_code::percent) {
        // The parent size matters only for percentages, so pixel coordinates can still be moved in
        // a parent of size 0.
        if (parent == 0)
            return fail("Cannot move a percentage coordinate in a zero-sized parent");
        divisor = parent;
    }
    const json::Value* current = path.find(key);
    const double value = (current ? current->as_double() : std::nullopt).value_or(0.0);
    const double moved = (negated ? -delta : delta) / divisor + value;
    // A null coordinate would read back as 0 and jump the element.
    if (!std::isfinite(moved))
        return fail("Invalid canvas paste coordinates");
    return moved;
}

// Compares `l` and `t` of the other layouts with those of the base layout and adds 0 or 2 to
// `inherit` where they differ. With base values 10 and 20 and a layout holding 15 and 20, that
// layout gets 0 and not 2. Without a base entry there is nothing to compare with, and the element
// stays as it is.
Result<void> mark_moved_coordinates(json::Value& element) {
    json::Array* entries = array_member(element, "respProps");
    if (!entries)
        return {};
    const auto base = std::ranges::find_if(
        *entries, [](const json::Value& entry) { return layout_ids(entry).is_base(); });
    if (base == entries->end())
        return {};
    const std::size_t base_index = static_cast<std::size_t>(base - entries->begin());
    const json::Value base_copy = *base;
    for (std::size_t i = 0; i < entries->size(); ++i) {
        if (i == base_index)
            continue;
        json::Value& entry = (*entries)[i];
        for (const auto& [key, slot] : {std::pair{"l", 0}, std::pair{"t", 2}}) {
            const json::Value* own = entry.at_pointer(std::string("/values/path/") + key);
            const json::Value* from_base = base_copy.at_pointer(std::string("/values/path/") + key);
            // A coordinate missing on both sides compares null with null and counts as equal. One
            // missing on a single side counts as a difference.
            const json::Value mine = own ? *own : json::Value();
            const json::Value theirs = from_base ? *from_base : json::Value();
            if (mine == theirs)
                continue;
            json::Value& values = entry.as_object()["values"];
            if (!values.is_object())
                values = json::Object{};
            json::Value& inherit = values.as_object()["inherit"];
            // A missing or null list is created, but any other type is refused instead of being
            // overwritten.
            if (inherit.is_null())
                inherit = json::Array{};
            if (!inherit.is_array())
                return fail("Invalid inherited properties");
            json::Array& slots = inherit.as_array();
            // The slot may already be listed from before the paste; the check keeps it from being
            // added twice.
            const bool present = std::ranges::any_of(
                slots, [&](const json::Value& s) { return s.as_integer() == slot; });
            if (!present)
                slots.push_back(json::Value::integer(slot));
        }
    }
    return {};
}

} // namespace

// Falls back to 1 if the scene names no integer timeline. That is no promise that the timeline
// exists, so place_pasted_elements looks it up before using it.
std::int64_t current_timeline_id(const json::Value& scene) {
    const json::Value* current = scene.at_pointer("/timelines/current_timeline");
    return (current ? current->as_integer() : std::nullopt).value_or(1);
}

// Two passes let an exact match win even when the base entry comes first. The pointer leads into
// `element`, so it holds only as long as the entries are not replaced.
const json::Value* element_entry_or_base(const json::Value& element, LayoutPair layout) {
    const json::Array* entries = array_member(element, "respProps");
    if (!entries)
        return nullptr;
    for (const json::Value& entry : *entries)
        if (layout_ids(entry) == layout)
            return &entry;
    for (const json::Value& entry : *entries)
        if (layout_ids(entry).is_base())
            return &entry;
    return nullptr;
}

// Gathers the ids found below the across-scene layers. The ids of the layers themselves are not
// included, because the walk looks at children only. `playable` is a subset of `all`.
AcrossLayerIds across_layer_ids(const json::Value& document) {
    AcrossLayerIds ids;
    const json::Array* layers = array_member(document, "acrossScenes");
    if (!layers)
        return ids;
    // The lambda receives itself as a parameter because it cannot name itself in its own body.
    auto walk = [&](auto& self, const json::Value& node) -> void {
        const json::Array* children = array_member(node, "children");
        if (!children)
            return;
        for (const json::Value& child : *children) {
            // A child without an id is left out of the sets, but its own children are still
            // visited.
            if (auto id = integer_id(child)) {
                ids.all.insert(*id);
                if (plays_media(element_type_of(child)))
                    ids.playable.insert(*id);
            }
            self(self, child);
        }
    };
    for (const json::Value& layer : *layers)
        walk(walk, layer);
    return ids;
}

// Uses the document's width and height as the container of the scene; a missing or non-numeric
// dimension counts as 0.
Result<ContainerSizes> scene_stage_sizes(const json::Value& document, const json::Value& scene) {
    auto dimension = [&](std::string_view key) {
        const json::Value* value = document.find(key);
        return (value ? value->as_double() : std::nullopt).value_or(0.0);
    };
    return element_rect_in_container(scene, 0, PixelSize{dimension("width"), dimension("height")});
}

// Leaves the element and its descendants with one entry for each layout in `layouts`, in the order
// of the set. With `keep_own`, an entry of the same layout is reused as it is. Otherwise the entry
// for `source`, or failing that the base entry, is copied. An object that has neither makes the
// call fail, and by then parts of the tree may already be rebuilt.
Result<void> rebuild_pasted_layouts(json::Value& element, const std::set<LayoutPair>& layouts,
                                    bool keep_own, LayoutPair source) {
    if (!element.is_object())
        return {};
    json::Array rebuilt;
    for (const LayoutPair layout : layouts) {
        const json::Value* own = nullptr;
        if (keep_own)
            if (const json::Array* entries = array_member(element, "respProps"))
                for (const json::Value& entry : *entries)
                    if (layout_ids(entry) == layout) {
                        own = &entry;
                        break;
                    }
        json::Value entry;
        if (own) {
            entry = *own;
        } else {
            const json::Value* base = element_entry_or_base(element, source);
            if (!base || !base->is_object())
                return fail("Missing copied layout");
            entry = *base;
            json::Value& values = entry.as_object()["values"];
            if (!values.is_object())
                values = json::Object{};
            // The entry was written for another layout, so its list of inherited properties is not
            // taken over.
            values.as_object().set("inherit", json::Array{});
        }
        if (!entry.is_object())
            return fail("Missing copied layout");
        entry.as_object().set("hLayoutId", json::Value::integer(layout.horizontal));
        entry.as_object().set("vLayoutId", json::Value::integer(layout.vertical));
        rebuilt.push_back(std::move(entry));
    }
    // `own` and `base` point into the old list, so it may be replaced only after the last layout
    // has been built.
    element.as_object().set("respProps", std::move(rebuilt));
    if (json::Array* children = array_member(element, "children"))
        for (json::Value& child : *children)
            KESMO_TRY(rebuild_pasted_layouts(child, layouts, keep_own, source));
    return {};
}

// Takes a shift in pixels. The value of coordinateType decides the sign: 1 and 2 reverse `l`, 2
// and 3 reverse `t`. With corner 1 and a dx of 30, a pixel coordinate `l` of 100 becomes 70.
Result<void> move_layout_position(json::Value& values, PixelSize parent, double dx, double dy) {
    if (!values.is_object())
        values = json::Object{};
    json::Value& path_value = values.as_object()["path"];
    if (!path_value.is_object())
        path_value = json::Object{};
    json::Object& path = path_value.as_object();
    const json::Value* pin = path.find("coordinateType");
    const std::int64_t corner = (pin ? pin->as_integer() : std::nullopt).value_or(0);
    // A shift of zero writes nothing, so a missing coordinate stays missing, and a percentage in a
    // zero-sized parent fails only if it really has to move.
    if (dx != 0) {
        const double moved = KESMO_TRY(
            moved_value(path, "l", "unitX", parent.width, dx, corner == 1 || corner == 2));
        path.set("l", json::Value::from_double(moved));
    }
    if (dy != 0) {
        const double moved = KESMO_TRY(
            moved_value(path, "t", "unitY", parent.height, dy, corner == 2 || corner == 3));
        path.set("t", json::Value::from_double(moved));
    }
    return {};
}

// An empty optional means the animation has no times at all. A time that is not an integer is a
// failure instead, so the two cases stay apart for the caller.
Result<std::optional<std::int64_t>> earliest_animation_time(const json::Value& animation) {
    std::optional<std::int64_t> earliest;
    auto visit = [&](json::Value& time) -> Result<void> {
        const auto value = time.as_integer();
        if (!value)
            return fail("Invalid animation time");
        earliest = earliest ? std::min(*earliest, *value) : *value;
        return {};
    };
    json::Value copy = animation; // the walk is shared with the shift, which writes
    KESMO_TRY(visit_times(copy, visit));
    return earliest;
}

// Accepts results from 0 to the largest 32-bit signed integer; the overflow test comes first, so
// `sum` is compared only when it is exact. Times are written as the walk proceeds, so after a
// failure the animation may be partly shifted and should not be used.
Result<void> shift_animation_times(json::Value& animation, std::int64_t delta) {
    auto visit = [&](json::Value& time) -> Result<void> {
        const auto value = time.as_integer();
        std::int64_t sum = 0;
        if (!value || __builtin_add_overflow(*value, delta, &sum) || sum < 0 ||
            sum > std::numeric_limits<std::int32_t>::max())
            return fail("Animation time exceeds the timeline range");
        time = json::Value::integer(sum);
        return {};
    };
    return visit_times(animation, visit);
}

// A numeric element_id survives if its target is in `pasted` or `scene`: with {5} and {8}, the ids
// 5 and 8 stay and 9 becomes cut_reference. Negative integers are left alone. An array is judged
// by its first item against `across`. Other members are searched to any depth.
void detach_foreign_references(json::Value& value, const std::set<std::int64_t>& pasted,
                               const std::set<std::int64_t>& scene,
                               const std::set<std::int64_t>& across) {
    if (value.is_array()) {
        for (json::Value& item : value.as_array())
            detach_foreign_references(item, pasted, scene, across);
        return;
    }
    if (!value.is_object())
        return;
    json::Object& object = value.as_object();
    for (auto& [name, member] : object) {
        if (name == "element_id" && member.is_number()) {
            if (const auto id = member.as_integer(); id && *id >= 0) {
                if (!pasted.contains(*id) && !scene.contains(*id))
                    member = json::Value::integer(cut_reference);
                continue;
            }
            if (member.as_integer())
                continue;
        } else if (name == "element_id" && member.is_array()) {
            const json::Array& list = member.as_array();
            const auto first = list.empty() ? std::nullopt : list.front().as_integer();
            // For a paste from another document the caller passes an empty `across`, so array
            // references are cut there without exception.
            if (across.empty() || !first || !across.contains(*first))
                member = json::Value::integer(cut_reference);
            continue;
        }
        detach_foreign_references(member, pasted, scene, across);
    }
    // A speech source whose target was cut is dropped whole. This has to follow the loop: only
    // then has the nested element_id its final value, and erasing a member during the loop would
    // disturb the iteration.
    if (const json::Value* speech = object.find("speechSource"); speech && speech->is_object())
        if (const json::Value* target = speech->find("element_id");
            target && target->as_integer() == cut_reference)
            object.erase("speechSource");
}

Result<CopiedLayer> place_pasted_elements(const CopiedElements& copy, const PasteContext& context,
                                          std::optional<std::span<const std::uint8_t>> keep) {
    CopiedLayer layer = copy.layer;
    // The records are built anew further down from `copy`, which still holds the originals.
    layer.animations.clear();

    const std::int64_t timeline =
        context.options.timeline.value_or(current_timeline_id(context.scene));
    const json::Value* timelines = context.scene.at_pointer("/timelines/timelines");
    const bool has_timeline = timelines && timelines->is_array() &&
                              std::ranges::any_of(timelines->as_array(), [&](const json::Value& t) {
                                  return integer_id(t) == timeline;
                              });
    // The loop over the timelines further down dereferences `timelines` without a check of its own
    // and relies on this one.
    if (!has_timeline)
        return fail("Missing destination timeline");

    std::vector<LayoutPair> layouts;
    if (const json::Array* entries = array_member(context.scene, "respProps"))
        for (const json::Value& entry : *entries)
            layouts.push_back(layout_ids(entry));
    if (layouts.empty())
        layouts.push_back(LayoutPair{});

    PastedIndex index;
    for (const json::Value& element : layer.elements)
        KESMO_TRY(index_tree(element, KESMO_TRY(required_id_member(element, "id")), index));

    std::set<std::int64_t> pasted;
    for (const auto& [id, top] : index.top)
        pasted.insert(id);
    std::set<std::int64_t> scene_ids;
    std::set<std::int64_t> across_ids;
    // Links to elements outside the paste can hold only within one document. Ids of the scene
    // count only if the elements return to the scene they were copied from, and of the
    // across-scene layers only the first is looked at. For another document both sets stay empty.
    if (context.same_document) {
        if (KESMO_TRY(required_id_member(context.scene, "id")) == copy.layer.source_scene_id)
            collect_descendant_ids(context.scene, scene_ids);
        if (const json::Array* layers = array_member(context.document, "acrossScenes");
            layers && !layers->empty())
            collect_descendant_ids(layers->front(), across_ids);
    }
    for (json::Value& element : layer.elements)
        detach_foreign_references(element, pasted, scene_ids, across_ids);
    for (CopiedOrigin& origin : layer.origins)
        origin.nested = false;

    std::vector<CopiedAnimation> placed;
    if (context.options.with_animation)
        KESMO_TRY(animations_at_playhead(copy, context, layouts, index, timeline, pasted, scene_ids,
                                         across_ids, placed));

    // Playable elements get a record for each pair of timeline and layout. One such element, two
    // timelines and two layouts make four records; if its animation was already placed on one
    // timeline, two empty ones are added for the other.
    for (const json::Value& destination : timelines->as_array()) {
        const std::int64_t destination_id = KESMO_TRY(required_id_member(destination, "id"));
        for (const LayoutPair layout : layouts)
            for (const std::int64_t id : index.playable) {
                const bool present = std::ranges::any_of(placed, [&](const CopiedAnimation& r) {
                    return r.timeline_id == destination_id && r.layout == layout &&
                           element_id_of(r.entry) == id;
                });
                if (!present)
                    placed.push_back(
                        CopiedAnimation{destination_id, layout, empty_animation(id, true)});
            }
    }
    layer.animations = std::move(placed);
    layer.foreign = !context.same_document;

    // `keep` has one byte per top-level element: 0 drops the element with its descendants and
    // their animations, and elements past the end of `keep` stay. With {1, 0} and three elements,
    // the first and third remain.
    if (keep) {
        std::set<std::int64_t> removed;
        json::Array elements;
        std::vector<CopiedOrigin> origins;
        for (std::size_t i = 0; i < layer.elements.size(); ++i) {
            if (i < keep->size() && (*keep)[i] == 0) {
                for (const std::int64_t id : collect_tree_ids(layer.elements[i]))
                    removed.insert(id);
                continue;
            }
            elements.push_back(std::move(layer.elements[i]));
            // Origins belong to elements by index, so both lists are shortened together. There may
            // be fewer origins than elements.
            if (i < layer.origins.size())
                origins.push_back(layer.origins[i]);
        }
        layer.elements = std::move(elements);
        layer.origins = std::move(origins);
        std::erase_if(layer.animations, [&](const CopiedAnimation& record) {
            const auto id = element_id_of(record.entry);
            return id && removed.contains(*id);
        });
    }

    const ContainerSizes sizes = KESMO_TRY(scene_stage_sizes(context.document, context.scene));
    // The layouts are taken from the size table, so the stage lookups below ask for layouts that
    // the table contains.
    std::set<LayoutPair> stage_layouts;
    for (const auto& [layout, size] : sizes)
        stage_layouts.insert(layout);

    auto recorded = [&](std::int64_t id, LayoutPair layout) -> const StagePoint* {
        const auto found = copy.nested_positions.find({id, layout});
        return found != copy.nested_positions.end() ? &found->second : nullptr;
    };
    constexpr double infinity = std::numeric_limits<double>::infinity();
    // Starts at infinity so that any finite bound replaces it. If no element yields bounds in the
    // current layout, it stays infinite and the check further down rejects the paste.
    StagePoint corner{infinity, infinity};
    for (json::Value& element : layer.elements) {
        KESMO_TRY(rebuild_pasted_layouts(element, stage_layouts, context.same_document,
                                         copy.source_layout));
        const std::int64_t id = KESMO_TRY(required_id_member(element, "id"));
        for (json::Value& entry : *array_member(element, "respProps")) {
            const LayoutPair layout = layout_ids(entry);
            const PixelSize stage = container_size_in(sizes, layout);
            const StagePoint* position =
                recorded(id, context.same_document ? layout : copy.source_layout);
            // Within the same document a position recorded for this very layout is preferred; the
            // one from the source layout serves when there is none.
            if (!position)
                position = recorded(id, copy.source_layout);
            json::Value& values = entry.as_object()["values"];
            if (position) {
                // The box is where the stored coordinates would put the element on the stage, and
                // the difference to the recorded point is the shift it needs. A recorded x of 320
                // and a box.left of 120 give a dx of 200.
                const PixelRect box = KESMO_TRY(element_pixel_size(&values, stage));
                KESMO_TRY(move_layout_position(values, stage, position->x - box.left,
                                               position->y - box.top));
            }
            // The corner is measured only in the layout being shown, and after the move above, so
            // it reflects where the elements now stand. Bounds that are not numbers take no part.
            if (layout == context.current_layout) {
                const VisualBounds bounds = element_visual_bounds(values, stage, 0);
                if (!std::isnan(bounds.x))
                    corner.x = std::min(corner.x, bounds.x);
                if (!std::isnan(bounds.y))
                    corner.y = std::min(corner.y, bounds.y);
            }
        }
    }

    // A given paste point is used exactly. Otherwise the elements stay where they are, or go to
    // the middle of the visible area if their corner lies outside it, and the offset is added. A
    // corner at (50, 40) with a visible area from (100, 0) to (500, 300) and an offset of 10 gives
    // (310, 160).
    StagePoint target = corner;
    if (context.options.paste_point) {
        target = *context.options.paste_point;
    } else {
        if (const auto& visible = context.options.visible;
            visible && (corner.x > visible->right || visible->left > corner.x ||
                        visible->top > corner.y || corner.y > visible->bottom))
            target = StagePoint{(visible->left + visible->right) * 0.5,
                                (visible->top + visible->bottom) * 0.5};
        target.x += context.options.offset;
        target.y += context.options.offset;
    }
    if (!std::isfinite(corner.x) || !std::isfinite(corner.y) || !std::isfinite(target.x) ||
        !std::isfinite(target.y))
        return fail("Invalid canvas paste coordinates");

    // One pixel shift, worked out in the current layout, is applied to the entries of all layouts,
    // so the elements keep their distances from one another.
    for (json::Value& element : layer.elements) {
        const std::int64_t id = KESMO_TRY(required_id_member(element, "id"));
        for (json::Value& entry : *array_member(element, "respProps")) {
            const PixelSize stage = container_size_in(sizes, layout_ids(entry));
            KESMO_TRY(move_layout_position(entry.as_object()["values"], stage, target.x - corner.x,
                                           target.y - corner.y));
        }
        // Elements with a recorded position were moved by a different amount per layout, so their
        // coordinates may now differ from the base layout. The comparison needs final values and
        // therefore follows the last move.
        if (recorded(id, copy.source_layout))
            KESMO_TRY(mark_moved_coordinates(element));
    }
    return layer;
}

} // namespace kesmo::project
