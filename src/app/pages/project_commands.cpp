#include <array>

#include <kesmo/app/assistant/endpoint/connection.hpp>
#include <kesmo/app/documents/closing.hpp>
#include <kesmo/app/documents/project_creation.hpp>
#include <kesmo/app/documents/related_windows.hpp>
#include <kesmo/app/documents/symbol_levels.hpp>
#include <kesmo/app/pages/project_commands.hpp>
#include <kesmo/app/shell/agreement.hpp>
#include <kesmo/app/shell/recent_projects.hpp>
#include <kesmo/app/state/page_routes.hpp>
#include <kesmo/app/state/session_lookups.hpp>
#include <kesmo/app/state/settings_store.hpp>
#include <kesmo/app/state/window_labels.hpp>
#include <kesmo/project/related/related_documents.hpp>
#include <kesmo/userdirs/userdirs.hpp>

namespace kesmo::app {

namespace {

// The session of the calling window with its route checked, under the
// session map's lock.
Result<void> check_session(std::map<std::string, Session>& sessions, const CommandCall& call) {
    Session& session = *KESMO_TRY(require_session(sessions, session_label(call.label)));
    return check_page_route(session, call.label, *call.get<std::string>("document"),
                            *call.get<std::string>("page"));
}

} // namespace

Result<json::Value> related_documents(CommandCall& call) {
    const std::string key = session_label(call.label);
    auto relations = lock_shared(call.app.states.get<Relations>().shared);
    auto sessions = lock_shared(call.app.states.get<SessionMap>().shared);
    KESMO_TRY(check_session(*sessions, call));
    const auto entry = relations->find(key);
    if (entry != relations->end() && entry->second.kind != 0)
        return json::Object{{"parent", true}, {"targets", json::Array{}}};
    json::Array targets;
    const auto listed = KESMO_TRY(project::list_related_documents(sessions->at(key).project()));
    for (const project::RelatedEntry& target : listed)
        targets.push_back(json::Object{{"id", target.kind == project::RelatedKind::Symbol
                                                  ? json::Value::integer(target.id)
                                                  : json::Value(nullptr)},
                                       {"name", target.name},
                                       {"filename", target.path}});
    return json::Object{{"parent", entry != relations->end()}, {"targets", std::move(targets)}};
}

Result<json::Value> symbol_stack(CommandCall& call) {
    return symbol_stack_of(call.app, call.label, *call.get<std::string>("document"),
                           *call.get<std::string>("page"));
}

Result<json::Value> open_symbol_level_body(CommandCall& call) {
    KESMO_TRY(open_symbol_level(call.app, call.label, *call.get<std::string>("document"),
                                *call.get<std::string>("page"),
                                static_cast<std::size_t>(*call.get<std::uint64_t>("depth"))));
    return json::Value(nullptr);
}

Result<json::Value> open_related_document_body(CommandCall& call) {
    KESMO_TRY(open_related_editor(call.app, call.label, *call.get<std::string>("document"),
                                  *call.get<std::string>("page"), call.get<std::int64_t>("id")));
    return json::Value(nullptr);
}

Result<json::Value> new_project_location(CommandCall& call) {
    return json::Value(KESMO_TRY(default_project_location(call.app)).string());
}

Result<json::Value> create_project_body(CommandCall& call) {
    const auto options = *call.get<NewOptions>("options");
    const auto revision = call.get<std::string>("overwriteRevision");
    return run_blocking<json::Value>(call.app.runtime, [&]() -> Result<json::Value> {
        return create_project_task(call.app, options, revision);
    });
}

Result<json::Value> choose_project_folder_body(CommandCall& call) {
    FileDialog dialog;
    dialog.mode = FileDialog::Mode::open_folder;
    dialog.folder = *call.get<std::string>("location");
    dialog.title = call.get<std::string>("title").value_or("");
    dialog.parent = call.label;
    const auto chosen = call.app.platform.file_dialog(dialog);
    if (!chosen || chosen->empty())
        return json::Value(nullptr);
    return json::Value(chosen->front());
}

Result<json::Value> license_answer(CommandCall& call) {
    return answer_license_agreement(call.app, *call.get<bool>("accept"));
}

Result<json::Value> quit_application(CommandCall& call) {
    KESMO_TRY(close_all_projects(call.app));
    return json::Value(nullptr);
}

Result<json::Value> connect_ai_agent(CommandCall& call) {
    return connect_ai_agent_operation(call.app, call.label, *call.get<std::string>("operation"),
                                      call.get<std::uint16_t>("port"));
}

} // namespace kesmo::app
