#include <chrono>
#include <future>
#include <set>

#include <kesmo/app/documents/family_merge.hpp>
#include <kesmo/app/shell/floating_groups.hpp>
#include <kesmo/app/shell/labels.hpp>

namespace kesmo::app {

namespace {

constexpr std::string_view refresh_script = "window.refreshEditor?.()";

bool is_editor_family(std::string_view label) {
    return label.starts_with("editor-") || label.starts_with("timeline-") ||
           parse_pane_label(label).has_value();
}

} // namespace

std::optional<PaneLabel> parse_pane_label(std::string_view label) {
    constexpr std::string_view prefix = "workspace-";
    if (label.size() < 10 || !label.starts_with(prefix))
        return std::nullopt;
    const std::string_view rest = label.substr(prefix.size());
    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    const std::string_view pane = rest.substr(0, dash);
    if (!is_pane_name(pane))
        return std::nullopt;
    return PaneLabel{std::string(pane), std::string(rest.substr(dash + 1))};
}

bool is_pane_of_editor(std::string_view pane_label, std::string_view other) {
    const auto pane = parse_pane_label(pane_label);
    return pane && other == "editor-" + pane->id;
}

Result<void> require_shell_label(std::string_view label) {
    if (label != "shell")
        return fail("Recent projects are available on the Welcome page.");
    return {};
}

Result<void> require_product_window(std::string_view label) {
    if (label != "shell" && !label.starts_with("editor-"))
        return fail("Invalid product window");
    return {};
}

std::string session_label(std::string_view label) {
    if (label.size() >= 9 && label.starts_with("timeline-"))
        return "editor-" + std::string(label.substr(9));
    if (const auto pane = parse_pane_label(label))
        return "editor-" + pane->id;
    return std::string(label);
}

std::string replace_editor_label(std::string_view label) {
    std::string text(label);
    if (const std::size_t at = text.find("editor-"); at != std::string::npos)
        text.replace(at, 7, "timeline-");
    return text;
}

std::optional<std::string> first_app_window(App& app) {
    for (const std::string& label : app.platform.window_labels())
        if (label == "shell" || label.starts_with("editor-") || label.starts_with("toolbar-") ||
            label.starts_with("timeline-") || label.starts_with("workspace-"))
            return label;
    return std::nullopt;
}

std::optional<std::string> shell_or_editor_window(App& app) {
    for (const std::string& label : app.platform.window_labels()) {
        if (label != "shell" && !label.starts_with("editor-"))
            continue;
        if (auto visible = app.platform.is_visible(label); visible && *visible)
            return label;
    }
    return std::nullopt;
}

bool session_exists(App& app, const std::string& label) {
    auto guard = lock_shared(app.states.get<SessionMap>().shared);
    return guard->contains(label);
}

Result<void> check_page_route(const Session& session, std::string_view label,
                              std::string_view document, std::string_view page) {
    const std::optional<std::string>* expected = &session.page_token;
    std::optional<std::string> pane_token;
    if (const auto pane = parse_pane_label(label)) {
        if (pane->id != session.document_id)
            return fail("The editor belongs to another document or page load");
        if (auto it = session.floating_groups.find(pane->pane); it != session.floating_groups.end())
            pane_token = it->second.page;
        expected = &pane_token;
    } else if (label.starts_with("timeline-")) {
        expected = &session.timeline_token;
    }
    if (session.closing || document != session.document_id || !*expected || **expected != page)
        return fail("The editor belongs to another document or page load");
    return {};
}

bool session_accepts_route(App& app, const std::string& label, std::string_view document,
                           std::string_view page) {
    auto guard = lock_shared(app.states.get<SessionMap>().shared);
    const auto it = guard->find(session_label(label));
    return it != guard->end() && check_page_route(it->second, label, document, page).has_value();
}

bool wait_for_canvas_ready(App& app, const std::string& label, double seconds) {
    using namespace std::chrono;
    Clock& clock = app.clock();
    const auto start = clock.now();
    const auto limit = duration_cast<Clock::Duration>(duration<double>(seconds));
    for (;;) {
        {
            auto guard = lock_shared(app.states.get<SessionMap>().shared);
            const auto it = guard->find(label);
            if (it != guard->end() && it->second.stage_ready)
                return true;
        }
        if (clock.now() - start > limit)
            return false;
        clock.sleep_for(20ms);
    }
}

Result<std::optional<EditorRoute>> wait_for_editor_route(App& app, const std::string& label) {
    using namespace std::chrono;
    Clock& clock = app.clock();
    const auto start = clock.now();
    for (;;) {
        {
            auto guard = lock_shared(app.states.get<SessionMap>().shared);
            const auto it = guard->find(label);
            if (it == guard->end() || it->second.closing)
                return std::nullopt;
            if (it->second.page_token)
                return EditorRoute{it->second.document_id, *it->second.page_token};
        }
        if (clock.now() - start > 12s)
            return fail("Editor is loading");
        clock.sleep_for(20ms);
    }
}

RelationEntry relation_of_label(App& app, const std::string& label) {
    auto guard = lock_shared(app.states.get<Relations>().shared);
    const auto it = guard->find(label);
    return it == guard->end() ? RelationEntry{} : it->second;
}

RelationEntry related_entry_of(project::RelatedLink link, const std::string& owner) {
    RelationEntry entry;
    const bool symbol = link.key.kind == project::RelatedKind::Symbol;
    entry.kind = symbol ? 1 : 2;
    entry.value = symbol ? static_cast<std::uint64_t>(link.key.id) : 0;
    entry.owner = owner;
    entry.parent = owner;
    entry.link = std::move(link);
    return entry;
}

const std::string& parent_level_of(const RelationEntry& entry) {
    return entry.parent.empty() ? entry.owner : entry.parent;
}

std::string root_document_label(const RelationMap& relations, std::string label) {
    std::set<std::string> visited;
    for (auto it = relations.find(label); it != relations.end() && visited.insert(label).second;
         it = relations.find(label))
        label = it->second.owner;
    return label;
}

std::vector<std::string> related_targets_of(const RelationMap& relations,
                                            const std::string& label) {
    std::vector<std::string> family{label};
    std::set<std::string> listed{label};
    for (std::size_t i = 0; i < family.size(); ++i)
        for (const auto& [key, entry] : relations)
            if (entry.owner == family[i] && listed.insert(key).second)
                family.push_back(key);
    return family;
}

std::string owner_document_label(App& app, const std::string& label) {
    auto guard = lock_shared(app.states.get<Relations>().shared);
    const auto it = guard->find(label);
    if (it != guard->end() && it->second.kind != 0)
        return it->second.owner;
    return label;
}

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

std::uint64_t read_shared_table(const SharedRecord& record) {
    std::shared_lock lock(record.mutex);
    return record.value;
}

bool id_pairs_differ(const std::optional<std::vector<IdPair>>& first,
                     const std::vector<IdPair>& second) {
    return !first || *first != second;
}

Result<void> workspace_native_event(App& app, const std::string& label, const json::Value& event) {
    return app.platform.evaluate(label, "window.kesmoWorkspace?.nativeEvent(" +
                                            json::write_compact(event) + ")");
}

void refresh_document_windows(App& app, const std::string& label) {
    const std::string key = session_label(label);
    const std::string timeline = replace_editor_label(key);
    for (const std::string& other : app.platform.window_labels()) {
        if (other == label)
            continue;
        const auto pane = parse_pane_label(other);
        if (other == key || other == timeline || (pane && "editor-" + pane->id == key))
            (void)app.platform.evaluate(other, std::string(refresh_script));
    }
}

void refresh_all_editor_windows(App& app, const std::string& label) {
    for (const std::string& other : app.platform.window_labels())
        if (other != label && is_editor_family(other))
            (void)app.platform.evaluate(other, std::string(refresh_script));
}

void sync_window_round_trip(App& app, const std::string& label) {
    if (app.platform.on_main_thread())
        return;
    auto answered = std::make_shared<std::promise<void>>();
    auto done = answered->get_future();
    app.platform.post([&app, label, answered] {
        (void)app.platform.is_visible(label);
        answered->set_value();
    });
    done.wait();
}

} // namespace kesmo::app
