/*
 * Removes members that hold the editor's view state from a document tree, in place. Absent members
 * and members of another JSON type are passed over, so the tree may have any shape.
 */
#include <kesmo/project/related/editor_state.hpp>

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

void strip_editor_state(json::Value& document) {
    if (!document.is_object())
        return;
    json::Object& doc = document.as_object();
    // The members at this level go by name; the lookups below start afterwards, so no pointer
    // found in the object is held across these erasures.
    doc.erase("autoKeyframeMode");
    doc.erase("autoKeyframeRange");
    if (json::Value* breakpoints = doc.find("layoutBreakpoints");
        breakpoints && breakpoints->is_object())
        breakpoints->as_object().erase("nextId");
    for_each_object(doc.find("acrossScenes"),
                    [](json::Object& layer) { layer.erase("nextChildId"); });
    for_each_object(doc.find("scenes"), [](json::Object& scene) {
        scene.erase("isSelected");
        scene.erase("nextChildId");
        json::Value* timelines = scene.find("timelines");
        // This return leaves the lambda for one scene; the scenes after it are still visited.
        if (!timelines || !timelines->is_object())
            return;
        timelines->as_object().erase("current_timeline");
        // The list sits in a member called timelines inside the object of the same name.
        for_each_object(timelines->as_object().find("timelines"), [](json::Object& timeline) {
            timeline.erase("current_time");
            timeline.erase("auto_keyframe_time");
        });
    });
}

} // namespace kesmo::project
