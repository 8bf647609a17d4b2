/*
 * Describes preset effects as JSON records, decides which of them fit an element, and builds a new
 * custom effect from an element's animation entry. The listing functions and find_preset_effect
 * share the same rule for effect ids, so an id taken from a listing can be looked up again with
 * the same EffectIds value. Saving copies either one preset or chosen property tracks, moves their
 * keys to start at time 0 and wraps them as an effect. No state is kept between calls.
 */
#include <algorithm>
#include <set>
#include <vector>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/effects/effect_listings.hpp>
#include <kesmo/project/effects/effect_options.hpp>
#include <kesmo/project/model/animation/animation_records.hpp>
#include <kesmo/project/model/animation/preset_lookups.hpp>
#include <kesmo/project/model/animation/text_effects.hpp>
#include <kesmo/project/model/animation/timeline_content_end.hpp>
#include <kesmo/project/model/scenes/behaviour_lookups.hpp>
#include <kesmo/project/records/easing.hpp>
#include <kesmo/project/records/saturating.hpp>

namespace kesmo::project {

namespace {

constexpr std::int64_t motion_path_channel = 6;
constexpr std::int64_t path_channel = 60;

// The custom id stands in for the label only in editor listings and only when the entry has one;
// find_preset_effect must keep matching the same choice.
json::Value effect_record(const PresetEffectEntry& entry, EffectIds ids) {
    const json::Value* effect = entry.effect;
    const bool custom_name = ids == EffectIds::Editor && entry.custom_id;
    return json::Object{
        {"auto_morph", member_or_null(effect, "autoMorph")},
        {"auto_orient", member_or_null(effect, "autoOrient")},
        {"built_in", !entry.is_custom()},
        {"category", entry.category},
        {"effect_id", custom_name ? *entry.custom_id : entry.label},
        {"name", member_or_null(effect, "name")},
        {"options", effect_options_view(member_or_null(effect, "opts"))},
        {"properties", effect_property_names(member_or_null(effect, "anims"))},
    };
}

// Both ends of the range count, so 23 and 29 match while 22 and 30 do not. tracks_apply_in_layouts
// refuses these channels on a freeform without text.
bool text_format_path_or_text(std::int64_t code) {
    return (code >= 23 && code <= 29) || code == 60 || code == 61;
}

bool has_channel(const json::Array& tracks, std::int64_t code) {
    return std::any_of(tracks.begin(), tracks.end(), [&](const json::Value& track) {
        return json::integer_at(track, "type") == code;
    });
}

// A saved effect's tracks with their keys moved back by `offset`.
Result<json::Array> rebased_tracks(json::Array tracks, std::int64_t offset,
                                   json::Array* effect_org) {
    // The array was taken by value, so the times are rewritten in this copy and the caller's entry
    // keeps its own.
    for (json::Value& track : tracks) {
        const std::int64_t code = KESMO_TRY(json::integer_at_key(track, "type"));
        json::Value* keys = track.find("keyValues");
        if (keys == nullptr || !keys->is_array())
            return fail("Invalid effect keyframes");
        // One timing row per track: the channel code, then the moved key times. A track of type 6
        // with keys at 500 and 800 and an offset of 500 gives [6, 0, 300].
        json::Array timing{json::Value::integer(code)};
        for (json::Value& key : keys->as_array()) {
            const std::int64_t time = KESMO_TRY(json::integer_at_key(key, "time"));
            std::int64_t moved = 0;
            // Times come from stored data, and signed overflow is undefined in C++, so the
            // subtraction is checked and the whole save fails if it does not fit.
            if (__builtin_sub_overflow(time, offset, &moved))
                return fail("Invalid effect keyframes");
            key.as_object().set("time", json::Value::integer(moved));
            timing.push_back(json::Value::integer(moved));
        }
        // Motion path points carry times of their own, which have to move by the same offset to
        // stay in step with the keys. Points with a negative time or none are left alone.
        if (json::Array* anchors = json::array_at(json::member_at(&track, "motionPath"), "points"))
            for (json::Value& anchor : *anchors)
                if (auto time = json::integer_at(anchor, "time"); time && *time >= 0) {
                    std::int64_t moved = 0;
                    if (__builtin_sub_overflow(*time, offset, &moved))
                        return fail("Invalid effect keyframes");
                    anchor.as_object().set("time", json::Value::integer(moved));
                }
        // A null effect_org means the caller already has timing rows, as when a preset brings its
        // own.
        if (effect_org != nullptr)
            effect_org->push_back(std::move(timing));
    }
    return tracks;
}

// The sort is stable, so rows with the same channel code keep their relative order.
json::Array sorted_by_channel(json::Array rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const json::Value& a, const json::Value& b) {
        auto code = [](const json::Value& row) -> std::optional<std::int64_t> {
            if (!row.is_array() || row.as_array().empty())
                return std::nullopt;
            return row.as_array().front().as_integer();
        };
        // Rows without a channel code come first.
        return code(a) < code(b);
    });
    return rows;
}

