// The timeline_values command: the animated values while the timeline plays.

#include <kesmo/app/pages/edit.hpp>
#include <kesmo/project/timelines/track_view.hpp>

#include "editor_calls.hpp"

namespace kesmo::app {

Result<json::Value> timeline_values_body(CommandCall& call) {
    return with_session(call, [&](Session& session) -> Result<json::Value> {
        const std::int64_t scene = *call.get<std::int64_t>("scene");
        const std::int64_t timeline = *call.get<std::int64_t>("timeline");
        const auto time = static_cast<std::uint32_t>(*call.get<std::uint64_t>("time"));
        // Asked every few frames while playing: it reads the document last
        // parsed and never parses.
        const std::shared_ptr<const json::Value> document = session.cached_document();
        if (session.current_scene != scene ||
            *call.get<std::uint64_t>("revision") != session.document_revision ||
            !playhead_now(session).running || !document)
            return json::Value();
        const json::Value* view = scene_in_view(*document, scene);
        const json::Value* shown = view ? current_timeline_of(session, *view) : nullptr;
        const json::Value* id = shown ? shown->find("id") : nullptr;
        if (!id || id->as_integer() != timeline)
            return json::Value();
        return project::element_animation_rows(*shown, session_layout(session), time);
    });
}

} // namespace kesmo::app
