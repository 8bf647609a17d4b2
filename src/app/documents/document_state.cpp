#include <algorithm>

#include <kesmo/app/documents/document_state.hpp>
#include <kesmo/app/state/document_relations.hpp>
#include <kesmo/app/state/session_lookups.hpp>
#include <kesmo/app/state/window_labels.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/document/output_settings.hpp>
#include <kesmo/project/files/migrations/open_migrations.hpp>
#include <kesmo/project/related/merge_back.hpp>
#include <kesmo/project/storage/header_probe.hpp>

#include "document_windows.hpp"

namespace kesmo::app {

namespace fs = std::filesystem;

bool has_unsaved_changes(const Session& session) {
    const auto text = project::current_manifest_text(session.project());
    return !text || has_unsaved_changes(session, text->view());
}

namespace {

// The saved side as opening reads it: an older document gets the border caps
// its open adds, so that completing them is no change of the user's.
void complete_as_opened(std::optional<json::Value>& saved) {
    if (!saved)
        return;
    if (json::Value* document = saved->find("document");
        document && document->is_object() && project::needs_border_cap_migration(document))
        project::migrate_border_caps(*document);
}

bool manifest_changed(const Session& session, std::string_view manifest_text) {
    std::optional<json::Value> saved;
    std::optional<json::Value> current;
    // Through the kept trees when there are: they share what did not change.
    if (auto trees =
            project::comparable_manifests(session.project(), session.saved_text, manifest_text)) {
        saved = std::move(trees->earlier);
        current = std::move(trees->current);
    } else {
        saved = project::comparable_manifest(session.saved_text);
        if (saved)
            current = project::comparable_manifest(manifest_text);
    }
    complete_as_opened(saved);
    return !saved || !current || !(*saved == *current);
}

} // namespace

bool has_unsaved_changes(const Session& session, std::string_view manifest_text) {
    if (session.saved_text != manifest_text && manifest_changed(session, manifest_text))
        return true;
    const project::Project& project = session.project();
    return project::has_modified_files(project) ||
           (project.pending_video_config &&
            project.pending_video_config != session.saved_video_config) ||
           (project.pending_html_export_config &&
            project.pending_html_export_config != session.saved_html_export_config);
}

std::string resolve_document_label(App& app, const std::string& label) {
    return root_document_label(*lock_shared(app.states.get<Relations>().shared), label);
}

bool is_preloader_editor(App& app, const std::string& label) {
    auto relations = lock_shared(app.states.get<Relations>().shared);
    const auto it = relations->find(label);
    return it != relations->end() && it->second.kind == 2;
}

Result<bool> opened_from_backup(App& app, const std::string& window) {
    auto sessions = lock_shared(app.states.get<SessionMap>().shared);
    Session& session = *KESMO_TRY(require_session(*sessions, session_label(window)));
    return session.opened_from_backup();
}

std::vector<std::string> ordered_document_labels(App& app) {
    return *lock_shared(app.states.get<DocumentOrder>().shared);
}

void touch_document_order(App& app, const std::string& label) {
    auto& order = app.states.get<DocumentOrder>();
    {
        auto tabs = lock_shared(order.shared);
        if (std::find(tabs->begin(), tabs->end(), label) == tabs->end())
            return; // never registered
    }
    auto activation = lock_shared(order.activation);
    remove_label(*activation, label);
    activation->insert(activation->begin(), label);
}

void note_document_used(App& app, const std::string& label) {
    auto labels = lock_shared(app.states.get<Mcp>().recent_documents);
    std::erase(*labels, label);
    labels->push_back(label);
}

} // namespace kesmo::app
