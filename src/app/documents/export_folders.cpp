#include <kesmo/app/documents/export_folders.hpp>
#include <kesmo/app/state/document_relations.hpp>
#include <kesmo/app/state/page_routes.hpp>
#include <kesmo/app/state/session_lookups.hpp>
#include <kesmo/app/state/states.hpp>
#include <kesmo/app/state/window_labels.hpp>

namespace kesmo::app {

namespace fs = std::filesystem;

std::optional<fs::path> remembered_export_folder(App& app, const std::string& label,
                                                 std::uint16_t kind) {
    const std::string owner = owner_document_label(app, session_label(label));
    if (!session_exists(app, owner))
        return std::nullopt;
    auto folders = lock_shared(app.states.get<ExportFolders>().shared);
    auto document = folders->find(owner);
    if (document == folders->end())
        return std::nullopt;
    auto found = document->second.find(kind);
    if (found == document->second.end() || found->second.empty())
        return std::nullopt;
    return found->second;
}

Result<void> remember_export_folder(App& app, const std::string& label, std::uint16_t kind,
                                    fs::path folder) {
    const std::string owner = owner_document_label(app, session_label(label));
    KESMO_TRY(require_session_of(app, owner));
    (*lock_shared(app.states.get<ExportFolders>().shared))[owner][kind] = std::move(folder);
    return {};
}

void forget_export_folders(App& app, const std::string& key) {
    lock_shared(app.states.get<ExportFolders>().shared)->erase(key);
}

} // namespace kesmo::app
