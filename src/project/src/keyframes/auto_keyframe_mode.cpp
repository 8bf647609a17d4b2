#include <kesmo/project/editing/commit.hpp>
#include <kesmo/project/keyframes/auto_keyframe_mode.hpp>

namespace kesmo::project {

Result<void> toggle_auto_keyframe_mode(Project& session, bool requested,
                                       const CanvasRefresh& refresh_canvas) {
    if (session.auto_keyframe_mode == requested)
        return {};
    // A stored value (null too) is replaced; a missing one becomes the
    // document's first member.
    auto outcome =
        KESMO_TRY(apply_manifest_members_edit(session, [&](json::Value& manifest) -> Result<void> {
            json::Value* document = manifest.find("document");
            if (!document || !document->is_object())
                return fail("Missing document");
            document->as_object().set("autoKeyframeMode", requested);
            return {};
        }));
    if (!commit_without_history(session, outcome))
        return {};
    if (auto refreshed = refresh_canvas(); !refreshed) {
        commit_without_history(session, outcome);
        return fail(refreshed.error());
    }
    return {};
}

} // namespace kesmo::project
