/*
 * Removes the given scenes from the manifest and moves the selected mark to one survivor. The
 * survivor is picked before the erase, because its place relative to the deleted scenes decides
 * the choice.
 */
#include <algorithm>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/scenes/scene_deletion.hpp>

namespace kesmo::project {

// Remembers the last survivor and stops at the first one after a deleted scene. Of scenes 1, 2, 3,
// 4, deleting 2 gives 3; deleting 4 also gives 3, as no survivor follows; deleting all four gives
// an empty result.
Result<std::optional<std::int64_t>>
scene_shown_after_delete(const json::Array& scenes, std::span<const std::int64_t> deleted) {
    std::optional<std::int64_t> shown;
    bool passed_deleted = false;
    for (const json::Value& scene : scenes) {
        std::int64_t id = KESMO_TRY(required_id_member(scene, "id"));
        if (std::ranges::find(deleted, id) != deleted.end()) {
            passed_deleted = true;
            continue;
        }
        shown = id;
        if (passed_deleted)
            break;
    }
    return shown;
}

Result<EditOutcome<std::optional<std::int64_t>>>
delete_selected_scenes(const Project& project, std::span<const std::int64_t> ids) {
    auto outcome = KESMO_TRY(apply_manifest_edit(
        project, [&](json::Value& document) -> Result<std::optional<std::int64_t>> {
            KESMO_TRY(selected_scene_entries(document, ids));
            json::Array& scenes = document.find("scenes")->as_array();
            std::optional<std::int64_t> shown = KESMO_TRY(scene_shown_after_delete(scenes, ids));
            erase_if(scenes, [&](const json::Value& scene) {
                auto id = json::integer_at(scene, "id");
                return id && std::ranges::find(ids, *id) != ids.end();
            });
            // The mark is written as true or false on each remaining scene object, so an old mark
            // can't linger.
            for (json::Value& scene : scenes)
                if (scene.is_object())
                    scene.as_object().set("isSelected",
                                          json::Value(json::integer_at(scene, "id") == shown));
            return shown;
        }));
    if (!outcome.is_changed())
        return fail("Nothing to delete");
    return outcome;
}

} // namespace kesmo::project
