#include <kesmo/app/documents/family_merge.hpp>
#include <kesmo/app/documents/related_snapshot.hpp>

namespace kesmo::app {

Result<RelatedSnapshot> related_documents_of_label(App& app, const std::string& label) {
    auto relations = lock_shared(app.states.get<Relations>().shared);
    auto sessions = lock_shared(app.states.get<SessionMap>().shared);
    auto it = sessions->find(label);
    if (it == sessions->end())
        return fail("Editor closed");
    auto merged = KESMO_TRY(
        relocate_related_documents(*relations, *sessions, label, false, FamilyMerge::merge_only));
    const Session& session = it->second;
    return RelatedSnapshot{std::move(merged.at(label)),
                           session.project_path.empty() ? session.temporary_project
                                                        : session.project_path,
                           session.project_name()};
}

} // namespace kesmo::app
