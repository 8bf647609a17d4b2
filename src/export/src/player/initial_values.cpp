#include "initial_values.hpp"

#include <cassert>
#include <optional>
#include <unordered_map>

#include <kesmo/export/export_errors.hpp>
#include <kesmo/export/player/segments.hpp>
#include <kesmo/json/json_members.hpp>
#include <kesmo/project/model/animation/text_effects.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/records/scene_layer.hpp>

#include "stored_values.hpp"

namespace kesmo::html_export {

namespace {

using project::LayerKind;

const json::Value& null_value() {
    static const json::Value none;
    return none;
}

bool non_empty_list(const json::Value& animation, std::string_view key) {
    const json::Value* list = animation.find(key);
    return list != nullptr && list->is_array() && !list->as_array().empty();
}

bool has_animation_content(const json::Value& animation) {
    return non_empty_list(animation, "keyframes") || non_empty_list(animation, "preset_anims") ||
           non_empty_list(animation, "playback");
}

bool layout_has_animation_content(const json::Value& entry) {
    const json::Value* animations = entry.find("animations");
    if (animations != nullptr && animations->is_array())
        for (const json::Value& animation : animations->as_array())
            if (has_animation_content(animation))
                return true;
    const json::Value* own = entry.find("scene_animation");
    return own != nullptr && has_animation_content(*own);
}

// The first timeline with a layout that animates anything, or nullptr.
Result<const json::Value*> animating_timeline(const json::Value& scene) {
    const json::Value* holder = scene.find("timelines");
    const json::Array* timelines =
        KESMO_TRY(optional_list(holder != nullptr ? *holder : null_value(), "timelines"));
    if (timelines == nullptr)
        return nullptr;
    for (const json::Value& timeline : *timelines) {
        const json::Array* layouts = KESMO_TRY(optional_list(timeline, "respAnims"));
        if (layouts == nullptr)
            continue;
        for (const json::Value& entry : *layouts)
            if (layout_has_animation_content(entry))
                return &timeline;
    }
    return nullptr;
}

// The id an animation targets in the layer: a bare id, or [id] on the
// across-scene layer.
std::optional<std::int64_t> target_id(const json::Value& animation, LayerKind layer) {
    const json::Value* id = animation.find("element_id");
    if (id == nullptr)
        return std::nullopt;
    if (layer == LayerKind::Across && id->is_array())
        return id->as_array().empty() ? std::nullopt : id->as_array().front().as_integer();
    return id->as_integer();
}

// The index of the element's layout entry for the layout of `entry`, and
// its values (nullptr when it has none yet); nothing when the element has
// no entry for that layout. Values of another kind fail.
struct LayoutValues {
    std::size_t index = 0;
    const json::Value* values = nullptr;
};
Result<std::optional<LayoutValues>> layout_values(const json::Value& element,
                                                  const json::Value& entry) {
    const json::Array* layouts = json::array_at(&element, "respProps");
    if (layouts == nullptr)
        return std::nullopt;
    const json::Value horizontal = copy_member(entry, "hLayoutId");
    const json::Value vertical = copy_member(entry, "vLayoutId");
    for (std::size_t i = 0; i < layouts->size(); ++i) {
        const json::Value& layout = (*layouts)[i];
        if (!layout.is_object() || copy_member(layout, "hLayoutId") != horizontal ||
            copy_member(layout, "vLayoutId") != vertical)
            continue;
        const json::Value* values = json::present_at(&layout, "values");
        if (values != nullptr && !values->is_object())
            return std::unexpected(export_error("Expected an object"));
        return LayoutValues{i, values};
    }
    return std::nullopt;
}

bool first_key_at_zero(const json::Value& track) {
    const json::Array* keys = json::array_at(&track, "keyValues");
    return keys != nullptr && !keys->empty() && json::integer_at(keys->front(), "time") == 0;
}

// Whether a preset's track plays on the letters or words of the element's
// text: the box then keeps its own value, or the text would start hidden
// behind the first value of an effect its units play.
bool plays_on_text_units(const json::Value& element, const json::Value* values,
                         const json::Value& preset, const json::Value& track) {
    const json::Value* options = preset.find("effectOptions");
    const std::optional<std::int64_t> by =
        options != nullptr ? json::integer_at(*options, "textAnim") : std::nullopt;
    if ((by != 1 && by != 2) || values == nullptr)
        return false;
    if (!project::supports_text_effects(element, *values, json::Value(json::Array{track})))
        return false;
    const json::Value* html = values->at_pointer("/text/html");
    if (html == nullptr || !html->is_string())
        return false;
    const project::TextUnits units = project::count_text_units(html->as_string());
    return (by == 1 ? units.letters : units.words) > 0;
}

// The tracks that set an animation's values at time 0, one per channel: the
// first of each channel, unless a later one starts at 0.
Result<std::vector<const json::Value*>> initial_tracks(const json::Value& animation,
                                                       const json::Value& element,
                                                       const json::Value* values) {
    std::vector<const json::Value*> tracks;
    std::map<std::int64_t, std::size_t> by_channel;
    auto collect = [&](const json::Value& track) -> Result<void> {
        const std::int64_t code = KESMO_TRY(require_integer(track, "type"));
        auto [place, added] = by_channel.try_emplace(code, tracks.size());
        if (added)
            tracks.push_back(&track);
        else if (first_key_at_zero(track))
            tracks[place->second] = &track;
        return {};
    };
    if (const json::Array* own = KESMO_TRY(optional_list(animation, "keyframes")))
        for (const json::Value& track : *own)
            KESMO_TRY(collect(track));
    if (const json::Array* presets = KESMO_TRY(optional_list(animation, "preset_anims")))
        for (const json::Value& preset : *presets)
            if (const json::Array* preset_tracks = json::array_at(&preset, "keyframes"))
                for (const json::Value& track : *preset_tracks)
                    if (!plays_on_text_units(element, values, preset, track))
                        KESMO_TRY(collect(track));
    return tracks;
}

// The first element of each id below a node, as find_element_by_id finds
// it (each child before its subtree, a subtree before the next sibling):
// one walk serves every animation of the timeline.
using ElementsById = std::unordered_map<std::int64_t, const json::Value*>;

void index_elements(const json::Value& node, ElementsById& index) {
    for (const json::Value& child : json::array_at_key(&node, "children")) {
        if (const std::optional<std::int64_t> id = project::integer_id(child))
            index.try_emplace(*id, &child);
        index_elements(child, index);
    }
}

Result<void> plan_animation(const ElementsById& elements, const json::Value& entry,
                            const json::Value& animation, LayerKind layer,
                            std::map<const json::Value*, ElementInitialValues>& plan) {
    const std::optional<std::int64_t> id = target_id(animation, layer);
    if (!id)
        return {};
    const auto found = elements.find(*id);
    if (found == elements.end())
        return {};
    const json::Value* target = found->second;
    const std::optional<LayoutValues> layout = KESMO_TRY(layout_values(*target, entry));
    if (!layout)
        return {};
    for (const json::Value* track : KESMO_TRY(initial_tracks(animation, *target, layout->values))) {
        const json::Array* keys = KESMO_TRY(optional_list(*track, "keyValues"));
        if (keys == nullptr || keys->empty())
            continue;
        const json::Value& key = keys->front();
        const json::Value& value = json::integer_at(key, "time") == 0
                                       ? key_value_member(key, KeySide::At)
                                       : key_value_member(key, KeySide::Before);
        const AnimatedChannel* channel =
            KESMO_TRY(animated_channel(KESMO_TRY(require_integer(*track, "type"))));
        KESMO_TRY(check_initial_value_place(*channel, layout->values != nullptr ? *layout->values
                                                                                : null_value()));
        ElementInitialValues& writes = plan[target];
        writes.layouts[layout->index].push_back({channel, track, &key, &value});
        if (channel->place == ChannelPlace::Volume)
            writes.volume = copy_member(value, "val");
    }
    return {};
}

} // namespace

const ElementInitialValues* InitialValuePlan::find(const json::Value& element) const {
    auto found = m_elements.find(&element);
    return found != m_elements.end() ? &found->second : nullptr;
}

Result<InitialValuePlan> plan_initial_values(const json::Value& scene, LayerKind layer) {
    InitialValuePlan plan;
    const json::Value* timeline = KESMO_TRY(animating_timeline(scene));
    if (timeline == nullptr)
        return plan;
    ElementsById elements;
    index_elements(scene, elements);
    for (const json::Value& entry : timeline->find("respAnims")->as_array()) {
        if (const json::Array* animations = KESMO_TRY(optional_list(entry, "animations")))
            for (const json::Value& animation : *animations)
                KESMO_TRY(plan_animation(elements, entry, animation, layer, plan.m_elements));
        if (const json::Value* own = entry.find("scene_animation"); own && own->is_object())
            KESMO_TRY(plan_animation(elements, entry, *own, layer, plan.m_elements));
    }
    return plan;
}

json::Value values_at_time_zero(const json::Value* values,
                                const std::vector<InitialWrite>& writes) {
    json::Value written = values != nullptr ? *values : json::Value(json::Object{});
    // The element itself takes only the volume, which the plan keeps apart.
    json::Value element = json::Object{};
    for (const InitialWrite& write : writes) {
        [[maybe_unused]] auto made = write_initial_value(*write.channel, *write.track, *write.key,
                                                         *write.value, written, element);
        assert(made); // the plan checked every place
    }
    return written;
}

void InitialValuePlan::apply_to([[maybe_unused]] json::Value& scene) const {
    for (const auto& [planned, writes] : m_elements) {
        // The plan's elements lie in the scene, which the caller made its
        // own before the plan was made (see make_own).
        json::Value& element = const_cast<json::Value&>(*planned);
        for (const auto& [index, layout_writes] : writes.layouts) {
            json::Value& entry = element.as_object()["respProps"].as_array()[index];
            json::Value& values = entry.as_object()["values"];
            values = values_at_time_zero(values.is_null() ? nullptr : &values, layout_writes);
        }
        if (writes.volume)
            element.as_object().set("volume", *writes.volume);
    }
}

} // namespace kesmo::html_export