json::Value default_effect_options() {
    return json::Object{
        {"animObject", true},
        {"delayEasing", json::Value::integer(0)},
        {"textAnim", json::Value::integer(0)},
        {"textAnimDelay", json::Value::integer(5)},
        {"textDirection", json::Value::integer(-3)},
        {"textPosition", json::Value::integer(0)},
    };
}

// Lists what save_custom_effect can be asked for: a preset by its id, or channels by the property
// names given here.
json::Value custom_effect_sources(const json::Value& entry) {
    json::Array presets;
    for (const json::Value& preset : json::array_at_key(&entry, "preset_anims"))
        presets.push_back(json::Object{{"name", member_or_null(&preset, "effectName")},
                                       {"preset_id", member_or_null(&preset, "effectId")}});
    return json::Object{{"presets", std::move(presets)},
                        {"properties", effect_property_names(member_or_null(&entry, "keyframes"))}};
}

// Picks the source tracks, finds their earliest key, rebases them on it and assembles the effect.
// The entry is only read; everything that gets changed is a copy.
Result<json::Value> save_custom_effect(const json::Value& entry, const json::Value& request) {
    const std::string name = KESMO_TRY(json::string_at_key(request, "name"));
    const std::string category = KESMO_TRY(json::string_at_key(request, "category"));
    if (name.empty() || category.empty())
        return fail("The effect name and category are required");

    const json::Array& properties = json::array_at_key(&request, "properties");
    const std::optional<std::int64_t> preset_id = json::integer_at(request, "preset_id");
    // Exactly one of the two must be given. With neither, both sides are true, and with both, both
    // sides are false, so each case compares equal and fails.
    if (properties.empty() == !preset_id.has_value())
        return fail("Choose property channels or one preset");

    json::Array tracks;
    json::Value options;
    json::Array effect_org;
    const json::Value* source = &entry;
    if (preset_id) {
        const json::Value* preset =
            find_effect_id(member_or_null(&entry, "preset_anims"), *preset_id);
        if (preset == nullptr)
            return fail("The selected preset no longer exists");
        // A preset keeps its own options and timing rows, whereas tracks picked by property get
        // default options and rows built while rebasing.
        tracks = json::array_at_key(preset, "keyframes");
        options = member_or_null(preset, "effectOptions");
        effect_org = json::array_at_key(preset, "effectOrg");
        source = preset;
    } else {
        // Being a set, this counts a property named twice once, which the size comparison with the
        // found tracks relies on.
        std::set<std::int64_t> codes;
        for (const json::Value& property : properties) {
            const Channel* channel =
                property.is_string() ? channel_by_name(property.as_string()) : nullptr;
            if (channel == nullptr)
                return fail("Unknown keyframe property");
            codes.insert(channel->code);
        }
        for (const json::Value& track : json::array_at_key(&entry, "keyframes"))
            if (auto code = json::integer_at(track, "type"); code && codes.contains(*code))
                tracks.push_back(track);
        // Two requested channels with only one matching track fail here instead of saving part of
        // the selection.
        if (tracks.size() != codes.size())
            return fail("The selected property no longer has a track");
        options = default_effect_options();
    }

    // The minimum runs over the keys of all chosen tracks, so their timing relative to each other
    // survives. Keys at 700, 400 and 900 give 400 and end up at 300, 0 and 500.
    std::optional<std::int64_t> earliest;
    for (const json::Value& track : tracks)
        for (const json::Value& key : json::array_at_key(&track, "keyValues"))
            if (auto time = json::integer_at(key, "time"))
                earliest = std::min(earliest.value_or(*time), *time);
    if (!earliest)
        return fail("The selected effect contains no keyframes");

    tracks =
        KESMO_TRY(rebased_tracks(std::move(tracks), *earliest, preset_id ? nullptr : &effect_org));
    // The flags come from the same place as the tracks: the preset if one was chosen, otherwise
    // the entry itself.
    const json::Value* orient = source->find("auto_orient");
    const json::Value* morph = source->find("auto_morph");
    // Orientation is off unless a motion path track exists and the source says true. Morphing is
    // the reverse: on unless a path track exists and the source says false. Both must be worked
    // out before the tracks are moved into the effect below.
    const bool auto_orient =
        has_channel(tracks, motion_path_channel) && orient != nullptr && orient->is_true();
    const bool auto_morph = !(has_channel(tracks, path_channel) && morph != nullptr &&
                              morph->is_bool() && !morph->as_bool());
    json::Object effect{
        {"anims", std::move(tracks)},
        {"autoMorph", auto_morph},
        {"autoOrient", auto_orient},
        {"bitmap", ""},
        {"effectOrg", sorted_by_channel(std::move(effect_org))},
        {"name", name},
        {"opts", std::move(options)},
    };
    return json::Value(json::Object{{"category", category}, {"effect", std::move(effect)}});
}

} // namespace

