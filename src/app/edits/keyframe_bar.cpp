#include <kesmo/app/edits/keyframe_bar.hpp>
#include <kesmo/project/properties/element_update.hpp>

namespace kesmo::app {
namespace {

constexpr std::string_view changed = "The selected element or playhead has changed";

Result<void> store_without_step(Session& session, std::int64_t scene, std::int64_t timeline,
                                project::RangeSwitch range,
                                const std::optional<json::Value>& anchor) {
    auto outcome =
        KESMO_TRY(project::set_auto_keyframe(session.project(), scene, timeline, range, anchor));
    if (!outcome.changed)
        return {};
    return commit_edit_result(session, outcome);
}

} // namespace

Result<void> check_selection_unchanged(const Session& session, const KeyRequestTarget& target) {
    const bool same =
        target.element && session.selection.size() == 1 && session.selection.front().second == 0 &&
        session.selection.front().first == *target.element &&
        target.scene == session.current_scene && target.time && *target.time == session.playhead_ms;
    if (!same)
        return fail(std::string(changed));
    return {};
}

Result<std::optional<KeyEditContext>> keyframe_edit_context(const Session& session,
                                                            const KeyRequestTarget& target) {
    if (!target.elements)
        KESMO_TRY(check_selection_unchanged(session, target));
    if (session.selection.size() != 1)
        return fail("Select one element");
    const ElementPair selected = session.selection.front();
    if (target.elements && (target.elements->size() != 1 || target.elements->front() != selected))
        return fail(std::string(changed));
    if (target.element != selected.first || !target.time || *target.time != session.playhead_ms ||
        target.scene != session.current_scene)
        return fail(std::string(changed));
    if (!target.scene)
        return std::optional<KeyEditContext>();
    return std::optional<KeyEditContext>(
        KeyEditContext{*target.scene, selected.first, selected.second == 1});
}

const StageEntry* selected_timeline_entry(const Session& session) {
    if (!session.stage || session.selection.size() != 1 || session.selection.front().second != 0 ||
        !session.current_scene)
        return nullptr;
    for (const StageEntry& entry : session.stage_entries)
        if (entry.scene == *session.current_scene &&
            entry.element == session.selection.front().first)
            return &entry;
    return nullptr;
}

Result<bool> auto_key_value(Session& session, std::int64_t scene, std::int64_t element, bool across,
                            const json::Value& changes) {
    const std::int64_t timeline = KESMO_TRY(session_scene(session, scene));
    project::ElementUpdate update{scene, across, element, timeline, session.playhead_ms, changes};
    auto outcome = KESMO_TRY(project::update_element_properties(session.project(), update));
    if (!outcome.changed)
        return false;
    return commit_session_edit(session, driver_edit(std::move(outcome), scene, {}), "Auto-Keyframe",
                               true, 0);
}

Result<void> auto_key_range(Session& session, std::int64_t scene, std::int64_t timeline,
                            project::RangeSwitch range, std::optional<std::uint32_t> anchor) {
    if (anchor && *anchor >= 1000000000u)
        return fail("Invalid Auto-Keyframe range time");
    std::optional<json::Value> time;
    if (anchor)
        time = json::Value::integer(*anchor);
    return store_without_step(session, scene, timeline, range, time);
}

Result<void> clear_auto_key_anchor(Session& session, std::int64_t scene, std::int64_t timeline) {
    return store_without_step(session, scene, timeline, project::RangeSwitch::Keep,
                              json::Value::integer(-1));
}

} // namespace kesmo::app
