/*
 * Finds things in stored animation records: the values or animation entry of a layout, an
 * element's entry inside it, and a preset by `effectId` or `effectName`. The lookups return
 * pointers or references into the document they are given, so that document must outlive them.
 * Presets that are not an array count as holding no effects. The const and mutable forms share one
 * search, so both find the same record.
 */
#include <algorithm>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/model/animation/animation_records.hpp>
#include <kesmo/project/model/animation/preset_lookups.hpp>

namespace kesmo::project {

namespace {

template <class V>
V* first_with_effect_id(V& presets, std::int64_t id) {
    if (!presets.is_array())
        return nullptr;
    for (auto& preset : presets.as_array())
        if (json::integer_at(preset, "effectId") == id)
            return &preset;
    return nullptr;
}

// `highest` starts from the first id met, not from 0, so ids -5 and -2 give -2.
void widen_with_presets(const json::Value* entry, std::optional<std::int64_t>& highest) {
    for (const json::Value& preset : json::array_at_key(entry, "preset_anims"))
        if (auto id = json::integer_at(preset, "effectId"))
            highest = std::max(highest.value_or(*id), *id);
}

} // namespace

// Without an entry for the layout this returns the element itself, not a `values` member. An entry
// that lacks `values` gives the shared null instead, so the two cases stay distinct.
const json::Value& element_layout_values(const json::Value& element, LayoutPair layout) {
    static const json::Value null_values;
    const json::Value* entry = layout_entry(element.find("respProps"), layout);
    if (entry == nullptr)
        return element;
    const json::Value* values = entry->find("values");
    return values != nullptr ? *values : null_values;
}

const json::Value* find_layout_anims(const json::Value* resp_anims, LayoutPair layout) {
    return layout_entry(resp_anims, layout);
}

// `reach` is called through `resp_anims`, so a null pointer has to be caught first.
json::Value* find_layout_anims(json::Value* resp_anims, LayoutPair layout) {
    return resp_anims ? resp_anims->reach(layout_entry(resp_anims, layout)) : nullptr;
}

const json::Value* target_animation_entry(const json::Value& layout_entry, std::string_view layer,
                                          const json::Value& element_id) {
    return element_animation_entry(layout_entry, layer == "scene", element_id);
}

json::Value* target_animation_entry(json::Value& layout_entry, std::string_view layer,
                                    const json::Value& element_id) {
    return element_animation_entry(layout_entry, layer == "scene", element_id);
}

// The result stays empty when no preset has an integer id, which a caller can tell apart from a
// highest id of 0.
std::optional<std::int64_t> highest_effect_id(const json::Value& resp_anims) {
    std::optional<std::int64_t> highest;
    if (!resp_anims.is_array())
        return highest;
    for (const json::Value& layout : resp_anims.as_array()) {
        for (const json::Value& animation : json::array_at_key(&layout, "animations"))
            widen_with_presets(&animation, highest);
        widen_with_presets(layout.find("scene_animation"), highest);
    }
    return highest;
}

bool has_effect_id(const json::Value& presets, std::int64_t id) {
    return find_effect_id(presets, id) != nullptr;
}

const json::Value* find_effect_id(const json::Value& presets, std::int64_t id) {
    return first_with_effect_id(presets, id);
}

json::Value* find_effect_id(json::Value& presets, std::int64_t id) {
    return first_with_effect_id(presets, id);
}

bool has_effect_name(const json::Value& presets, std::string_view name) {
    if (!presets.is_array())
        return false;
    return std::any_of(
        presets.as_array().begin(), presets.as_array().end(), [&](const json::Value& preset) {
            const json::Value* stored = preset.find("effectName");
            return stored != nullptr && stored->is_string() && stored->as_string() == name;
        });
}

// A name that `changes` lacks is left out of the result, not set to null. When `changes` is not an
// object the result is an empty object.
json::Value pick_changes(const json::Value& changes,
                         std::initializer_list<std::string_view> names) {
    json::Object picked;
    for (std::string_view name : names)
        if (const json::Value* member = changes.is_object() ? changes.find(name) : nullptr)
            picked.set(name, *member);
    return picked;
}

} // namespace kesmo::project