// Tracks with a missing or unknown channel code are left out, so the result can be shorter than
// the track list. Anything but an array gives an empty list.
json::Value effect_property_names(const json::Value& tracks) {
    json::Array names;
    if (!tracks.is_array())
        return names;
    for (const json::Value& track : tracks.as_array())
        if (auto code = json::integer_at(track, "type"))
            if (const Channel* channel = channel_by_code(*code))
                names.push_back(channel->name);
    return names;
}

// Gives a name only if all the segments that carry an easing code agree on it; the first differing
// code ends the search with nothing.
std::optional<std::string> common_easing(const json::Value& tracks) {
    if (!tracks.is_array())
        return std::nullopt;
    std::optional<std::int64_t> shared;
    for (const json::Value& track : tracks.as_array()) {
        const std::size_t keys = json::array_at_key(&track, "keyValues").size();
        // Easing needs two keys to run between. The check also protects the unsigned keys - 1
        // below, which would wrap to a huge number for a track without keys.
        if (keys < 2)
            continue;
        const json::Array& segments = json::array_at_key(&track, "keyframeSegments");
        // Segments beyond the gaps between keys are ignored: three keys and five stored segments
        // compare only the first two.
        const std::size_t considered = std::min(keys - 1, segments.size());
        for (std::size_t i = 0; i < considered; ++i) {
            std::optional<std::int64_t> code = json::integer_at(segments[i], "easingCurve");
            // A segment without a code neither sets the shared easing nor breaks the agreement.
            if (!code)
                continue;
            if (!shared)
                shared = code;
            else if (*shared != *code)
                return std::nullopt;
        }
    }
    return shared ? easing_name(*shared) : std::nullopt;
}

json::Value effect_list_records(std::span<const PresetEffectEntry> entries, EffectIds ids) {
    json::Array records;
    records.reserve(entries.size());
    for (const PresetEffectEntry& entry : entries)
        records.push_back(effect_record(entry, ids));
    return json::Object{{"effects", std::move(records)}};
}

