#include <kesmo/app/documents/active_frame.hpp>
#include <kesmo/app/documents/document_state.hpp>
#include <kesmo/app/documents/opening.hpp>
#include <kesmo/app/documents/pending_edits.hpp>
#include <kesmo/app/documents/related_windows.hpp>
#include <kesmo/app/documents/symbol_levels.hpp>
#include <kesmo/app/state/document_relations.hpp>
#include <kesmo/app/state/page_routes.hpp>
#include <kesmo/app/state/session_lookups.hpp>
#include <kesmo/app/state/window_labels.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/editing/editor_state_edits.hpp>
#include <kesmo/project/history/commit.hpp>
#include <kesmo/project/related/working_copy.hpp>

namespace kesmo::app {

namespace fs = std::filesystem;

namespace {

bool holds(const Result<bool>& answer) {
    return answer && *answer;
}

// The key of the editor already open for the request, if any: the owner
// when a preloader asks for no symbol, else what the requester owns.
std::optional<std::string> open_target(const RelationMap& relations, const std::string& key,
                                       std::optional<std::int64_t> symbol) {
    if (const auto own = relations.find(key); own != relations.end() && !symbol)
        return own->second.owner;
    for (const auto& [label, entry] : relations) {
        if (entry.owner != key)
            continue;
        if (symbol ? entry.kind == 1 && entry.value == static_cast<std::uint64_t>(*symbol)
                   : entry.kind == 2)
            return label;
    }
    return std::nullopt;
}

Result<void> focus_related_editor(App& app, const std::string& target) {
    Platform& platform = app.platform;
    KESMO_TRY(require_window(platform, target));
    if (holds(platform.is_minimized(target)))
        (void)platform.unminimize(target);
    note_document_used(app, target);
    return set_active_frame(app, target);
}

struct Requester {
    project::Project project;
    fs::path path;
    std::optional<SavedLevel> saved;
};

// A related document materialised in a working folder of its own, opened
// in a new window and recorded as owned by the requester.
Result<void> open_new_related_editor(App& app, const std::string& key, Requester requester,
                                     std::optional<std::int64_t> symbol) {
    const fs::path folder = KESMO_TRY(project::create_working_folder());
    auto holder = std::make_shared<TemporaryFolder>(folder);
    const auto kind = symbol ? project::RelatedKind::Symbol : project::RelatedKind::Preloader;
    auto copy = KESMO_TRY(project::open_related_working_copy(requester.project, requester.path,
                                                             folder, kind, symbol.value_or(0)));
    if (requester.saved && project::same_related_key(requester.saved->key, copy.link.key)) {
        auto outcome =
            KESMO_TRY(project::restore_editor_state_edit(copy.project, requester.saved->level));
        if (outcome.changed)
            (void)project::commit_without_history(copy.project, outcome);
    }
    const std::string name = copy.link.key.name;
    const std::string label = KESMO_TRY(open_loose_project_session(
        app, std::move(copy.project), std::move(holder), copy.link.working_path));
    {
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        if (auto it = sessions->find(label); it != sessions->end()) {
            it->second.related_kind = symbol ? 1 : 2;
            // The owner's backup carries a related document's changes.
            it->second.recovery.reset();
        }
    }
    Platform& platform = app.platform;
    if (platform.has_window(key) && platform.has_window(label) &&
        holds(platform.is_fullscreen(key)) && holds(platform.is_visible(label)))
        (void)platform.set_fullscreen(label, true);
    lock_shared(app.states.get<Relations>().shared)
        ->insert_or_assign(label, related_entry_of(std::move(copy.link), key));
    if (platform.has_window(label))
        (void)platform.set_title(label, name + " - Kesmo Studio");
    return {};
}

} // namespace

Result<void> open_or_focus_related_editor(App& app, const std::string& window,
                                          const std::string& document, const std::string& page,
                                          std::optional<std::int64_t> symbol) {
    const std::string key = session_label(window);
    if (relation_of_label(app, key).kind == 1) {
        {
            auto sessions = lock_shared(app.states.get<SessionMap>().shared);
            Session& session = *KESMO_TRY(require_session(*sessions, key));
            KESMO_TRY(check_page_route(session, window, document, page));
        }
        KESMO_TRY(open_symbol_editor(app, window, key, symbol));
        return {};
    }
    std::lock_guard transitions(app.states.get<ProjectTransitions>().mutex);
    const std::optional<std::string> target =
        open_target(*lock_shared(app.states.get<Relations>().shared), key, symbol);
    Requester requester;
    {
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        const Session& session = *KESMO_TRY(require_session(*sessions, key));
        KESMO_TRY(check_page_route(session, window, document, page));
        if (session.closing)
            return fail("The project is closing");
        requester.project = session.project();
        requester.path = session.project_location();
        if (symbol)
            if (const auto saved = session.saved_levels.find(*symbol);
                saved != session.saved_levels.end())
                requester.saved = saved->second;
    }
    if (target)
        return focus_related_editor(app, *target);
    return open_new_related_editor(app, key, std::move(requester), symbol);
}

Result<void> open_related_editor(App& app, const std::string& window, const std::string& document,
                                 const std::string& page, std::optional<std::int64_t> symbol) {
    KESMO_TRY(finish_document_pending_edits(app, window, document, page));
    return run_blocking<void>(app.runtime, [&app, window, document, page, symbol] {
        return open_or_focus_related_editor(app, window, document, page, symbol);
    });
}

Result<json::Array> open_symbol_editor(App& app, const std::string& window,
                                       const std::string& label,
                                       std::optional<std::int64_t> symbol) {
    const std::string owner = owner_document_label(app, label);
    if (!symbol) {
        const auto back = KESMO_TRY(leave_symbol_level(app, window, label));
        return back ? symbol_levels(app, *back) : json::Array{};
    }
    json::Array stack = symbol_levels(app, label);
    if (!stack.empty())
        if (const json::Value* id = stack.back().find("resource_id");
            id && id->as_integer() == symbol)
            return stack;
    if (!app.platform.has_window(owner))
        return fail("Parent editor closed");
    EditorRoute route;
    {
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        const auto it = sessions->find(owner);
        if (it == sessions->end())
            return fail("Parent editor closed");
        if (!it->second.page_token)
            return fail("Parent editor is loading");
        route = {it->second.document_id, *it->second.page_token};
    }
    // Already on a blocking thread: the owner's open runs here.
    KESMO_TRY(finish_document_pending_edits(app, owner, route.document, route.page));
    KESMO_TRY(open_or_focus_related_editor(app, owner, route.document, route.page, symbol));
    std::string key;
    {
        auto relations = lock_shared(app.states.get<Relations>().shared);
        for (auto& [other, entry] : *relations)
            if (entry.owner == owner && entry.kind == 1 &&
                entry.value == static_cast<std::uint64_t>(*symbol)) {
                // A symbol already on the stack keeps its parent, so the
                // stack never loops.
                if (!stack_has_symbol(stack, *symbol))
                    entry.parent = label;
                key = other;
                break;
            }
    }
    if (key.empty())
        return fail("Symbol editor closed");
    note_document_used(app, key);
    if (!wait_for_canvas_ready(app, key, 12.0))
        return fail("The symbol Canvas did not finish loading");
    return symbol_levels(app, key);
}

} // namespace kesmo::app
