/*
 * Checks requested changes to how a timeline is displayed and stores them in the project and in a
 * record. read_timeline_display_options turns the request into rows keyed by timeline, layer or
 * element, with read_lane handling the lane entries. set_timeline_display runs that inside a
 * manifest edit, applies the rows to the document, commits without history and then merges the
 * same rows into the record. The rows are complete before the document is touched, so an invalid
 * option fails before any row is applied.
 */
#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/history/commit.hpp>
#include <kesmo/project/model/scenes/behaviour_lookups.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/timelines/timeline_display_options.hpp>

namespace kesmo::project {

namespace {

constexpr std::array<std::string_view, 7> flag_options = {
    "only_show_anim_element", "show_effect_name",  "show_grid",        "show_snapping",
    "snap_to_grid",           "snap_to_keyframes", "snap_to_playhead",
};
constexpr std::array<std::int64_t, 7> grid_sizes = {1, 2, 4, 10, 15, 24, 30};

bool is_flag(std::string_view name) {
    for (std::string_view flag : flag_options)
        if (flag == name)
            return true;
    return false;
}

std::unexpected<Error> invalid_option() {
    return fail("Invalid timeline display option");
}

// A lane addresses either a whole layer, with "scene" set to true, or one element by its id.
// Options not listed for that kind of lane are not read.
Result<void> read_lane(TimelineLanes& lanes, std::int64_t scene_id, const json::Value& lane) {
    const json::Value* layer = lane.is_object() ? lane.find("layer") : nullptr;
    const std::optional<std::int64_t> layer_code =
        layer != nullptr ? layer->as_integer() : std::nullopt;
    // An empty optional equals neither number, so a missing layer fails here and the dereference
    // below has a value.
    if (layer_code != 0 && layer_code != 1)
        return fail("Invalid lane layer");
    const bool across = *layer_code == 1;
    // Across rows don't belong to one scene. They use key 0, so the same row is reached from
    // whichever scene the request names.
    const std::int64_t layer_key = across ? 0 : scene_id;

    const json::Value* scene_row = lane.find("scene");
    LaneMembers* row = nullptr;
    std::span<const std::string_view> options;
    static constexpr std::array<std::string_view, 1> layer_options = {"expanded_timeline"};
    static constexpr std::array<std::string_view, 2> element_options = {"expanded_keyframe",
                                                                        "expanded_timeline"};
    if (scene_row != nullptr && scene_row->is_true()) {
        // Indexing creates the row if needed, and lanes that address the same row add to it, the
        // later value winning.
        row = &lanes.layers[{layer_key, across}];
        options = layer_options;
    } else {
        const json::Value* id = lane.find("id");
        const std::optional<std::int64_t> element_id =
            id != nullptr ? id->as_integer() : std::nullopt;
        if (!element_id)
            return fail("Missing lane ID");
        row = &lanes.elements[{layer_key, across, *element_id}];
        options = element_options;
    }
    for (std::string_view option : options) {
        const json::Value* value = lane.find(option);
        if (value == nullptr)
            continue;
        if (!value->is_bool())
            return fail("Invalid lane option");
        (*row)[std::string(option)] = *value;
    }
    if (row->empty())
        return fail("Missing lane option");
    return {};
}

} // namespace

Result<TimelineLanes> read_timeline_display_options(std::int64_t scene_id, std::int64_t timeline_id,
                                                    const json::Value& changes) {
    if (!changes.is_object())
        return fail("Missing timeline display options");
    TimelineLanes lanes;
    // The timeline's row is created by the first option that is set. An empty request therefore
    // gives empty lanes and no error.
    auto set = [&](std::string_view name, json::Value value) {
        lanes.timelines[{scene_id, timeline_id}][std::string(name)] = std::move(value);
    };
    // The object's members come in byte order of their names.
    for (const auto& [name, value] : changes.as_object()) {
        // The member order decides conflicts. "show_snapping" sorts before the "snap_to_" names,
        // so turning on snap_to_grid overrides show_snapping false in the same request.
        // "grid_size" sorts before "show_grid", so an explicit show_grid false survives the true
        // that grid_size sets.
        if (is_flag(name)) {
            if (!value.is_bool())
                return fail("Invalid timeline display option");
            set(name, value);
            if (name.starts_with("snap_to_") && value.as_bool())
                set("show_snapping", true);
        } else if (name == "pixel_per_second") {
            const std::optional<double> zoom = value.as_double();
            // Written as a negated range so that NaN, which fails every comparison, is rejected
            // too.
            if (!zoom || !(*zoom >= 0.01 && *zoom <= 21474836.47))
                return invalid_option();
            set(name, value);
        } else if (name == "grid_size") {
            const std::optional<std::int64_t> size = value.as_integer();
            if (!size || std::find(grid_sizes.begin(), grid_sizes.end(), *size) == grid_sizes.end())
                return invalid_option();
            set(name, value);
            set("show_grid", true);
        } else if (name == "lanes") {
            if (!value.is_array())
                return fail("Invalid timeline lanes");
            for (const json::Value& lane : value.as_array())
                KESMO_TRY(read_lane(lanes, scene_id, lane));
        } else {
            return invalid_option();
        }
    }
    return lanes;
}

Result<void> set_timeline_display(TimelineDisplayRecord& record, Project& project,
                                  std::int64_t scene_id, std::int64_t timeline_id,
                                  const json::Value& changes) {
    // Declared outside the edit because the callback fills it and the record needs it afterwards.
    TimelineLanes lanes;
    auto outcome =
        KESMO_TRY(apply_manifest_edit(project, [&](json::Value& document) -> Result<void> {
            // Checked before the scene lookup, so a request that is not an object gets this error
            // even if the scene is unknown as well.
            if (!changes.is_object())
                return fail("Missing timeline display options");
            const json::Value* scene = KESMO_TRY(require_scene(document, scene_id));
            const json::Value* holder = scene->find("timelines");
            const json::Value* timelines = holder != nullptr ? holder->find("timelines") : nullptr;
            if (timelines == nullptr || !index_of_id(*timelines, timeline_id))
                return fail("Unknown timeline");
            lanes = KESMO_TRY(read_timeline_display_options(scene_id, timeline_id, changes));
            return apply_timeline_lanes(lanes, document, LaneCheck::Strict);
        }));
    // A failed edit has already returned above, leaving the record unchanged. The revision
    // advances only if the commit returns true, but the rows are merged in either case.
    if (commit_without_history(project, outcome))
        ++record.revision;
    record.lanes.merge(lanes);
    return {};
}

} // namespace kesmo::project
