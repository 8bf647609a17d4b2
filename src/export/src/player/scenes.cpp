#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <kesmo/export/export_errors.hpp>
#include <kesmo/export/player/actions.hpp>
#include <kesmo/export/player/channels.hpp>
#include <kesmo/export/player/layout_styles.hpp>
#include <kesmo/export/player/scenes.hpp>
#include <kesmo/export/player/segments.hpp>
#include <kesmo/export/player/timelines.hpp>
#include <kesmo/json/json_members.hpp>
#include <kesmo/project/organisation/element_tree.hpp>
#include <kesmo/project/properties/element_record.hpp>

#include "stored_values.hpp"

namespace kesmo::html_export {

namespace {

using project::ElementType;
using project::LayerKind;

const json::Value& null_value() {
    static const json::Value none;
    return none;
}

Result<const json::Array*> scene_timelines(const json::Value& scene) {
    const json::Value* holder = scene.find("timelines");
    return optional_list(holder != nullptr ? *holder : null_value(), "timelines");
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
    const json::Array* timelines = KESMO_TRY(scene_timelines(scene));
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

// The values of the element's layout entry for the layout of `entry`, made
// when missing; nullptr when the element has no entry for that layout.
Result<json::Value*> layout_values(json::Value& element, const json::Value& entry) {
    json::Value* layouts = element.find("respProps");
    if (layouts == nullptr || !layouts->is_array())
        return nullptr;
    const json::Value& horizontal = copy_member(entry, "hLayoutId");
    const json::Value& vertical = copy_member(entry, "vLayoutId");
    for (json::Value& layout : layouts->as_array()) {
        if (!layout.is_object() || copy_member(layout, "hLayoutId") != horizontal ||
            copy_member(layout, "vLayoutId") != vertical)
            continue;
        json::Value& values = layout.as_object()["values"];
        if (values.is_null())
            values = json::Object{};
        if (!values.is_object())
            return std::unexpected(export_error("Expected an object"));
        return &values;
    }
    return nullptr;
}

bool first_key_at_zero(const json::Value& track) {
    const json::Array* keys = json::array_at(&track, "keyValues");
    return keys != nullptr && !keys->empty() && json::integer_at(keys->front(), "time") == 0;
}

// The tracks that set an animation's values at time 0, one per channel: the
// first of each channel, unless a later one starts at 0.
Result<std::vector<const json::Value*>> initial_tracks(const json::Value& animation) {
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
                    KESMO_TRY(collect(track));
    return tracks;
}

Result<void> write_animation_initial_values(json::Value& scene, const json::Value& entry,
                                            const json::Value& animation, LayerKind layer) {
    const std::optional<std::int64_t> id = target_id(animation, layer);
    if (!id)
        return {};
    json::Value* target = project::find_element_by_id(scene, *id);
    if (target == nullptr || KESMO_TRY(layout_values(*target, entry)) == nullptr)
        return {};
    for (const json::Value* track : KESMO_TRY(initial_tracks(animation))) {
        const json::Array* keys = KESMO_TRY(optional_list(*track, "keyValues"));
        if (keys == nullptr || keys->empty())
            continue;
        const json::Value& key = keys->front();
        const json::Value& value = json::integer_at(key, "time") == 0
                                       ? key_value_member(key, KeySide::At)
                                       : key_value_member(key, KeySide::Before);
        const AnimatedChannel* channel =
            KESMO_TRY(animated_channel(KESMO_TRY(require_integer(*track, "type"))));
        // Looked up for every write: the volume goes into the element itself,
        // which may move its layout list.
        json::Value* values = KESMO_TRY(layout_values(*target, entry));
        KESMO_TRY(write_initial_value(*channel, *track, key, value, *values, *target));
    }
    return {};
}

// The OR of the text animation codes of each element's presets, over every
// timeline and layout.
Result<TextAnimationFlags> text_animation_flags(const json::Value& scene) {
    TextAnimationFlags flags;
    const json::Array* timelines = KESMO_TRY(scene_timelines(scene));
    if (timelines == nullptr)
        return flags;
    for (const json::Value& timeline : *timelines) {
        const json::Array* layouts = KESMO_TRY(optional_list(timeline, "respAnims"));
        if (layouts == nullptr)
            continue;
        for (const json::Value& entry : *layouts) {
            const json::Array* animations = KESMO_TRY(optional_list(entry, "animations"));
            if (animations == nullptr)
                continue;
            for (const json::Value& animation : *animations) {
                const std::optional<std::int64_t> id = json::integer_at(animation, "element_id");
                if (!id)
                    continue;
                const json::Array* presets = KESMO_TRY(optional_list(animation, "preset_anims"));
                if (presets == nullptr)
                    continue;
                for (const json::Value& preset : *presets) {
                    const json::Value* options = preset.find("effectOptions");
                    flags[*id] |= KESMO_TRY(
                        require_integer(options != nullptr ? *options : null_value(), "textAnim"));
                }
            }
        }
    }
    return flags;
}

Result<json::Value> scene_transition(const json::Value& scene) {
    const std::int64_t type = KESMO_TRY(require_integer(scene, "tsType"));
    const std::int64_t duration = type != 0 ? KESMO_TRY(require_integer(scene, "tsDuration")) : 0;
    json::Array transition{json::Value::integer(type), json::Value::integer(duration)};
    switch (type) {
    case 1:
        transition.push_back(copy_member(scene, "tsEasing"));
        break;
    case 2:
        transition.push_back(copy_member(scene, "tsEasing"));
        transition.push_back(copy_member(scene, "tsDirection"));
        break;
    case -1:
    case 0:
    case 3:
    case 4:
    case 5:
        break;
    default:
        return std::unexpected(export_error("Unsupported scene transition"));
    }
    return json::Value(std::move(transition));
}

// The editor's state of the current timeline: the first whose `id` is
// `timelines.current_timeline`.
void add_current_timeline_state(const json::Value& scene, const json::Array* timelines,
                                json::Object& record) {
    const json::Value* holder = scene.find("timelines");
    const json::Value* current = json::member_at(holder, "current_timeline");
    const json::Value* found = nullptr;
    if (current != nullptr && timelines != nullptr)
        for (const json::Value& timeline : *timelines)
            if (const json::Value* id = timeline.find("id"); id != nullptr && *id == *current) {
                found = &timeline;
                break;
            }
    record.set("autoKeyTime",
               json::Value::integer(json::integer_at(found, "auto_keyframe_time").value_or(0)));
    record.set("currentTime",
               json::Value::integer(json::integer_at(found, "current_time").value_or(0)));
}

// In each layout, `ap` false on a medium where a playback of the first
// timeline starts it, true elsewhere.
void mark_layout_autoplay(json::Value& record, std::span<const project::LayoutPair> layouts,
                          const LayoutAutoplayMap& autoplay) {
    const std::optional<std::int64_t> kind = json::integer_at(record, "k");
    const std::optional<std::int64_t> id = json::integer_at(record, "id");
    if ((kind == 1 || kind == 2) && id)
        if (auto started = autoplay.find(*id); started != autoplay.end()) {
            json::Array& entries = json::entry_at_key(record, "rp").as_array();
            for (const project::LayoutPair layout : layouts) {
                const bool flag = !started->second.contains(layout);
                auto matches = [&](const json::Value& entry) {
                    const json::Array& items = entry.as_array();
                    return items[0].as_integer() == layout.horizontal &&
                           items[1].as_integer() == layout.vertical;
                };
                auto entry = std::find_if(entries.begin(), entries.end(), matches);
                if (entry != entries.end())
                    entry->as_array()[2].as_object().set("ap", flag);
                else
                    entries.push_back(json::Array{json::Value::integer(layout.horizontal),
                                                  json::Value::integer(layout.vertical),
                                                  json::Object{{"ap", flag}}});
            }
        }
    if (json::Value* children = record.find("elems"))
        for (json::Value& child : children->as_array())
            mark_layout_autoplay(child, layouts, autoplay);
}

bool transform_is_3d(const json::Value& values) {
    const json::Value* transform = values.find(project::transform_key(values));
    auto differs = [](const json::Value* object, std::string_view key, double flat) {
        const std::optional<double> value = finite_number(json::member_at(object, key));
        return value && *value != flat;
    };
    for (std::string_view key : {"originZ", "translateZ", "rotateX", "rotateY"})
        if (differs(transform, key, 0))
            return true;
    return differs(transform, "scaleZ", 1) || differs(&values, "perspectiveOrgX", 0.5) ||
           differs(&values, "perspectiveOrgY", 0.5) || differs(&values, "perspectiveOrgZ", 1200);
}

Result<void> add_type_members(const json::Value& element, std::int64_t type, json::Object& record) {
    const auto kind = project::element_type_of_code(type);
    if (!kind || *kind == ElementType::Component)
        return std::unexpected(export_error("Unsupported element type " + std::to_string(type)));
    auto copy = [&](std::string_view key, std::string_view as) {
        record.set(as, copy_member(element, key));
    };
    switch (*kind) {
    case ElementType::Image:
        copy("resourceId", "rs");
        record.set("it", json::Value::from_double(number_or(element.find("imageType"), 0)));
        break;
    case ElementType::Audio:
    case ElementType::Video:
        copy("resourceId", "rs");
        copy("autoplay", "ap");
        copy("controls", "ct");
        copy("preload", "pl");
        copy("loop", "lo");
        record.set("vol", json::Value::from_double(percent_or(element.find("volume"), 100)));
        break;
    case ElementType::Symbol:
        copy("resourceId", "rs");
        copy("autoplay", "ap");
        break;
    case ElementType::HtmlWidget:
        for (std::string_view key : {"useresource", "srcdoc", "HTMLSelected", "HTMLWidgetType"})
            copy(key, key);
        if (is_true_member(element, "useresource"))
            copy("resourceId", "rs");
        else
            copy("url", "url");
        break;
    case ElementType::Custom:
        copy("ch", "ch");
        break;
    default:
        break;
    }
    return {};
}

} // namespace

Result<json::Value> export_element(const json::Value& element, const ImageSizeTable& image_sizes,
                                   const TextAnimationFlags& text_animation) {
    // 1-4. The element itself.
    const std::int64_t type = KESMO_TRY(require_integer(element, "type"));
    const std::int64_t id = KESMO_TRY(require_integer(element, "id"));
    json::Object record{{"id", json::Value::integer(id)},
                        {"n", copy_member(element, "name")},
                        {"k", json::Value::integer(type)}};
    KESMO_TRY(add_type_members(element, type, record));
    if (auto flags = text_animation.find(id);
        flags != text_animation.end() && flags->second != 0 && type != 8)
        record.set("taf", json::Value::integer(flags->second));

    // 5. Its children, back to front.
    if (const json::Array* children = KESMO_TRY(optional_list(element, "children"));
        children != nullptr && !children->empty()) {
        json::Array records;
        records.reserve(children->size());
        for (const json::Value& child : *children)
            records.push_back(KESMO_TRY(export_element(child, image_sizes, text_animation)));
        record.set("elems", std::move(records));
    }

    // 6. Its styles per layout.
    json::Array styles;
    if (const json::Array* layouts = KESMO_TRY(optional_list(element, "respProps")))
        for (const json::Value& layout : *layouts)
            if (auto entry = KESMO_TRY(
                    export_layout_styles(layout, static_cast<ElementType>(type), image_sizes)))
                styles.push_back(std::move(*entry));
    record.set("rp", std::move(styles));

    // 7.
    KESMO_TRY(export_events(element, record));
    return json::Value(std::move(record));
}

Result<void> write_initial_values(json::Value& scene, LayerKind layer) {
    const json::Value* timeline = KESMO_TRY(animating_timeline(scene));
    if (timeline == nullptr)
        return {};
    // Only the element tree is written, never the scene's own members, so
    // the timeline read here stays in place.
    for (const json::Value& entry : timeline->find("respAnims")->as_array()) {
        const json::Array* animations = KESMO_TRY(optional_list(entry, "animations"));
        if (animations != nullptr)
            for (const json::Value& animation : *animations)
                KESMO_TRY(write_animation_initial_values(scene, entry, animation, layer));
        if (const json::Value* own = entry.find("scene_animation"); own && own->is_object())
            KESMO_TRY(write_animation_initial_values(scene, entry, *own, layer));
    }
    return {};
}

Result<json::Value> build_scene_record(const json::Value& scene, const ImageSizeTable& image_sizes,
                                       LayerKind layer, const ExportContext& context) {
    // 1-3. The scene's own element record.
    const json::Array* timelines = KESMO_TRY(scene_timelines(scene));
    const TextAnimationFlags flags = KESMO_TRY(text_animation_flags(scene));
    json::Value record = KESMO_TRY(export_element(scene, image_sizes, flags));
    json::Object& members = record.as_object();
    members.set("aa", copy_member(scene, "autoAdvance"));
    members.set("sceneLayer", json::Value::integer(static_cast<std::int64_t>(layer)));

    // 4-5.
    add_current_timeline_state(scene, timelines, members);
    members.set("st", KESMO_TRY(scene_transition(scene)));

    // 6-7. Timelines, and where the first one starts autoplaying media.
    const bool marks = layer == LayerKind::Main && context.layouts.has_value();
    LayoutAutoplayMap autoplay;
    members.set("timelines",
                KESMO_TRY(export_timelines(scene, context, marks ? &autoplay : nullptr)));
    if (marks && !autoplay.empty())
        mark_layout_autoplay(record, *context.layouts, autoplay);
    return record;
}

Result<json::Value> export_scene(const json::Value& scene, const ImageSizeTable& image_sizes,
                                 LayerKind layer, const ExportContext& context) {
    // 1-3. A copy with the values at time 0, when anything is animated.
    json::Value record;
    if (KESMO_TRY(animating_timeline(scene)) != nullptr) {
        json::Value copy = scene;
        KESMO_TRY(write_initial_values(copy, layer));
        record = KESMO_TRY(build_scene_record(copy, image_sizes, layer, context));
    } else {
        record = KESMO_TRY(build_scene_record(scene, image_sizes, layer, context));
    }
    // 5.
    if (uses_3d_transform(scene))
        record.as_object().set("t3d", true);
    return record;
}

bool uses_3d_transform(const json::Value& element) {
    if (const json::Array* layouts = json::array_at(&element, "respProps"))
        for (const json::Value& layout : *layouts)
            if (const json::Value* values = layout.find("values");
                values != nullptr && values->is_object() && transform_is_3d(*values))
                return true;
    if (const json::Array* children = json::array_at(&element, "children"))
        for (const json::Value& child : *children)
            if (uses_3d_transform(child))
                return true;
    return false;
}

} // namespace kesmo::html_export
