/*
 * Fills in the display settings of timeline records, finds those records inside a document, and
 * builds new ones. new_timeline is the shared completion step: it edits a record in place and
 * init_timeline_display runs its fresh record through it. The walk goes from document to layer to
 * record to timeline, passes over a level that is missing or not an array, and hands each timeline
 * to the callback by mutable reference. set_pixel_per_second uses that walk to reset the zoom.
 */
#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include <kesmo/project/document/timeline_display.hpp>

namespace kesmo::project {

namespace {

// The accepted values of grid_size. Any other stored number falls back to 1, so 15 stays 15 and 5
// becomes 1.
constexpr std::array<std::int64_t, 7> grid_sizes{1, 2, 4, 10, 15, 24, 30};
constexpr double min_pixel_per_second = 0.01;
constexpr double max_pixel_per_second = 21474836.47;
constexpr double default_pixel_per_second = 50;

struct DisplayFlag {
    std::string_view key;
    bool fallback;
};

constexpr std::array<DisplayFlag, 7> display_flags{{
    {"show_snapping", true},
    {"show_grid", false},
    {"snap_to_grid", true},
    {"snap_to_playhead", true},
    {"snap_to_keyframes", true},
    {"only_show_anim_element", false},
    {"show_effect_name", true},
}};

// Writes a member only when its stored value differs, so completing an
// already complete record changes no byte of it.
void write_if_different(json::Object& timeline, std::string_view key, json::Value value) {
    const json::Value* stored = timeline.find(key);
    // A missing member and a member with another value both lead to the write.
    if (!stored || !(*stored == value))
        timeline.set(key, std::move(value));
}

} // namespace

void new_timeline(json::Value& timeline) {
    if (!timeline.is_object())
        return;
    json::Object& record = timeline.as_object();

    std::int64_t grid_size = 1;
    if (const json::Value* stored = record.find("grid_size")) {
        auto size = stored->as_integer();
        if (size && std::find(grid_sizes.begin(), grid_sizes.end(), *size) != grid_sizes.end())
            grid_size = *size;
    }
    write_if_different(record, "grid_size", json::Value::integer(grid_size));

    // A stored zoom within range keeps its text, whatever form it was written in.
    const json::Value* zoom = record.find("pixel_per_second");
    auto stored_zoom = zoom ? zoom->as_double() : std::nullopt;
    // The negated comparisons also reject a NaN, which would pass a plain test for being below the
    // minimum or above the maximum.
    if (!stored_zoom || !(*stored_zoom >= min_pixel_per_second) ||
        !(*stored_zoom <= max_pixel_per_second))
        record.set("pixel_per_second", json::Value::from_double(default_pixel_per_second));

    for (const DisplayFlag& flag : display_flags) {
        const json::Value* stored = record.find(flag.key);
        // A stored false is a valid choice and stays; only a missing member or one of another kind
        // gets the fallback.
        if (!stored || !stored->is_bool())
            record.set(flag.key, flag.fallback);
    }

    // Unlike the flags above, these two are judged by presence alone, so a stored value of any
    // kind is kept.
    if (!record.contains("loop_timeline"))
        record.set("loop_timeline", false);
    if (!record.contains("next_preset_id"))
        record.set("next_preset_id", json::Value::integer(2000));
}

void visit_document_timelines(json::Value& document,
                              const std::function<void(json::Value& timeline)>& visit) {
    for (std::string_view layer : {"scenes", "acrossScenes"}) {
        json::Value* records = document.find(layer);
        if (!records || !records->is_array())
            continue;
        for (json::Value& record : records->as_array())
            visit_record_timelines(record, visit);
    }
}

void visit_record_timelines(json::Value& record,
                            const std::function<void(json::Value& timeline)>& visit) {
    json::Value* timelines = record.at_pointer("/timelines/timelines");
    if (!timelines || !timelines->is_array())
        return;
    for (json::Value& timeline : timelines->as_array())
        visit(timeline);
}

// Overwrites the zoom even where it is within range, unlike new_timeline, which keeps such a
// value.
void set_pixel_per_second(json::Value& document) {
    visit_document_timelines(document, [](json::Value& timeline) {
        if (timeline.is_object())
            timeline.as_object().set("pixel_per_second",
                                     json::Value::from_double(default_pixel_per_second));
    });
}

json::Value init_timeline_display(std::int64_t id, std::string_view name) {
    const json::Value zero = json::Value::integer(0);
    json::Value timeline = json::Object{
        {"auto_keyframe_time", zero},
        {"current_time", zero},
        {"duration", zero},
        {"events", json::Array{}},
        {"explicit_duration", zero},
        {"id", json::Value::integer(id)},
        {"map_label_to_ts", json::Array{}},
        {"name", name},
        {"respAnims", json::Array{}},
        {"triggers", json::Array{}},
    };
    // Adds the grid size, zoom, flags and remaining defaults, none of which the literal above
    // holds.
    new_timeline(timeline);
    return timeline;
}

} // namespace kesmo::project
