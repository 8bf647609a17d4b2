// The acknowledge_page command: the stage has the scene list.

#include <kesmo/app/pages/edit.hpp>

#include "editor_calls.hpp"

namespace kesmo::app {

Result<json::Value> acknowledge_page_body(CommandCall& call) {
    const auto ids = values_of<std::int64_t>(*call.get<std::vector<std::any>>("sceneIds"));
    return with_session(call, [&](Session& session) -> Result<json::Value> {
        const auto& scenes = session.project().scenes;
        if (ids.size() != scenes.size())
            return fail("Scene list did not reach its editor");
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (scenes[i].id != ids[i])
                return fail("Scene list did not reach its editor");
        session.stage_ready = true;
        return json::Value(nullptr);
    });
}

} // namespace kesmo::app
