#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/document/project_layout.hpp>
#include <kesmo/project/model/animation/sampling.hpp>
#include <kesmo/project/model/elements/box_geometry.hpp>
#include <kesmo/project/model/elements/property_writing.hpp>
#include <kesmo/project/model/scenes/background_image.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/properties/property_changes_at_time.hpp>
#include <kesmo/project/records/breakpoints.hpp>
#include <kesmo/project/records/catalogue.hpp>
#include <kesmo/project/records/layout_write.hpp>
#include <kesmo/project/scenes/scene_edits.hpp>
#include <kesmo/project/scenes/scene_names.hpp>
#include <kesmo/project/scenes/scene_properties.hpp>

namespace kesmo::project {

namespace {

constexpr std::uint64_t latest_playhead = 4294967295;

// Transition settings: change member, document member, highest value.
struct TransitionSetting {
    std::string_view name;
    std::string_view member;
    std::int64_t highest;
};
constexpr TransitionSetting transition_settings[] = {
    {"transition", "tsType", 2},
    {"direction", "tsDirection", 3},
    {"easing", "tsEasing", 40},
    {"transition_ms", "tsDuration", 2147483647},
};

// Perspective origin: change member, values member, slot, divisor, range.
struct PerspectiveSetting {
    std::string_view name;
    std::string_view member;
    int slot;
    double divisor;
    double lowest;
};
constexpr PerspectiveSetting perspective_settings[] = {
    {"perspective_x", keys::values::perspective_org_x, channel::perspective_x, 100, -10000},
    {"perspective_y", keys::values::perspective_org_y, channel::perspective_y, 100, -10000},
    {"perspective_z", keys::values::perspective_org_z, channel::perspective_z, 1, 1},
};

// Members written into the scene's layout values by the property writer.
constexpr std::string_view layout_members[] = {"background", "class_name", "height",
                                               "overflow",   "units",      "width"};

bool is_layout_member(std::string_view name) {
    return std::find(std::begin(layout_members), std::end(layout_members), name) !=
           std::end(layout_members);
}

// The members that sample or key at the scene's playhead.
bool needs_clock(std::string_view name) {
    return name == "units" || name == "width" || name == "height" || name == "background" ||
           name.starts_with("perspective_");
}

// The playhead of one scene.
struct SceneClock {
    json::Value timeline; // a copy: the edit may move the stored one
    std::int64_t timeline_id = 0;
    std::uint32_t time = 0;
};

Result<SceneClock> read_scene_clock(const json::Value& arguments, const json::Value& scene,
                                    const SceneEntry& entry) {
    const json::Value* clock =
        json::member_at(json::member_at(&arguments, "scene_clocks"), std::to_string(entry.id));
    const std::int64_t timeline_id =
        json::integer_at(clock, "timeline_id").value_or(entry.current_timeline);
    const json::Value* timelines = scene.at_pointer("/timelines/timelines");
    if (!timelines || !timelines->is_array())
        return fail("Missing timelines");
    const json::Array& list = timelines->as_array();
    auto timeline = std::find_if(list.begin(), list.end(), [&](const json::Value& t) {
        return json::integer_at(&t, "id") == timeline_id;
    });
    if (timeline == list.end())
        return fail("Unknown scene timeline");
    auto unsigned_time = [](const json::Value* holder,
                            std::string_view key) -> std::optional<std::uint64_t> {
        const json::Value* time = json::member_at(holder, key);
        if (!time || !time->is_number())
            return std::nullopt;
        return json::unsigned_value(time->number_text());
    };
    std::uint64_t time = unsigned_time(clock, "time_ms")
                             .value_or(unsigned_time(&*timeline, "current_time").value_or(0));
    if (time > latest_playhead)
        return fail("Invalid scene playhead");
    return SceneClock{*timeline, timeline_id, static_cast<std::uint32_t>(time)};
}

// The scene as the property services see it: {id, type 8, respProps}.
json::Value scene_as_element(const json::Value& scene) {
    const json::Value* entries = scene.find("respProps");
    const json::Value* id = scene.find("id");
    return json::Object{
        {"id", id ? *id : json::Value()},
        {"respProps", entries ? *entries : json::Value()},
        {"type", json::Value::integer(static_cast<std::int64_t>(ElementType::Scene))}};
}

// The layout values of a scene record, written as those of an element of
// the Scene kind. Records of older and hand-written documents leave the
// type out; they are read as scenes and keep leaving it out.
Result<void> write_scene_layout(json::Value& scene, const json::Value& changes, LayoutPair layout,
                                const ContainerSizes& sizes, const Playhead* playhead) {
    const bool untyped = scene.find("type") == nullptr;
    if (untyped)
        scene.as_object().set("type",
                              json::Value::integer(static_cast<std::int64_t>(ElementType::Scene)));
    Result<void> written = create_element_properties(scene, changes, {}, layout, sizes, playhead);
    if (untyped)
        scene.as_object().erase("type");
    return written;
}

// The scene's entry for the layout, else its first; nullptr without entries.
const json::Value* scene_layout_entry(const json::Value& scene, LayoutPair layout) {
    const json::Value* entries = scene.find("respProps");
    if (const json::Value* entry = layout_entry(entries, layout))
        return entry;
    const json::Array* list = json::array_at(&scene, "respProps");
    return list && !list->empty() ? &list->front() : nullptr;
}

Result<void> apply_scene_change(json::Value& scene, const ProjectState& project, LayoutPair layout,
                                std::string_view name, const json::Value& value,
                                json::Object& layout_changes) {
    json::Object& record = scene.as_object();
    if (name == "name") {
        const std::string text = value.is_string() ? normalize_scene_name(value.as_string()) : "";
        if (text.empty())
            return fail("Enter a scene name");
        const json::Value* present = scene.find("name");
        const bool same = present && present->is_string() && present->as_string() == text;
        if (!same && find_scene_by_name(project, integer_id(scene).value_or(0), NamedLayer::Scene,
                                        NamedThing::Layer, 0, text))
            return fail("The scene name already exists.\nPlease enter another name.");
        record.set("name", text);
        return {};
    }
    for (const TransitionSetting& setting : transition_settings)
        if (name == setting.name) {
            const std::optional<std::int64_t> number = value.as_integer();
            if (!number || *number < 0 || *number > setting.highest)
                return fail("Invalid scene transition setting");
            record.set(setting.member, json::Value::integer(*number));
            return {};
        }
    if (name == "auto_advance" || name == "aspect_ratio_locked") {
        if (!value.is_bool())
            return fail("Expected a boolean");
        record.set(name == "auto_advance" ? "autoAdvance" : "isAspectRatioLocked", value);
        return {};
    }
    for (const PerspectiveSetting& setting : perspective_settings)
        if (name == setting.name) {
            const std::optional<double> number = value.as_double();
            if (!number || !std::isfinite(*number) || *number < setting.lowest || *number > 10000)
                return fail("Invalid perspective origin");
            return current_element_layout(
                scene, layout, setting.slot, [&](json::Value& values, LayoutPair) {
                    return write_ratio_value(setting.member, value, setting.divisor, values);
                });
        }
    if (is_layout_member(name)) {
        layout_changes.set(name, value);
        return {};
    }
    return fail("Unknown scene property");
}

// A size given for one side of a scene whose aspect ratio is locked also
// sets the other side, in that side's unit.
void couple_locked_sides(const json::Value& scene, LayoutPair layout,
                         const std::optional<SceneClock>& clock, json::Object& layout_changes,
                         json::Object& clock_changes) {
    const json::Value* entry = scene_layout_entry(scene, layout);
    const json::Value* stored = entry ? entry->find("values") : nullptr;
    if (!stored)
        return;
    json::Value sampled;
    if (clock)
        sampled = sample_properties(clock->timeline, layout, ElementLayer::Main, scene, *stored,
                                    clock->time)
                      .values;
    const json::Value* path = (clock ? sampled : *stored).find("path");
    struct Side {
        std::string_view name, key, unit;
    };
    const Side width{"width", "w", "unitW"}, height{"height", "h", "unitH"};
    for (auto [first, second] : {std::pair{width, height}, std::pair{height, width}}) {
        const json::Value* given = layout_changes.find(first.name);
        if (!given || !given->is_number() || layout_changes.contains(second.name))
            continue;
        const double stored_first = json::number_at(path, first.key).value_or(0);
        if (stored_first == 0)
            continue;
        const bool first_percent = json::integer_at(path, first.unit) == unit_code::percent;
        const bool second_percent = json::integer_at(path, second.unit) == unit_code::percent;
        const double wanted = *given->as_double() / (first_percent ? 100 : 1);
        const double result = json::number_at(path, second.key).value_or(0) * wanted / stored_first;
        // Pixels are whole (half away from zero); what is no finite number is
        // left to the property writer to refuse.
        const double rounded = std::round(result);
        const json::Value side = second_percent ? json::Value::from_double(result * 100)
                                 : std::abs(rounded) < 9e15
                                     ? json::Value::integer(static_cast<std::int64_t>(rounded))
                                     : json::Value::from_double(rounded);
        layout_changes.set(second.name, side);
        clock_changes.set(second.name, side);
    }
}

// Whether a dimension of `changes` also sizes the document: every selected
// scene shows it in pixels (not percent) in the current layout.
bool sizes_document(const json::Array& scenes, const std::set<std::int64_t>& selected,
                    LayoutPair layout, std::string_view unit) {
    for (const json::Value& scene : scenes) {
        if (!selected.contains(integer_id(scene).value_or(-1)))
            continue;
        const json::Value* entry = scene_layout_entry(scene, layout);
        if (!entry ||
            json::integer_at(entry->at_pointer("/values/path"), unit) == unit_code::percent)
            return false;
    }
    return true;
}

} // namespace

Result<void> write_ratio_value(std::string_view key, const json::Value& value, double divisor,
                               json::Value& values) {
    if (!values.is_object())
        return fail("Expected a property object");
    json::Value stored =
        divisor == 1 ? value : json::Value::from_double(*value.as_double() / divisor);
    set_if_changed(values.as_object()[key], std::move(stored));
    return {};
}

Result<json::Value> update_scene_properties(json::Value& document, const ProjectState& project,
                                            const json::Value& arguments) {
    // 1, 2.
    const std::vector<std::int64_t> scene_ids =
        KESMO_TRY(read_id_list(json::member_at(&arguments, "scene_ids")));
    const std::set<std::int64_t> selected(scene_ids.begin(), scene_ids.end());
    if (scene_ids.empty() || selected.size() != scene_ids.size())
        return fail("Choose distinct scenes");
    const json::Value* changes = arguments.find("changes");
    if (!changes || !changes->is_object())
        return fail("Missing scene changes");
    if (changes->find("name") && scene_ids.size() > 1)
        return fail("Choose one scene to rename");

    // 3, 4, 5.
    KESMO_TRY(background_image_resource(document, *changes));
    const json::Value* track = arguments.find("track_value");
    const bool track_value = track && track->is_true();
    auto flag = [&](std::string_view key) {
        const json::Value* member = document.find(key);
        return member && member->is_true();
    };
    const bool auto_keyframe_mode = flag("autoKeyframeMode");
    const bool auto_keyframe_range = flag("autoKeyframeRange");
    json::Array* scenes = json::array_at(&document, "scenes");
    if (!scenes)
        return fail("Missing scenes");

    // 6. A move.
    if (changes->find("index")) {
        if (changes->as_object().size() > 1 || scene_ids.size() > 1)
            return fail("Move one scene at a time");
        if (const json::Value* seen = arguments.find("scene_order")) {
            const std::vector<std::int64_t> order = KESMO_TRY(read_id_list(seen));
            std::vector<std::int64_t> present;
            for (const json::Value& scene : *scenes)
                present.push_back(integer_id(scene).value_or(-1));
            if (order != present)
                return fail("The scene order changed");
        }
        auto scene = std::find_if(scenes->begin(), scenes->end(), [&](const json::Value& s) {
            return integer_id(s) == scene_ids.front();
        });
        if (scene == scenes->end())
            return fail("Unknown scene");
        const std::optional<std::int64_t> index = changes->find("index")->as_integer();
        if (!index || *index < 0 || static_cast<std::size_t>(*index) >= scenes->size())
            return fail("Invalid scene index");
        json::Value moved = std::move(*scene);
        scenes->erase(scene);
        scenes->insert(scenes->begin() + *index, std::move(moved));
        return json::Value(json::Object{});
    }

    // 7. Each scene in the order given.
    const LayoutPair layout = project_layout(project);
    const bool keyed = std::any_of(changes->as_object().begin(), changes->as_object().end(),
                                   [](const auto& member) { return needs_clock(member.first); });
    for (std::int64_t scene_id : scene_ids) {
        const SceneEntry* entry = KESMO_TRY(require_scene_entry(project, scene_id));
        json::Value* scene = KESMO_TRY(require_scene(document, scene_id));
        std::optional<SceneClock> clock;
        if (keyed)
            clock = KESMO_TRY(read_scene_clock(arguments, *scene, *entry));

        ContainerSizes sizes;
        const PixelSize stage{json::number_at(&document, "width").value_or(0),
                              json::number_at(&document, "height").value_or(0)};
        for (const json::Value& layout_entry : json::array_at_key(scene, "respProps"))
            sizes.insert_or_assign(layout_ids(layout_entry), stage);

        const json::Value before = scene_as_element(*scene);
        json::Object layout_changes;
        for (const auto& [name, value] : changes->as_object())
            KESMO_TRY(apply_scene_change(*scene, project, layout, name, value, layout_changes));

        json::Object clock_changes;
        for (const auto& [name, value] : changes->as_object())
            if (needs_clock(name))
                clock_changes.set(name, value);
        const json::Value* locked = scene->find("isAspectRatioLocked");
        if (locked && locked->is_true() && !track_value)
            couple_locked_sides(*scene, layout, clock, layout_changes, clock_changes);

        if (!layout_changes.empty()) {
            std::optional<Playhead> playhead;
            if (clock && changes->find("units"))
                playhead.emplace(Playhead{clock->timeline, clock->time, ElementLayer::Main});
            KESMO_TRY(write_scene_layout(*scene, json::Value(std::move(layout_changes)), layout,
                                         sizes, playhead ? &*playhead : nullptr));
        }
        if (clock) {
            const json::Value after = scene_as_element(*scene);
            const json::Value keyed_changes(std::move(clock_changes));
            KESMO_TRY(apply_property_changes_at_time(
                document, PropertyChangeAtTime{project.timeline_easings, scene_id,
                                               ElementLayer::Main, clock->timeline_id, clock->time,
                                               auto_keyframe_mode, auto_keyframe_range, layout,
                                               keyed_changes, std::nullopt, before, after, sizes}));
            scenes = json::array_at(&document, "scenes");
            if (!scenes)
                return fail("Missing scenes");
        }
    }

    // 8. Sizing every scene in pixels sizes the document.
    const bool every_scene = std::all_of(scenes->begin(), scenes->end(), [&](const json::Value& s) {
        return selected.contains(integer_id(s).value_or(-1));
    });
    if (every_scene && !track_value)
        for (auto [name, unit, axis] : {std::tuple{"width", "unitW", BreakpointAxis::Horizontal},
                                        std::tuple{"height", "unitH", BreakpointAxis::Vertical}}) {
            const json::Value* given = changes->find(name);
            if (!given || !given->is_number() || !sizes_document(*scenes, selected, layout, unit))
                continue;
            const double whole = std::trunc(*given->as_double());
            const double limit = static_cast<double>(max_container_size);
            write_document_container_size(
                document, axis, static_cast<std::int64_t>(std::clamp(whole, -limit, limit)));
        }
    return json::Value(json::Object{});
}

} // namespace kesmo::project
