/*
 * Works out which properties of an element can take a key in one layout, and which of those
 * already have a key at a given time. keyframes_by_property feeds the fixed name list to
 * collect_property_keys, which resolves each name to a channel, drops names whose channel clashes
 * with one that is already keyed, and then looks for a key at the time. The answer is a JSON
 * object from property name to a flag. The timeline and the element are read and never changed.
 */
#include <algorithm>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/model/animation/channel_record.hpp>
#include <kesmo/project/model/animation/keyable_channels.hpp>

namespace kesmo::project {

namespace {

constexpr std::int64_t location_channel = 6;

// Channel types 0 to 3 exclude the location channel and are excluded by it; channel_allowed
// applies the rule in both directions.
bool is_position(std::int64_t type) {
    return type >= 0 && type <= 3;
}

} // namespace

// Gives null when the layout has no entry under respAnims, so callers must expect an element
// without an animation record.
const json::Value* element_animation_in_layout(const json::Value& timeline, LayoutPair layout,
                                               bool scene_record, const json::Value& element_id) {
    const json::Value* entry = layout_entry(timeline.find("respAnims"), layout);
    return entry != nullptr ? element_animation_entry(*entry, scene_record, element_id) : nullptr;
}

// A type is refused when a channel from the opposing group already has keys. With a keyed channel
// of type 6, types 0 to 3 are refused while type 6 itself and type 7 pass; with a keyed channel of
// type 2, type 6 is refused and type 3 passes.
bool channel_allowed(const json::Value* animation_entry, std::int64_t type) {
    const json::Array* channels = array_at(animation_entry, "keyframes");
    if (channels == nullptr)
        return true;
    return std::none_of(channels->begin(), channels->end(), [&](const json::Value& channel) {
        const json::Value* stored = channel.find("type");
        auto keyed = stored != nullptr ? stored->as_integer() : std::nullopt;
        const json::Array* keys = array_at(&channel, "keyValues");
        // A channel without a readable type or without keys drives nothing, so it cannot block
        // another channel.
        if (!keyed || keys == nullptr || keys->empty())
            return false;
        return (*keyed == location_channel && is_position(type)) ||
               (is_position(*keyed) && type == location_channel);
    });
}

bool channel_has_key_at(const json::Value& channel, std::uint32_t time) {
    const json::Array* keys = array_at(&channel, "keyValues");
    return keys != nullptr && std::any_of(keys->begin(), keys->end(), [&](const json::Value& key) {
               return key_time(key) == time;
           });
}

std::vector<std::pair<std::string, bool>>
collect_property_keys(std::span<const std::string> channel_names, const json::Value& element,
                      const json::Value& values, const json::Value& timeline, LayoutPair layout,
                      ElementLayer layer, std::uint32_t time) {
    std::vector<std::pair<std::string, bool>> result;
    const json::Value id_value = element_id_value(element, layer);
    const json::Value* animation =
        element_animation_in_layout(timeline, layout, is_scene_record(element), id_value);
    for (const std::string& name : channel_names) {
        // A name that resolves to no channel, or to a refused one, is left out of the result
        // instead of being reported as not keyed.
        auto record = resolve_property_channel(element, values, name);
        if (!record || !channel_allowed(animation, record->channel_type))
            continue;
        bool keyed = false;
        if (const json::Array* channels = array_at(animation, "keyframes"))
            keyed = std::any_of(channels->begin(), channels->end(), [&](const json::Value& c) {
                const json::Value* type = c.find("type");
                // A type that is not an integer reads as an empty optional, which never equals the
                // record's channel type, so such a channel is passed over.
                return type != nullptr && type->as_integer() == record->channel_type &&
                       channel_has_key_at(c, time);
            });
        result.emplace_back(name, keyed);
    }
    return result;
}

std::span<const std::string> animatable_property_names() {
    // Built once on first use and kept for the life of the program, so the returned span stays
    // valid. The result of collect_property_keys follows this order.
    static const std::vector<std::string> names = {
        "x",
        "y",
        "width",
        "height",
        "opacity",
        "display",
        "origin_x",
        "origin_y",
        "origin_z",
        "motion_path",
        "translate_z",
        "rotation",
        "rotation_x",
        "rotation_y",
        "scale_x",
        "scale_y",
        "scale_z",
        "skew_x",
        "skew_y",
        "background.color",
        "background.linear_angle",
        "background.radial_origin_x",
        "background.radial_origin_y",
        "border.width",
        "border.color",
        "border.dash_array",
        "border.dash_offset",
        "border.line_length",
        "corner.top_left",
        "corner.top_right",
        "corner.bottom_left",
        "corner.bottom_right",
        "clip.rect_top",
        "clip.rect_right",
        "clip.rect_bottom",
        "clip.rect_left",
        "clip.oval_vertex",
        "clip.oval_co_vertex",
        "clip.circle_radius",
        "shadow.blur",
        "shadow.angle",
        "shadow.distance",
        "shadow.color",
        "filter.invert_percent",
        "filter.hue_degrees",
        "filter.contrast_percent",
        "filter.brightness_percent",
        "filter.saturate_percent",
        "filter.sepia_percent",
        "filter.grayscale_percent",
        "filter.blur_px",
        "text_format.color",
        "text_format.highlight_color",
        "text_format.font_size",
        "text_format.letter_space",
        "text_format.word_space",
        "text_format.line_height",
        "text_format.text_indent",
        "text_html",
        "volume",
        "crop.x",
        "crop.y",
        "crop.width",
        "crop.height",
        "path",
        "perspective_x",
        "perspective_y",
        "perspective_z",
    };
    return names;
}

json::Value keyframes_by_property(const json::Value& timeline, LayoutPair layout,
                                  ElementLayer layer, const json::Value& element,
                                  const json::Value& values, std::uint32_t time) {
    json::Object keys;
    // An absent name means the property cannot be keyed here, while false means it can be but has
    // no key at this time.
    for (auto& [name, keyed] : collect_property_keys(animatable_property_names(), element, values,
                                                     timeline, layout, layer, time))
        keys.set(name, keyed);
    return keys;
}

} // namespace kesmo::project
