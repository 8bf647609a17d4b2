#include <cstdio>

#include <kesmo/app/assistant/tools/project_tools.hpp>
#include <kesmo/app/documents/pending_edits.hpp>
#include <kesmo/app/pages/layout_command.hpp>
#include <kesmo/app/state/document_relations.hpp>
#include <kesmo/app/state/page_routes.hpp>
#include <kesmo/app/state/session_lookups.hpp>
#include <kesmo/app/state/window_labels.hpp>
#include <kesmo/app/state/window_refreshes.hpp>
#include <kesmo/project/document/document_output.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/history/history.hpp>
#include <kesmo/project/model/scenes/behaviour_lookups.hpp>
#include <kesmo/project/preloader/preloader.hpp>

namespace kesmo::app {

namespace {

Result<Session*> routed_session(Sessions& sessions, const CommandCall& call,
                                const std::string& document, const std::string& page) {
    Session* session = KESMO_TRY(require_session(sessions, session_label(call.label)));
    KESMO_TRY(check_page_route(*session, call.label, document, page));
    return session;
}

// The calling window's editor, then the document's other windows. The
// change is made: a failed evaluation is reported, not answered.
void refresh_after_change(App& app, const std::string& label) {
    if (auto refreshed = app.platform.evaluate(label, "window.refreshEditor?.()"); !refreshed)
        std::fprintf(stderr, "Cannot refresh the editor: %s\n", refreshed.error().message.c_str());
    refresh_document_windows(app, label);
}

Result<json::Value> read_only_list(CommandCall& call, const std::string& document,
                                   const std::string& page, const std::string& action,
                                   const json::Value& args) {
    auto sessions = lock_shared(call.app.states.get<SessionMap>().shared);
    Session* session = KESMO_TRY(routed_session(*sessions, call, document, page));
    if (action == "shape_catalog")
        return project::shape_catalog_entries();
    const json::Value* redo = args.find("redo");
    const auto& list =
        redo && redo->is_true() ? session->project().redo_list : session->project().undo_list;
    json::Array labels;
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        labels.push_back(json::Value(it->label));
    return json::Value(std::move(labels));
}

// Back to the default preloader. No custom preloader can be open in an
// editor of its own yet, so there is nothing of it to merge first.
Result<json::Value> switch_preloader_off(CommandCall& call, const std::string& document,
                                         const std::string& page) {
    App& app = call.app;
    KESMO_TRY(settle_pending_edit(app, call.label, document, page));
    {
        std::lock_guard transitions(app.states.get<ProjectTransitions>().mutex);
        auto relations = lock_shared(app.states.get<Relations>().shared);
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        Session* session = KESMO_TRY(routed_session(*sessions, call, document, page));
        auto copy = KESMO_TRY(project::update_preloader(session->project(), "custom", false));
        if (!session->current_scene)
            return fail("No active parent scene");
        if (copy.text.view() != session->project().text.view())
            (void)KESMO_TRY(commit_session_edit(
                *session,
                SessionEdit{replacement_outcome(session->project(), std::move(copy)),
                            *session->current_scene,
                            {}},
                "Change Preloader Type", true, 0));
    }
    refresh_after_change(app, call.label);
    return json::Value();
}

// What only the pages read beside the project information.
Result<void> add_page_fields(json::Value& info, const Session& session,
                             const std::optional<json::Value>& owner_settings,
                             bool preloader_open) {
    const json::Value manifest = KESMO_TRY(project::read_manifest(session.project()));
    const json::Value* found = manifest.find("document");
    const json::Value document = found ? *found : json::Value(json::Object{});
    json::Value preloader = KESMO_TRY(project::loading_indicator_settings(session.project()));
    if (preloader.is_object()) {
        const json::Value* symbol = preloader.find("symbol");
        if (symbol && symbol->is_true() && owner_settings)
            if (const json::Value* custom = owner_settings->find("custom"))
                preloader.as_object().set("custom", *custom);
        preloader.as_object().set("open", preloader_open);
    }
    json::Object& members = info.as_object();
    members.set("preloader", std::move(preloader));
    members.set("output", project::describe_output_settings(document));
    const json::Value* events = document.find("events");
    members.set("has_document_events", events && events->is_array() && !events->as_array().empty());
    members.set("default_html", project::default_page_html());
    members.set("default_css", "{$systemFonts}");
    return {};
}

} // namespace

Result<json::Value> layout_command_body(CommandCall& call) {
    App& app = call.app;
    const std::string document = *call.get<std::string>("document");
    const std::string page = *call.get<std::string>("page");
    const std::string action = *call.get<std::string>("action");
    const json::Value args = *call.get<json::Value>("args");

    if (action == "shape_catalog" || action == "project_history")
        return read_only_list(call, document, page, action, args);
    if (!is_document_operation(action))
        return fail("Unknown project operation");
    if (action == "update_preloader") {
        const json::Value* key = args.find("key");
        const json::Value* value = args.find("value");
        if (key && key->is_string() && key->as_string() == "custom" && value && value->is_bool() &&
            !value->as_bool())
            return switch_preloader_off(call, document, page);
    }

    const bool info = action == "get_project_info";
    if (!info)
        KESMO_TRY(finish_document_pending_edits(app, call.label, document, page));
    const std::string key = session_label(call.label);
    bool preloader_open = false;
    std::string owner;
    if (info) {
        {
            auto relations = lock_shared(app.states.get<Relations>().shared);
            for (const auto& [label, relation] : *relations)
                if (relation.kind == 2 && relation.owner == key)
                    preloader_open = true;
        }
        owner = owner_document_label(app, key);
    }

    json::Value result;
    {
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        Session* session = KESMO_TRY(routed_session(*sessions, call, document, page));
        const std::size_t steps = session->project().undo_list.size();
        result = KESMO_TRY(run_document_operation(*session, action, args));
        const json::Value* merge = args.find("merge");
        if (merge && merge->is_string() && session->project().undo_list.size() > steps)
            project::merge_last_history_entry(session->project(), merge->as_string());
        if (info) {
            std::optional<json::Value> owner_settings;
            if (owner != key)
                if (auto it = sessions->find(owner); it != sessions->end())
                    if (auto settings = project::loading_indicator_settings(it->second.project()))
                        owner_settings = std::move(*settings);
            KESMO_TRY(add_page_fields(result, *session, owner_settings, preloader_open));
        }
    }
    if (!info)
        refresh_after_change(app, call.label);
    return result;
}

} // namespace kesmo::app
