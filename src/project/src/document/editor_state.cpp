/*
 * Removes editor-only members from a document tree and puts saved ones back, in place. Stripping
 * clears the document's own members first, then those of the records in each array that
 * record_layers names. Applying writes selection, current timeline and playheads into the scenes
 * by id. Members that are absent or of another type are passed over without an error.
 */
#include <algorithm>

#include <kesmo/project/document/document_tree.hpp>
#include <kesmo/project/document/editor_state.hpp>

namespace kesmo::project {

namespace {

// The objects of an array member, or none.
template <class F>
void for_each_object(json::Value* array, F&& visit) {
    if (!array || !array->is_array())
        return;
    for (json::Value& element : array->as_array())
        if (element.is_object())
            visit(element.as_object());
}

} // namespace

void strip_document_editor_state(json::Value& document) {
    if (!document.is_object())
        return;
    json::Object& doc = document.as_object();
    doc.erase("autoKeyframeMode");
    doc.erase("autoKeyframeRange");
    if (json::Value* breakpoints = doc.find("layoutBreakpoints");
        breakpoints && breakpoints->is_object())
        breakpoints->as_object().erase("nextId");
}

void strip_record_editor_state(json::Value& record, RecordLayer layer) {
    if (!record.is_object())
        return;
    json::Object& object = record.as_object();
    object.erase("nextChildId");
    // Records across scenes lose `nextChildId` alone; any `isSelected` or `timelines` on them
    // stays.
    if (layer == RecordLayer::AcrossScenes)
        return;
    object.erase("isSelected");
    json::Value* timelines = object.find("timelines");
    if (!timelines || !timelines->is_object())
        return;
    timelines->as_object().erase("current_timeline");
    for_each_object(timelines->as_object().find("timelines"), [](json::Object& timeline) {
        timeline.erase("current_time");
        timeline.erase("auto_keyframe_time");
    });
}

void strip_editor_state(json::Value& document) {
    strip_document_editor_state(document);
    // The call above returns quietly on a non-object, so the type is tested again before
    // as_object().
    if (!document.is_object())
        return;
    for (auto [member, layer] : record_layers) {
        json::Value* records = document.as_object().find(member);
        if (!records || !records->is_array())
            continue;
        for (json::Value& record : records->as_array())
            strip_record_editor_state(record, layer);
    }
}

void read_scene_playheads(const SavedEditorState& state, json::Value& document) {
    json::Value* scenes = document.find("scenes");
    if (!scenes || !scenes->is_array())
        return;
    for (json::Value& scene : scenes->as_array()) {
        const json::Value* id_member = scene.find("id");
        auto scene_id = id_member ? id_member->as_integer() : std::nullopt;
        if (!scene_id)
            continue;
        json::Object& record = scene.as_object();
        bool selected = std::find(state.selected.begin(), state.selected.end(), *scene_id) !=
                        state.selected.end();
        // An unselected scene gets `isSelected` only if it already has the member. With 5
        // selected, scene 5 gets true, scene 7 holding the member gets false, and scene 8 without
        // it stays as it is.
        if (selected || record.contains("isSelected"))
            record.set("isSelected", selected);
        // A saved id that the scene has no timeline for changes nothing, as set_current_timeline
        // checks the list first.
        if (auto current = state.current_timelines.find(*scene_id);
            current != state.current_timelines.end())
            set_current_timeline(scene, current->second);
        for_each_object(scene.at_pointer("/timelines/timelines"), [&](json::Object& timeline) {
            const json::Value* timeline_id = timeline.find("id");
            auto id = timeline_id ? timeline_id->as_integer() : std::nullopt;
            if (!id)
                return;
            // The key pairs scene and timeline, so equal timeline ids in two scenes keep separate
            // playheads.
            auto playhead = state.playheads.find({*scene_id, *id});
            if (playhead != state.playheads.end())
                timeline.set("current_time", json::Value::integer(playhead->second));
        });
    }
}

void apply_saved_editor_state(const SavedEditorState& state, json::Value& document) {
    read_scene_playheads(state, document);
    // Runs last, on a tree that already carries the saved values.
    for_each_timeline(document);
}

} // namespace kesmo::project
