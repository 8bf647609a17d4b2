/*
 * Finds the animation entry of an element within a timeline's layout entries and creates the
 * layout and the entry on demand. element_id_value builds the id in the form the entries store,
 * and owned_by compares it for both the lookup and the creating path. Small helpers for easing
 * choices and keyframe numbers complete the set.
 */
#include <cmath>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/properties/element_record.hpp>
#include <kesmo/project/timelines/animation_tracks.hpp>

namespace kesmo::project {

namespace {

// An entry without "element_id" belongs to the null id, which is what element_id_value gives for
// an element that has no id.
bool owned_by(const json::Value& entry, const json::Value& element_id) {
    const json::Value* owner = entry.find("element_id");
    return owner != nullptr ? *owner == element_id : element_id.is_null();
}

} // namespace

// Ids of the Across layer are wrapped in an array, so element 7 becomes [7] there and stays 7
// elsewhere. The two forms never compare equal, which keeps the layers apart in one list.
json::Value element_id_value(const json::Value& element, ElementLayer layer) {
    const json::Value* id = element.find("id");
    json::Value value = id != nullptr ? *id : json::Value();
    if (layer == ElementLayer::Across)
        return json::Array{std::move(value)};
    return value;
}

bool is_scene_record(const json::Value& element) {
    return element_type_of(element) == ElementType::Scene;
}

// A scene has one record under its own member, so element_id is ignored for it. For elements the
// first owned entry wins.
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

// The cast removes just the const added for the shared lookup; the caller already holds the layout
// entry as mutable.
json::Value* element_animation_entry(json::Value& layout_entry, bool scene_record,
                                     const json::Value& element_id) {
    return const_cast<json::Value*>(element_animation_entry(
        static_cast<const json::Value&>(layout_entry), scene_record, element_id));
}

// Without a stored choice for this scene and timeline the result is 0.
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

// JSON has no form for infinity or NaN, so such a value is refused before it reaches a document.
Result<json::Value> keyframe_number(double value) {
    if (!std::isfinite(value))
        return fail("Keyframe value out of range");
    return json::Value::from_double(value);
}

// The first name present wins, so the minus side is preferred to the plain "value". The pointer
// leads into the key.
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
    // A missing or null list becomes an empty array. Any other type is an error, so existing data
    // is not overwritten.
    json::Value& layouts = timeline.as_object()["respAnims"];
    if (layouts.is_null())
        layouts = json::Array{};
    if (!layouts.is_array())
        return fail("Malformed animation layouts");
    for (json::Value& entry : layouts.as_array())
        if (integer_at(entry, "hLayoutId") == horizontal &&
            integer_at(entry, "vLayoutId") == vertical)
            return &entry;
    layouts.as_array().push_back(json::Object{
        {"animations", json::Array{}},
        {"hLayoutId", json::Value::integer(horizontal)},
        {"vLayoutId", json::Value::integer(vertical)},
    });
    return &layouts.as_array().back();
}

// Returns the element's entry and adds it, and the layout if needed, when absent. Because a lookup
// can change the document, read-only callers need element_animation_entry instead.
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
    // The "playback" member exists in new entries just for this mode; an entry found above is
    // returned as it is.
    if (playback == MediaPlayback::With)
        entry.set("playback", json::Array{});
    animations->as_array().push_back(std::move(entry));
    return &animations->as_array().back();
}

} // namespace kesmo::project
