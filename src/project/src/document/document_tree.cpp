/*
 * Small helpers on a document's JSON tree: they run new_timeline over its timelines, set a scene's
 * current timeline, and test an object's id against a list.
 */
#include <algorithm>
#include <string_view>

#include <kesmo/project/document/document_tree.hpp>
#include <kesmo/project/document/timeline_display.hpp>

namespace kesmo::project {

void for_each_timeline(json::Value& document) {
    visit_document_timelines(document, new_timeline);
}

void set_current_timeline(json::Value& scene, std::optional<std::int64_t> timeline_id) {
    if (!timeline_id)
        return;
    json::Value* timelines = scene.at_pointer("/timelines/timelines");
    if (!timelines || !timelines->is_array())
        return;
    const auto& list = timelines->as_array();
    // as_integer() yields an optional, so an id that is not an integer never matches.
    bool found = std::any_of(list.begin(), list.end(), [&](const json::Value& timeline) {
        const json::Value* id = timeline.find("id");
        return id && id->as_integer() == timeline_id;
    });
    // The path above resolved, so `timelines` is present and an object, and find() needs no null
    // check here.
    if (found)
        scene.find("timelines")
            ->as_object()
            .set("current_timeline", json::Value::integer(*timeline_id));
}

bool has_listed_id(std::span<const std::int64_t> ids, const json::Value& object) {
    const json::Value* id = object.find("id");
    auto value = id ? id->as_integer() : std::nullopt;
    return value && std::find(ids.begin(), ids.end(), *value) != ids.end();
}

} // namespace kesmo::project
