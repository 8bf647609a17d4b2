// The select_elements command: the selection chosen in the panes.

#include <algorithm>

#include <kesmo/app/pages/edit.hpp>
#include <kesmo/app/pages/snapshot.hpp>
#include <kesmo/app/state/window_refreshes.hpp>

#include "editor_calls.hpp"

namespace kesmo::app {

namespace {

// Searches depth first, so an element nested in groups at any depth is found as well as a
// top-level one.
bool in_tree(const std::vector<project::PaneEntry>& entries, std::int64_t id) {
    for (const auto& entry : entries)
        if (entry.id == id || in_tree(entry.children, id))
            return true;
    return false;
}

// Confirms that the page chose from the timeline now shown and returns that timeline's id. In an
// editable session the part must carry the stage's current revision: with the stage at 7, a part
// sent with 6 is refused. In other sessions the revision must be absent or null.
Result<std::int64_t> checked_timeline(const Session& session, std::int64_t scene,
                                      const json::Value& part) {
    const json::Value* timeline = part.find("timeline");
    const json::Value* revision = part.find("revision");
    const std::int64_t shown = KESMO_TRY(session_scene(session, scene));
    const bool revision_ok =
        session.editable() ? revision && revision->as_integer() &&
                                 std::uint64_t(*revision->as_integer()) == session.stage->revision()
                           : !revision || revision->is_null();
    // A timeline that is not an integer yields an empty optional, which compares unequal to the
    // shown id and is refused too.
    if (!timeline || timeline->as_integer() != shown || !revision_ok)
        return fail("The timeline changed before the selection");
    return shown;
}

// Everything is checked into local values first and the session is written at the very end, so a
// refused selection leaves the previous one, the presets and the easings as they were.
Result<void> select_elements_in(Session& session, const CommandCall& call) {
    // Both dereferences need scene and elements to be present in the call by now.
    const std::int64_t scene = *call.get<std::int64_t>("scene");
    auto pairs = *pairs_argument(call, "elements");
    const auto curve = call.get<json::Value>("timelineCurve");
    const auto effects = call.get<json::Value>("timelineEffects");
    if (session.current_scene != scene)
        return fail("The selected scene has changed");
    const auto* entry = KESMO_TRY(project::require_scene_entry(session.project(), scene));
    const auto& across = session.project().across_scene;
    for (const auto& [id, layer] : pairs) {
        // Layer 0 means the scene's own entries and layer 1 the project's across-scene entries, if
        // it has them. Any other layer number fails.
        const bool found = (layer == 0 && in_tree(entry->pane_entries, id)) ||
                           (layer == 1 && across && in_tree(across->pane_entries, id));
        if (!found)
            return fail("Unknown element or scene layer");
    }
    std::optional<SelectedPresets> presets;
    if (effects) {
        if (!effects->is_object())
            return fail("The timeline changed before the selection");
        const std::int64_t timeline = KESMO_TRY(checked_timeline(session, scene, *effects));
        std::vector<std::array<std::int64_t, 3>> rows;
        if (const json::Value* list = effects->find("effects"); list && list->is_array())
            for (const json::Value& triple : list->as_array()) {
                if (!triple.is_array() || triple.as_array().size() != 3)
                    return fail("The selected animation has another owner");
                std::array<std::int64_t, 3> row{};
                for (int i = 0; i < 3; ++i) {
                    auto value = triple.as_array()[i].as_integer();
                    if (!value)
                        return fail("The selected animation has another owner");
                    row[i] = *value;
                }
                rows.push_back(row);
            }
        // Sorting brings repeats together for unique: (3,0,2), (1,0,5), (3,0,2) becomes (1,0,5),
        // (3,0,2).
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        // The first two numbers of a row are an element and its layer, and that pair must be among
        // the elements selected in the same call. Row (3,0,2) needs the pair (3,0); the third
        // number is not checked here.
        for (const auto& row : rows)
            if (std::find(pairs.begin(), pairs.end(), ElementPair{row[0], row[1]}) == pairs.end())
                return fail("The selected animation has another owner");
        if (!rows.empty())
            presets = SelectedPresets{scene, timeline, std::move(rows)};
    }
    std::optional<std::pair<std::int64_t, std::uint8_t>> easing;
    if (curve) {
        if (!curve->is_object())
            return fail("The timeline changed before the selection");
        const std::int64_t timeline = KESMO_TRY(checked_timeline(session, scene, *curve));
        const json::Value* code = curve->find("curve");
        // The upper bound of 40 also keeps the narrowing to eight bits below from losing anything.
        if (!code || !code->as_integer() || *code->as_integer() < 0 || *code->as_integer() > 40)
            return fail("Invalid easing curve");
        easing = {timeline, static_cast<std::uint8_t>(*code->as_integer())};
    }
    // The selection is kept sorted and without repeats, so the order in which the page listed the
    // elements is not preserved.
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    // Assigned even when empty: a selection sent without effects, or with an empty list of them,
    // clears the presets chosen earlier.
    session.presets = std::move(presets);
    if (easing)
        session.project().timeline_easings[{scene, easing->first}] = easing->second;
    session.selection = std::move(pairs);
    return {};
}

} // namespace

Result<json::Value> select_elements_body(CommandCall& call) {
    auto answer = with_session(call, [&](Session& session) -> Result<json::Value> {
        KESMO_TRY(select_elements_in(session, call));
        // Built within the same session access as the selection, so the answer already shows it.
        // The other windows are told after with_session has returned, and not when it failed.
        return snapshot_answer(
            KESMO_TRY(build_editor_snapshot(session, call.label, call.app.platform)));
    });
    if (answer)
        refresh_document_windows(call.app, call.label);
    return answer;
}

} // namespace kesmo::app
