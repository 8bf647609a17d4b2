/*
 * Switches automatic keyframing through edits of the manifest's document object. One path changes
 * the mode of an open session, commits it without a history entry and refreshes the canvas. The
 * other sets a timeline's anchor time and the range switch, and returns the edit outcome for its
 * caller to commit. A small reader for numeric key values stands beside them.
 */
#include <kesmo/project/history/commit.hpp>
#include <kesmo/project/keyframes/auto_keyframe_mode.hpp>

namespace kesmo::project {

Result<void> toggle_auto_keyframe_mode(Project& session, bool requested,
                                       const CanvasRefresh& refresh_canvas) {
    // A request for the mode already in force neither edits nor refreshes.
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
    // When the commit reports false the canvas is left alone, and the call still succeeds.
    if (!commit_without_history(session, outcome))
        return {};
    if (auto refreshed = refresh_canvas(); !refreshed) {
        commit_without_history(session, outcome);
        return fail(refreshed.error());
    }
    return {};
}

// Finds the scene and the timeline before the first write, so an unknown id fails with the
// document unchanged.
Result<void> set_auto_keyframe_in(json::Value& document, std::int64_t scene_id,
                                  std::int64_t timeline_id, RangeSwitch range,
                                  const std::optional<json::Value>& anchor) {
    json::Value* scenes = document.find("scenes");
    if (!scenes || !scenes->is_array())
        return fail("Missing document scenes");
    json::Value* scene = nullptr;
    for (json::Value& candidate : scenes->as_array()) {
        const json::Value* id = candidate.find("id");
        if (id && id->as_integer() == scene_id) {
            scene = &candidate;
            break;
        }
    }
    if (!scene)
        return fail("Unknown scene");
    json::Value* timelines = scene->at_pointer("/timelines/timelines");
    json::Value* timeline = nullptr;
    if (timelines && timelines->is_array())
        for (json::Value& candidate : timelines->as_array()) {
            const json::Value* id = candidate.find("id");
            if (candidate.is_object() && id && id->as_integer() == timeline_id) {
                timeline = &candidate;
                break;
            }
        }
    if (!timeline)
        return fail("Unknown timeline");
    // No anchor leaves the stored time as it is. The anchor is a JSON value, so it can hold null,
    // and that is written like another value.
    if (anchor)
        timeline->as_object().set("auto_keyframe_time", *anchor);
    // Keep touches neither switch. On also turns the mode on, while Off clears the range alone and
    // leaves the mode as it was.
    if (range != RangeSwitch::Keep) {
        document.as_object().set("autoKeyframeRange", json::Value(range == RangeSwitch::On));
        if (range == RangeSwitch::On)
            document.as_object().set("autoKeyframeMode", json::Value(true));
    }
    return {};
}

// The project is only read here; the change lives in the returned outcome.
Result<EditOutcome<NoResult>> set_auto_keyframe(const Project& project, std::int64_t scene_id,
                                                std::int64_t timeline_id, RangeSwitch range,
                                                const std::optional<json::Value>& anchor) {
    // Members the document lacks are inserted, not the document rewritten.
    return apply_manifest_members_edit(project, [&](json::Value& manifest) -> Result<void> {
        json::Value* document = manifest.find("document");
        if (!document || !document->is_object())
            return fail("Missing document");
        return set_auto_keyframe_in(*document, scene_id, timeline_id, range, anchor);
    });
}

Result<double> scalar_key_value(const json::Value& key) {
    const json::Value* val = key.find("val");
    // The number test has to come first, because the result of as_double is dereferenced
    // unchecked.
    if (!val || !val->is_number())
        return fail("Unsupported scalar key value");
    return *val->as_double();
}

} // namespace kesmo::project
