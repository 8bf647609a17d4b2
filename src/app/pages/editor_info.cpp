// The editor_info command: the editor's snapshot.

#include <kesmo/app/pages/edit.hpp>
#include <kesmo/app/pages/snapshot.hpp>

#include "editor_calls.hpp"

namespace kesmo::app {

Result<json::Value> editor_info_body(CommandCall& call) {
    return with_session(call, [&](Session& session) -> Result<json::Value> {
        return snapshot_answer(
            KESMO_TRY(build_editor_snapshot(session, call.label, call.app.platform)));
    });
}

} // namespace kesmo::app
