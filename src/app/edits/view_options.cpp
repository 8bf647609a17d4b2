#include <kesmo/app/edits/view_options.hpp>
#include <kesmo/app/state/view.hpp>

namespace kesmo::app {

RowOutcome show_row(Session& session, EditRequest& request, std::optional<std::int64_t>) {
    if (!scene_matches(session, request.scene))
        return fail("The displayed scene changed");
    if (!request.changes)
        return fail("Missing view options");
    if (!request.changes->is_object())
        return fail("Invalid view options");
    KESMO_TRY(show_in_editor(session, *request.changes));
    return std::nullopt;
}

} // namespace kesmo::app
