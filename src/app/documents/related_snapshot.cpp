#include <kesmo/app/documents/family_merge.hpp>
#include <kesmo/app/documents/related_snapshot.hpp>
#include <kesmo/app/state/session_lookups.hpp>

namespace kesmo::app {

Result<RelatedSnapshot> related_documents_of_label(App& app, const std::string& label) {
    auto relations = lock_shared(app.states.get<Relations>().shared);
    auto sessions = lock_shared(app.states.get<SessionMap>().shared);
    const Session& session = *KESMO_TRY(require_session(*sessions, label));
    auto merged = KESMO_TRY(
        relocate_related_documents(*relations, *sessions, label, false, FamilyMerge::merge_only));
    return RelatedSnapshot{std::move(merged.at(label)), session.project_location(),
                           session.project_name()};
}

} // namespace kesmo::app