// Entries that fit no target are still listed, with applicable false. One fitting, unlocked target
// is enough to set it, so with no targets at all both flags stay false.
json::Value editor_effect_records(std::span<const PresetEffectEntry> entries,
                                  std::span<const json::Value* const> targets, LayoutPair layout) {
    json::Array records;
    records.reserve(entries.size());
    for (const PresetEffectEntry& entry : entries) {
        const json::Value& tracks = member_or_null(entry.effect, "anims");
        bool applicable = false;
        bool supports_text = false;
        for (const json::Value* target : targets) {
            const json::Value* locked = target->find("isLocked");
            if (locked != nullptr && locked->is_true())
                continue;
            const json::Value& values = element_layout_values(*target, layout);
            if (!tracks_apply(*target, values, tracks))
                continue;
            applicable = true;
            // Reached only for targets the tracks apply to, so supports_text is never true without
            // applicable.
            supports_text = supports_text || supports_text_effects(*target, values, tracks);
        }
        json::Value record = effect_record(entry, EffectIds::Editor);
        json::Object& fields = record.as_object();
        // The duration runs from the first key time to the last, so keys from 200 to 1700 give
        // 1500, and tracks without a time range give 0.
        auto span = key_time_range(tracks).value_or(std::pair<std::int64_t, std::int64_t>{0, 0});
        const std::int64_t duration = saturating::sub(span.second, span.first);
        fields.set("applicable", applicable);
        fields.set("duration_ms", json::Value::integer(duration));
        fields.set("supports_text", supports_text);
        if (std::optional<std::string> easing = common_easing(tracks))
            fields.set("easing", *easing);
        records.push_back(std::move(record));
    }
    return json::Object{{"effects", std::move(records)}};
}

json::Value skipped_target_record(std::int64_t element_id, std::string_view layer) {
    return json::Object{{"element_id", json::Value::integer(element_id)}, {"layer", layer}};
}

// Tries the custom id first for editor ids, then built-in labels, then labels in general. The
// returned pointer refers into the caller's entries and is valid only as long as they are.
Result<const PresetEffectEntry*> find_preset_effect(std::span<const PresetEffectEntry> entries,
                                                    std::string_view id, EffectIds ids) {
    if (ids == EffectIds::Editor)
        for (const PresetEffectEntry& entry : entries)
            if (entry.custom_id == id)
                return &entry;
    // A built-in entry wins over a custom one with the same label, wherever the two stand in the
    // list.
    for (const PresetEffectEntry& entry : entries)
        if (!entry.is_custom() && entry.label == id)
            return &entry;
    auto first = std::find_if(entries.begin(), entries.end(),
                              [&](const PresetEffectEntry& entry) { return entry.label == id; });
    if (first == entries.end())
        return fail("Unknown preset effect");
    // Built-in matches have already returned, so these are custom entries; two with the same label
    // cannot be told apart and the lookup fails instead of taking the first.
    if (std::any_of(std::next(first), entries.end(),
                    [&](const PresetEffectEntry& entry) { return entry.label == id; }))
        return fail("Several custom effects share this effect ID");
    return &*first;
}

// One unsuitable track rejects the whole set, and an empty or missing set does not count as
// applying.
bool tracks_apply_in_layouts(const json::Value& element, const json::Value& values_a,
                             const json::Value& values_b, const json::Value& tracks) {
    if (!tracks.is_array() || tracks.as_array().empty())
        return false;
    const bool plain_freeform = is_textless_freeform(element, values_b);
    for (const json::Value& track : tracks.as_array()) {
        std::optional<std::int64_t> code = json::integer_at(track, "type");
        if (!code)
            return false;
        std::optional<std::string_view> unit_b = channel_unit(*code, element, &values_b);
        // The channel needs a unit in both layouts, and the same one. A unit missing for values_a
        // also compares unequal here, since values_b is known to have one.
        if (!unit_b || channel_unit(*code, element, &values_a) != unit_b)
            return false;
        if (plain_freeform && text_format_path_or_text(*code))
            return false;
    }
    return true;
}

// Passing the same values twice makes the units agree by themselves, leaving the checks that each
// channel has a unit and suits the element.
bool tracks_apply(const json::Value& element, const json::Value& values,
                  const json::Value& tracks) {
    return tracks_apply_in_layouts(element, values, values, tracks);
}

// As a plain negation, this is also true for an effect without tracks.
bool tracks_differ_in_layouts(const json::Value& element, const json::Value& values_a,
                              const json::Value& values_b, const json::Value& effect) {
    return !tracks_apply_in_layouts(element, values_a, values_b, member_or_null(&effect, "anims"));
}

Result<json::Value> custom_effect_source_operation(const json::Value& animation_entry,
                                                   std::string_view operation,
                                                   const json::Value& request) {
    // Any other operation name is handled as a save.
    if (operation == "list_custom_effect_sources")
        return custom_effect_sources(animation_entry);
    return save_custom_effect(animation_entry, request);
}

} // namespace kesmo::project
