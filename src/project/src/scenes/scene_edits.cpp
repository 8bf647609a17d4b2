/*
 * Applies single edits to an open editor session: a scene's name, an element's position or the
 * value of one opacity key. Each edit runs inside a guarded step, where it checks its input and
 * finds its record before it commits an undoable change. Asking for the value that is already
 * there succeeds without a commit. A position has a second path, through the general scene
 * operation, for when the base layout isn't the current one.
 */
#include <algorithm>
#include <cmath>
#include <utility>

#include <kesmo/project/history/commit.hpp>
#include <kesmo/project/history/history.hpp>
#include <kesmo/project/history/history_steps.hpp>
#include <kesmo/project/model/elements/container_sizes.hpp>
#include <kesmo/project/model/elements/property_writing.hpp>
#include <kesmo/project/scenes/scene_edits.hpp>
#include <kesmo/project/scenes/scene_names.hpp>
#include <kesmo/project/scenes/scene_operation.hpp>
#include <kesmo/text/unicode.hpp>

namespace kesmo::project {

namespace {

// The common frame of the in-place edits: the step is kept only when the
// edit and the editor's refresh both succeed.
template <class Steps>
Result<void> in_place_step(EditorSession& session, Steps&& steps) {
    // The steps report only success or failure, so the wrapper answers true for every success,
    // even when the edit found nothing to change.
    KESMO_TRY(guarded_edit_step(session, [&](Project& project) -> Result<bool> {
        KESMO_TRY(steps(project));
        return true;
    }));
    return {};
}

// Only the opacity edit passes a time; a position isn't tied to a key and keeps 0.
HistoryTarget element_target(std::int64_t scene_id, std::int64_t element_id,
                             std::uint32_t time_ms = 0) {
    return HistoryTarget{{ElementReference{element_id, 0}}, scene_id, time_ms};
}

} // namespace

// Scene and element renames compare and store this form, so their checks for empty and duplicate
// names must run on it and not on the typed text.
std::string normalize_scene_name(std::string_view text) {
    return text::collapse_white_space(text);
}

Result<void> rename_scene_edit(EditorSession& session, std::int64_t scene_id,
                               std::string_view requested) {
    return in_place_step(session, [&](Project& project) -> Result<void> {
        std::string name = normalize_scene_name(requested);
        if (name.empty())
            return fail("Enter a scene name");
        auto scene = std::find_if(project.scenes.begin(), project.scenes.end(),
                                  [&](const SceneEntry& entry) { return entry.id == scene_id; });
        if (scene == project.scenes.end())
            return fail("Unknown scene");
        if (scene->name == name)
            return {};
        if (find_scene_by_name(project, scene_id, NamedLayer::Scene, NamedThing::Layer, 0, name))
            return fail("The scene name already exists.\nPlease enter another name.");
        // The change is made on the list that change() returns, so the record is carried over as
        // an index rather than as an iterator into the list searched above.
        auto index = static_cast<std::size_t>(scene - project.scenes.begin());
        commit_undoable(
            project, undo_record(HistoryTarget{{}, scene_id, 0}, "Rename Scene"),
            [&](ProjectState& state) { state.scenes.change()[index].name = std::move(name); });
        return {};
    });
}

Result<void> change_position_edit(EditorSession& session, std::int64_t scene_id,
                                  std::int64_t element_id, double x, double y) {
    return in_place_step(session, [&](Project& project) -> Result<void> {
        // NaN differs from every number, so without this test it would count as a move and be
        // stored.
        if (!std::isfinite(x) || !std::isfinite(y))
            return fail("Invalid position");
        auto record = std::find_if(
            project.positions.begin(), project.positions.end(), [&](const PositionRecord& entry) {
                return entry.scene_id == scene_id && entry.element_id == element_id;
            });
        if (record == project.positions.end())
            return fail("Unsupported element or layout");
        bool moved = record->x != x || record->y != y;
        HistoryTarget target = element_target(scene_id, element_id);
        if (!moved)
            return {};
        if (project.base_layout_current) {
            auto index = static_cast<std::size_t>(record - project.positions.begin());
            commit_undoable(project, undo_record(std::move(target), "Change Position"),
                            [&](ProjectState& state) {
                                PositionRecord& moved_record = state.positions.change()[index];
                                moved_record.x = x;
                                moved_record.y = y;
                            });
            return {};
        }
        // A breakpoint layout keeps the position in its own override values.
        json::Object changes;
        // Only a coordinate that differs is sent: going from 10, 20 to 10, 35 puts just y into the
        // changes.
        if (record->x != x)
            changes.set("x", json::Value::from_double(x));
        if (record->y != y)
            changes.set("y", json::Value::from_double(y));
        auto outcome = KESMO_TRY(scene_operation(
            project, scene_id,
            scene_edit::ChangeElement{json::Value(std::move(changes)), element_id}));
        // scene_operation takes the project as const and hands back an outcome, so the move takes
        // effect only with this commit.
        commit_undoable(project, outcome, undo_record(target, target, "Change Position"));
        return {};
    });
}

Result<void> change_opacity_edit(EditorSession& session, std::int64_t scene_id,
                                 std::int64_t element_id, std::uint32_t time_ms, double value) {
    return in_place_step(session, [&](Project& project) -> Result<void> {
        // Written so that NaN fails too.
        if (!(value >= 0 && value <= 1))
            return fail("Opacity must be in the range 0..1");
        // A key must already exist at exactly this time. A time between two keys fails, and no key
        // is created for it.
        auto key = std::find_if(project.opacity_keys.begin(), project.opacity_keys.end(),
                                [&](const OpacityKey& entry) {
                                    return entry.scene_id == scene_id &&
                                           entry.element_id == element_id && entry.time == time_ms;
                                });
        if (key == project.opacity_keys.end())
            return fail("Unsupported keyframe");
        if (key->value == value)
            return {};
        auto index = static_cast<std::size_t>(key - project.opacity_keys.begin());
        commit_undoable(
            project, undo_record(element_target(scene_id, element_id, time_ms), "Change Opacity"),
            [&](ProjectState& state) { state.opacity_keys.change()[index].value = value; });
        return {};
    });
}

} // namespace kesmo::project
