/*
 * Two edits of the manifest's document tree, each written as a callback that apply_manifest_edit
 * runs on the tree. The callbacks change the tree in place and return an empty result to report
 * success.
 */
#include <kesmo/project/document/document_tree.hpp>
#include <kesmo/project/editing/editor_state_edits.hpp>

namespace kesmo::project {

Result<EditOutcome<NoResult>> restore_editor_state_edit(const Project& project,
                                                        const SavedEditorState& state) {
    return apply_manifest_edit(project, [&](json::Value& document) -> Result<void> {
        apply_saved_editor_state(state, document);
        return {};
    });
}

Result<std::optional<EditOutcome<NoResult>>>
set_current_timelines_edit(const Project& project,
                           const std::map<std::int64_t, std::int64_t>& timelines) {
    // An empty map returns no outcome at all, before any manifest edit is started.
    if (timelines.empty())
        return std::nullopt;
    auto outcome =
        KESMO_TRY(apply_manifest_edit(project, [&](json::Value& document) -> Result<void> {
            json::Value* scenes = document.find("scenes");
            if (!scenes || !scenes->is_array())
                return {};
            for (json::Value& scene : scenes->as_array()) {
                const json::Value* id = scene.find("id");
                auto scene_id = id ? id->as_integer() : std::nullopt;
                // A scene without an integer id takes the end iterator, as does one the map does
                // not list, so both stay as they are.
                if (auto timeline = scene_id ? timelines.find(*scene_id) : timelines.end();
                    timeline != timelines.end())
                    set_current_timeline(scene, timeline->second);
            }
            return {};
        }));
    return std::optional(std::move(outcome));
}

} // namespace kesmo::project
