/*
 * Collects what geometry sampling needs: stage size, layer, time and the scene's current timeline.
 * The timeline is a pointer into the document, so the context is valid just as long as that part
 * of the document stays in place.
 */
#include <kesmo/json/json_members.hpp>
#include <kesmo/project/model/animation/animation_records.hpp>
#include <kesmo/project/organisation/organize_context.hpp>

namespace kesmo::project {

OrganizeContext build_organize_context(const json::Value& document, std::size_t scene_index,
                                       LayerKind layer, std::uint32_t time) {
    OrganizeContext context;
    context.stage = PixelSize{finite_number(json::member_at(&document, "width")).value_or(0),
                              finite_number(json::member_at(&document, "height")).value_or(0)};
    context.layer = layer;
    context.time = time;
    const json::Array& scenes = json::array_at_key(&document, "scenes");
    // A scene index past the end still yields stage, layer and time.
    if (scene_index >= scenes.size())
        return context;
    const json::Value* timelines = scenes[scene_index].find("timelines");
    const json::Array& list = json::array_at_key(timelines, "timelines");
    const json::Value* current = json::member_at(timelines, "current_timeline");
    for (const json::Value& timeline : list)
        if (current && json::member_at(&timeline, "id") && *timeline.find("id") == *current) {
            context.current_timeline = &timeline;
            return context;
        }
    // The first timeline stands in when no current ID is stored or none matches it.
    if (!list.empty())
        context.current_timeline = &list.front();
    return context;
}

} // namespace kesmo::project
