/*
 * Builds the entry that describes one stored scene, with its properties, timeline summary and pane
 * tree. Both public builders share scene_entry for everything but the panes, then collect those
 * along with the element names. They differ in their input: one summarizes the timelines and reads
 * the children from the text, the other takes both ready-made. Property values come from the
 * layout entry matching the current layout, with defaults where a value is missing.
 */
#include "document/scene_entry.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <string_view>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/records/fill.hpp>
#include <kesmo/project/records/overrides.hpp>

namespace kesmo::project {

namespace {

// The override names the scene settings report, in the order reported.
constexpr std::array<std::string_view, 8> scene_override_names{
    "width",         "height",        "overflow",      "class_name",
    "perspective_x", "perspective_y", "perspective_z", "background.fill"};

// Passes null through, so lookups can be chained from layout_values without a check at each step.
const json::Value* member_of(const json::Value* object, std::string_view key) {
    return object ? object->find(key) : nullptr;
}

// The fallback covers both a missing member and a value that does not convert to a number.
double number_or(const json::Value* value, double fallback) {
    auto number = value ? value->as_double() : std::nullopt;
    return number.value_or(fallback);
}

json::Value copy_or_null(const json::Value* value) {
    return value ? *value : json::Value();
}

// A stored size in pixels, or a percent size stored as a fraction.
json::Value box_size(const json::Value* path, std::string_view key, std::string_view unit_key) {
    // With unit 1 a stored 0.5 is reported as 50; with another unit, or none, it stays 0.5. A
    // missing size counts as 0.
    double size = number_or(member_of(path, key), 0);
    const json::Value* unit = member_of(path, unit_key);
    if (unit && unit->as_integer() == 1)
        size *= 100;
    return json::Value::from_double(size);
}

// The values of the layout entry for the current layout, or of the first
// entry when none matches.
const json::Value* layout_values(const json::Value& resp_props, LayoutPair current) {
    // resp_props must already be an array, as its type is not tested here.
    const json::Array& entries = resp_props.as_array();
    if (entries.empty())
        return nullptr;
    // The first entry is the fallback, and among several matching entries the earliest is used. If
    // the chosen entry has no values, the result is null and no other entry is tried.
    const json::Value* chosen = &entries.front();
    for (const json::Value& entry : entries) {
        if (layout_ids(entry) == current) {
            chosen = &entry;
            break;
        }
    }
    return chosen->find("values");
}

json::Value scene_properties(const StoredScene& scene, LayoutPair current, bool responsive_mode) {
    const json::Value* values = layout_values(scene.resp_props, current);
    const json::Value* path = member_of(values, "path");
    const json::Value* background = member_of(values, "background");
    const json::Value* overflow = member_of(values, "overflow");

    json::Array overrides;
    // In responsive mode an override counts only for the given layout, otherwise for any of them.
    OverrideScope scope = responsive_mode ? OverrideScope::GivenLayout : OverrideScope::AnyLayout;
    for (std::string_view name : scene_override_names)
        if (property_overridden_in_layout(scene.resp_props, scope, current, name))
            overrides.emplace_back(name);

    json::Object properties;
    properties.set("aspect_ratio_locked", scene.is_aspect_ratio_locked);
    properties.set("auto_advance", scene.auto_advance);
    // read_fill is reached only with an object; anything else is reported as null.
    properties.set("background",
                   background && background->is_object() ? read_fill(*background) : json::Value());
    properties.set("class_name", copy_or_null(member_of(values, "className")));
    properties.set("direction", json::Value::integer(scene.ts_direction));
    properties.set("easing", json::Value::integer(scene.ts_easing));
    properties.set("height", box_size(path, "h", "unitH"));
    properties.set("overflow",
                   json::Value::integer(overflow ? overflow->as_integer().value_or(0) : 0));
    properties.set("overrides", std::move(overrides));
    // The X and Y origins are stored as fractions and reported as percentages, so the default 0.5
    // becomes 50. Z is passed on unscaled, with 1200 as its default.
    properties.set(
        "perspective_x",
        json::Value::from_double(number_or(member_of(values, "perspectiveOrgX"), 0.5) * 100));
    properties.set(
        "perspective_y",
        json::Value::from_double(number_or(member_of(values, "perspectiveOrgY"), 0.5) * 100));
    properties.set("perspective_z",
                   json::Value::from_double(number_or(member_of(values, "perspectiveOrgZ"), 1200)));
    properties.set("transition", json::Value::integer(scene.ts_type));
    properties.set("transition_ms", json::Value::integer(scene.ts_duration));
    properties.set("unit_h", copy_or_null(member_of(path, "unitH")));
    properties.set("unit_w", copy_or_null(member_of(path, "unitW")));
    properties.set("width", box_size(path, "w", "unitW"));
    return json::Value(std::move(properties));
}

} // namespace

namespace {

// The entry without its pane tree.
Result<SceneEntry> scene_entry(std::string_view text, const StoredScene& scene,
                               LayoutPair current_layout, bool responsive_mode,
                               const detail::TimelineSummary& timelines) {
    SceneEntry entry;
    // The scene holds its name as a place in text, so text must be the one the scene was read
    // from. Decoding the name is the step here that can fail, and its error ends the whole build.
    json::Cursor name(text, scene.name);
    entry.name = KESMO_TRY(name.read_string());
    entry.properties = scene_properties(scene, current_layout, responsive_mode);
    entry.id = scene.id;
    entry.current_timeline = timelines.current_timeline;
    entry.duration = timelines.duration;
    entry.expanded_timeline = scene.expanded_timeline;
    entry.expanded_elementpane = scene.expanded_elementpane;
    entry.has_events = has_array_entries(text, scene.events);
    return entry;
}

} // namespace

Result<SceneEntry> build_scene_entry(std::string_view text, const StoredScene& scene,
                                     LayoutPair current_layout, bool responsive_mode) {
    detail::TimelineSummary timelines = detail::summarize_timelines(
        text, scene.timelines, scene.id, detail::IndexOpacity::No, json::TextCheck::Needed);
    SceneEntry entry =
        KESMO_TRY(scene_entry(text, scene, current_layout, responsive_mode, timelines));
    // collect_pane_entries fills the names as it walks the children, so the map can be moved into
    // the entry only after that call.
    ElementNameMap names;
    entry.pane_entries = collect_pane_entries(text, scene.children, names);
    entry.element_name_map = std::move(names);
    return entry;
}

namespace detail {

// For callers that already hold the summary and the element nodes, so neither is read from the
// text again. The nodes are taken by non-const reference; do not count on them being unchanged
// afterwards.
Result<SceneEntry> build_scene_entry(std::string_view text, const StoredScene& scene,
                                     LayoutPair current_layout, bool responsive_mode,
                                     const TimelineSummary& timelines,
                                     std::vector<ElementNode>& elements) {
    SceneEntry entry =
        KESMO_TRY(scene_entry(text, scene, current_layout, responsive_mode, timelines));
    ElementNameMap names;
    entry.pane_entries = collect_pane_entries(text, elements, names);
    entry.element_name_map = std::move(names);
    return entry;
}

} // namespace detail

} // namespace kesmo::project
