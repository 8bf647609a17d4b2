#include <algorithm>
#include <array>
#include <cmath>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/model/animation/animation_records.hpp>
#include <kesmo/project/records/element_record.hpp>
#include <kesmo/project/records/overrides.hpp>

namespace kesmo::project {

namespace {

bool owned_by(const json::Value& entry, const json::Value& element_id) {
    const json::Value* owner = entry.find("element_id");
    return owner != nullptr ? *owner == element_id : element_id.is_null();
}

} // namespace

json::Value element_id_value(const json::Value& element, ElementLayer layer) {
    const json::Value* id = element.find("id");
    json::Value value = id != nullptr ? *id : json::Value();
    if (layer == ElementLayer::Across)
        return json::Array{std::move(value)};
    return value;
}

json::Value element_id_value(std::int64_t id, ElementLayer layer) {
    if (layer == ElementLayer::Across)
        return json::Array{json::Value::integer(id)};
    return json::Value::integer(id);
}

bool is_scene_record(const json::Value& element) {
    return element_type_of(element) == ElementType::Scene;
}

const json::Value* element_animation_entry(const json::Value& layout_entry, bool scene_record,
                                           const json::Value& element_id) {
    if (scene_record)
        return layout_entry.find("scene_animation");
    const json::Value* animations = layout_entry.find("animations");
    if (animations == nullptr || !animations->is_array())
        return nullptr;
    for (const json::Value& entry : animations->as_array())
        if (owned_by(entry, element_id))
            return &entry;
    return nullptr;
}

json::Value* element_animation_entry(json::Value& layout_entry, bool scene_record,
                                     const json::Value& element_id) {
    return layout_entry.reach(
        element_animation_entry(std::as_const(layout_entry), scene_record, element_id));
}

std::vector<json::Value*> element_animation_entries(json::Value& layout_entry,
                                                    const json::Value& element_id) {
    std::vector<json::Value*> entries;
    if (json::Array* animations = array_at(&layout_entry, "animations"))
        for (json::Value& entry : *animations)
            if (owned_by(entry, element_id))
                entries.push_back(&entry);
    return entries;
}

std::int64_t easing_choice(const TimelineEasings& easings, std::int64_t scene_id,
                           std::int64_t timeline_id) {
    auto at = easings.find({scene_id, timeline_id});
    return at != easings.end() ? at->second : 0;
}

std::optional<double> finite_number(const json::Value* value) {
    if (value == nullptr)
        return std::nullopt;
    auto number = value->as_double();
    if (!number || !std::isfinite(*number))
        return std::nullopt;
    return number;
}

Result<json::Value> keyframe_number(double value) {
    if (!std::isfinite(value))
        return fail("Keyframe value out of range");
    return json::Value::from_double(value);
}

const json::Value* copied_key_value(const json::Value& key) {
    for (std::string_view name : {"valueMinus", "value_minus", "value"})
        if (const json::Value* side = present_at(&key, name))
            return side;
    return nullptr;
}

Result<json::Value*> find_animation_layout(json::Value& timeline, std::int64_t horizontal,
                                           std::int64_t vertical) {
    if (!timeline.is_object())
        return fail("Malformed animation layouts");
    json::Value& layouts = timeline.as_object()["respAnims"];
    if (layouts.is_null())
        layouts = json::Array{};
    if (!layouts.is_array())
        return fail("Malformed animation layouts");
    for (json::Value& entry : layouts.as_array())
        if (integer_layout_ids(entry) == LayoutPair{horizontal, vertical})
            return &entry;
    layouts.as_array().push_back(json::Object{
        {"animations", json::Array{}},
        {"hLayoutId", json::Value::integer(horizontal)},
        {"vLayoutId", json::Value::integer(vertical)},
    });
    return &layouts.as_array().back();
}

namespace {

// The timeline with an id, and whether it is the scene's first.
std::pair<const json::Value*, bool> scene_timeline_of(const json::Value& scene,
                                                      std::int64_t timeline_id) {
    const json::Value* timelines = scene.at_pointer("/timelines/timelines");
    if (timelines == nullptr || !timelines->is_array())
        return {nullptr, false};
    const json::Array& list = timelines->as_array();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (integer_at(&list[i], "id") == timeline_id)
            return {&list[i], i == 0};
    return {nullptr, false};
}

} // namespace

SceneTimeline find_scene_timeline(json::Value& scene, std::int64_t timeline_id) {
    auto [timeline, first] = scene_timeline_of(std::as_const(scene), timeline_id);
    return {scene.reach(timeline), first};
}

const json::Value* find_scene_timeline(const json::Value& scene, std::int64_t timeline_id) {
    return scene_timeline_of(scene, timeline_id).first;
}

Result<SceneTimeline> require_scene_timeline(json::Value& scene, std::int64_t timeline_id) {
    const SceneTimeline found = find_scene_timeline(scene, timeline_id);
    if (found.timeline == nullptr)
        return fail("Unknown timeline");
    return found;
}

Result<const json::Value*> require_scene_timeline(const json::Value& scene,
                                                  std::int64_t timeline_id) {
    if (const json::Value* timeline = find_scene_timeline(scene, timeline_id))
        return timeline;
    return fail("Unknown timeline");
}

MediaPlayback media_playback_of(const json::Value& element) {
    return plays_media(element_type_of(element)) ? MediaPlayback::With : MediaPlayback::Without;
}

Result<json::Value*> layout_animations(json::Value& timeline, std::int64_t horizontal,
                                       std::int64_t vertical, const json::Value& element_id,
                                       MediaPlayback playback) {
    json::Value* layout = KESMO_TRY(find_animation_layout(timeline, horizontal, vertical));
    json::Value* animations = layout->find("animations");
    if (animations == nullptr || !animations->is_array())
        return fail("Malformed animation tracks");
    for (json::Value& entry : animations->as_array())
        if (owned_by(entry, element_id))
            return &entry;
    json::Object entry{
        {"auto_morph", true},       {"auto_orient", false},       {"element_id", element_id},
        {"inherit", json::Array{}}, {"keyframes", json::Array{}}, {"preset_anims", json::Array{}},
    };
    if (playback == MediaPlayback::With)
        entry.set("playback", json::Array{});
    animations->as_array().push_back(std::move(entry));
    return &animations->as_array().back();
}

namespace {

constexpr std::array<Channel, 70> channels{{
    {0, "left"},
    {1, "right"},
    {2, "top"},
    {3, "bottom"},
    {4, "width"},
    {5, "height"},
    {6, "motion_path"},
    {7, "scale_x"},
    {8, "scale_y"},
    {9, "skew_x"},
    {10, "skew_y"},
    {11, "rotation"},
    {12, "origin_x"},
    {13, "origin_y"},
    {14, "opacity"},
    {15, "display"},
    {16, "border.width"},
    {17, "border.color"},
    {18, "background.color"},
    {19, "background.linear_angle"},
    {20, "background.radial_origin_x"},
    {21, "background.radial_origin_y"},
    {23, "text_format.color"},
    {24, "text_format.highlight_color"},
    {25, "text_format.font_size"},
    {26, "text_format.letter_space"},
    {27, "text_format.word_space"},
    {28, "text_format.line_height"},
    {29, "text_format.text_indent"},
    {30, "crop.x"},
    {31, "crop.y"},
    {32, "crop.width"},
    {33, "crop.height"},
    {34, "volume"},
    {35, "corner.top_left"},
    {36, "corner.top_right"},
    {37, "corner.bottom_left"},
    {38, "corner.bottom_right"},
    {60, "path"},
    {61, "text"},
    {63, "clip.rect_top"},
    {64, "clip.rect_right"},
    {65, "clip.rect_bottom"},
    {66, "clip.rect_left"},
    {67, "clip.oval_vertex"},
    {68, "clip.oval_co_vertex"},
    {69, "clip.circle_radius"},
    {71, "shadow.blur"},
    {72, "shadow.angle"},
    {73, "shadow.distance"},
    {74, "shadow.color"},
    {75, "filter.invert_percent"},
    {76, "filter.hue_degrees"},
    {77, "filter.contrast_percent"},
    {78, "filter.brightness_percent"},
    {79, "filter.saturate_percent"},
    {80, "filter.sepia_percent"},
    {81, "filter.grayscale_percent"},
    {82, "filter.blur_px"},
    {83, "origin_z"},
    {86, "translate_z"},
    {87, "rotation_x"},
    {88, "rotation_y"},
    {89, "scale_z"},
    {94, "perspective_origin_x"},
    {95, "perspective_origin_y"},
    {96, "perspective_origin_z"},
    {100, "border.dash_array"},
    {101, "border.dash_offset"},
    {102, "border.line_length"},
}};

// Translation keyed per axis: a document may hold such tracks, and the
// player plays them, but they are no channel that an edit addresses.
constexpr std::array<Channel, 2> axis_translations{{{84, "translate_x"}, {85, "translate_y"}}};

const json::Value* group_of(const json::Value* values, std::string_view name) {
    return member_at(values, name);
}

// A member compared with a number counts only as that integer.
bool member_is(const json::Value* group, std::string_view key, std::int64_t expected) {
    return integer_at(group, key) == expected;
}

// A unit selector: absent, no integer or 0 is pixels, 1 percent, any other
// integer (automatic) leaves nothing to animate.
std::optional<std::string_view> selector_unit(const json::Value* group, std::string_view key) {
    const json::Value* member = member_at(group, key);
    std::optional<std::int64_t> code = member != nullptr ? member->as_integer() : std::nullopt;
    if (!code || *code == 0)
        return "px";
    if (*code == 1)
        return "%";
    return std::nullopt;
}

bool is_type(ElementType type, std::initializer_list<ElementType> types) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

} // namespace

std::span<const Channel> channel_table() {
    return channels;
}

const Channel* channel_by_name(std::string_view name) {
    for (const Channel& channel : channels)
        if (channel.name == name)
            return &channel;
    return nullptr;
}

const Channel* channel_by_code(std::int64_t code) {
    for (const Channel& channel : channels)
        if (channel.code == code)
            return &channel;
    return nullptr;
}

const Channel* played_channel_by_code(std::int64_t code) {
    if (const Channel* channel = channel_by_code(code))
        return channel;
    for (const Channel& channel : axis_translations)
        if (channel.code == code)
            return &channel;
    return nullptr;
}

ValueField value_field(std::int64_t code) {
    switch (code) {
    case 17:
    case 18:
    case 23:
    case 24:
    case 74:
        return {"value_string", value_kind::colour};
    case 60:
        return {"value_path", value_kind::path};
    case 61:
    case 100:
        return {"value_string", value_kind::text};
    case 6:
        return {"value_point", value_kind::point};
    default:
        return {"value", value_kind::number};
    }
}

std::optional<std::string_view> channel_unit(std::int64_t code, const json::Value& element,
                                             const json::Value* values) {
    using enum ElementType;
    std::optional<std::int64_t> type_code = integer_at(&element, "type");
    if (!type_code)
        return std::nullopt;
    // A type code outside the known ones still animates what every element
    // can; it matches none of the type conditions below.
    const auto type = static_cast<ElementType>(std::clamp<std::int64_t>(*type_code, -1, 1000));
    static constexpr std::array<std::int64_t, 9> scene_channels{4, 5, 18, 19, 20, 21, 94, 95, 96};
    if (type == Scene &&
        std::find(scene_channels.begin(), scene_channels.end(), code) == scene_channels.end())
        return std::nullopt;
    const json::Value* path = group_of(values, "path");
    const json::Value* border = group_of(values, "border");
    const json::Value* background = group_of(values, "background");
    const json::Value* text = group_of(values, "text");
    const json::Value* corner = group_of(values, "corner");
    const json::Value* clip = group_of(values, "clip");
    const json::Value* shadow = group_of(values, "shadow");
    const std::int64_t pin = integer_at(path, "coordinateType").value_or(0);
    const bool has_text =
        text != nullptr && text->is_object() && is_type(type, {Text, Div, Shape, Freeform});
    const bool shaped = is_type(type, {Shape, Freeform});
    const std::optional<std::string_view> none;

    switch (code) {
    case 0:
        return pin == 0 || pin == 3 ? selector_unit(path, "unitX") : none;
    case 1:
        return pin == 1 || pin == 2 ? selector_unit(path, "unitX") : none;
    case 2:
        return pin == 0 || pin == 1 ? selector_unit(path, "unitY") : none;
    case 3:
        return pin == 2 || pin == 3 ? selector_unit(path, "unitY") : none;
    case 4:
        return selector_unit(path, "unitW");
    case 5:
        return selector_unit(path, "unitH");
    case 6:
    case 15:
        return "";
    case 7:
    case 8:
    case 12:
    case 13:
    case 14:
    case 89:
        return "%";
    case 9:
    case 10:
    case 11:
    case 87:
    case 88:
        return "deg";
    case 16:
    case 17: {
        if (is_type(type, {Audio, Video, Symbol}))
            return none;
        std::optional<std::int64_t> style = integer_at(border, "style");
        if (!style || *style <= 0)
            return none;
        return code == 16 ? "px" : "color";
    }
    case 18:
        return member_is(background, "fillStyle", 1) ? std::optional<std::string_view>("color")
                                                     : none;
    case 19: {
        std::optional<std::int64_t> gradient = integer_at(background, "gradientType");
        return member_is(background, "fillStyle", 2) && (!gradient || *gradient == 0)
                   ? std::optional<std::string_view>("deg")
                   : none;
    }
    case 20:
    case 21:
        return member_is(background, "fillStyle", 2) && member_is(background, "gradientType", 1)
                   ? std::optional<std::string_view>("%")
                   : none;
    case 23:
    case 24:
        return has_text ? std::optional<std::string_view>("color") : none;
    case 25:
    case 26:
    case 27:
    case 29:
        return has_text ? std::optional<std::string_view>("px") : none;
    case 28:
        return has_text ? std::optional<std::string_view>("%") : none;
    case 61:
        return has_text ? std::optional<std::string_view>("") : none;
    case 30:
    case 31:
    case 32:
    case 33: {
        if (type != Image)
            return none;
        std::optional<std::int64_t> image_type = integer_at(&element, "imageType");
        if (image_type && *image_type != 0)
            return none;
        static constexpr std::array<std::string_view, 4> selectors{"bgImgXUnit", "bgImgYUnit",
                                                                   "bgImgWUnit", "bgImgHUnit"};
        return selector_unit(values, selectors[static_cast<std::size_t>(code - 30)]);
    }
    case 34:
        return is_type(type, {Audio, Video}) ? std::optional<std::string_view>("%") : none;
    case 35:
    case 36:
    case 37:
    case 38: {
        if (type != Div)
            return none;
        static constexpr std::array<std::string_view, 4> selectors{"unitTL", "unitTR", "unitBL",
                                                                   "unitBR"};
        return selector_unit(corner, selectors[static_cast<std::size_t>(code - 35)]);
    }
    case 60:
        return type == Freeform ? std::optional<std::string_view>("path") : none;
    case 63:
    case 64:
    case 65:
    case 66: {
        if (!member_is(clip, "s", 1))
            return none;
        static constexpr std::array<std::string_view, 4> selectors{"urt", "urr", "urb", "url"};
        return selector_unit(clip, selectors[static_cast<std::size_t>(code - 63)]);
    }
    case 67:
    case 68:
        return member_is(clip, "s", 3) ? selector_unit(clip, code == 67 ? "uov" : "uoc") : none;
    case 69:
        return member_is(clip, "s", 2) ? selector_unit(clip, "ucc") : none;
    case 71:
    case 72:
    case 73:
    case 74:
        if (!member_is(shadow, "st", 1))
            return none;
        return code == 72 ? "deg" : code == 74 ? "color" : "px";
    case 75:
    case 76:
    case 77:
    case 78:
    case 79:
    case 80:
    case 81:
    case 82:
        if (is_type(type, {Audio, Symbol, Scene}))
            return none;
        return code == 76 ? "deg" : code == 82 ? "px" : "%";
    case 83:
    case 86:
        return "px";
    case 94:
    case 95:
    case 96:
        if (type != Scene)
            return none;
        return code == 96 ? "px" : "%";
    case 100:
        return shaped && member_is(border, "style", 4) ? std::optional<std::string_view>("") : none;
    case 101:
        return shaped && member_is(border, "drawingMode", 2) ? std::optional<std::string_view>("px")
                                                             : none;
    case 102:
        return shaped && member_is(border, "drawingMode", 1) ? std::optional<std::string_view>("")
                                                             : none;
    default:
        return none;
    }
}

const json::Value* find_track(const json::Value* animation, std::int64_t code) {
    for (const json::Value& track : array_at_key(animation, "keyframes"))
        if (integer_at(&track, "type") == code)
            return &track;
    return nullptr;
}

json::Value* find_track(json::Value* animation, std::int64_t code) {
    return animation
               ? animation->reach(find_track(static_cast<const json::Value*>(animation), code))
               : nullptr;
}

Result<void> store_track(json::Value& animation, std::int64_t code, json::Value track) {
    json::Value* tracks = animation.find("keyframes");
    if (tracks == nullptr || !tracks->is_array())
        return fail("Malformed animation track");
    if (json::Value* old = find_track(&animation, code))
        *old = std::move(track);
    else
        tracks->as_array().push_back(std::move(track));
    return {};
}

std::optional<std::size_t> track_index(const json::Value& tracks, std::int64_t code) {
    if (!tracks.is_array())
        return std::nullopt;
    const json::Array& items = tracks.as_array();
    for (std::size_t i = 0; i < items.size(); ++i)
        if (integer_at(&items[i], "type") == code)
            return i;
    return std::nullopt;
}

std::optional<std::string_view> track_unit(const json::Value* track) {
    const json::Value* unit = member_at(track, "unit");
    if (unit == nullptr || !unit->is_string())
        return std::nullopt;
    return unit->as_string();
}

bool spans_two_key_times(const json::Value& track) {
    const json::Value* keys = track.find("keyValues");
    if (keys == nullptr || !keys->is_array() || keys->as_array().size() < 2)
        return false;
    static const json::Value none;
    const json::Value* first = keys->as_array().front().find("time");
    const json::Value* last = keys->as_array().back().find("time");
    return (first != nullptr ? *first : none) != (last != nullptr ? *last : none);
}

bool has_keyed_position_channel(const json::Value& tracks) {
    if (!tracks.is_array())
        return false;
    for (const json::Value& track : tracks.as_array()) {
        std::optional<std::int64_t> type = integer_at(&track, "type");
        if (type && *type < 4 && !array_at_key(&track, "keyValues").empty())
            return true;
    }
    return false;
}

} // namespace kesmo::project
