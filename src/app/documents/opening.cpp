#include <algorithm>
#include <atomic>
#include <cstdio>
#include <regex>

#include <kesmo/app/documents/active_frame.hpp>
#include <kesmo/app/documents/file_prompts.hpp>
#include <kesmo/app/documents/opening.hpp>
#include <kesmo/app/documents/prompt_windows.hpp>
#include <kesmo/app/documents/recent_lists.hpp>
#include <kesmo/app/documents/recovery.hpp>
#include <kesmo/app/documents/window_events.hpp>
#include <kesmo/app/platform/navigation.hpp>
#include <kesmo/app/shell/launches.hpp>
#include <kesmo/app/shell/placement.hpp>
#include <kesmo/app/stage/stage_server.hpp>
#include <kesmo/app/state/window_labels.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/files/open_project.hpp>
#include <kesmo/project/files/project_lock.hpp>
#include <kesmo/project/storage/header_probe.hpp>
#include <kesmo/text/ascii.hpp>

#include "document_windows.hpp"

namespace kesmo::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view editor_page = "/editor/index.html";
constexpr std::string_view not_a_project = "Not a valid Kesmo Studio project.";

std::atomic<std::uint64_t> g_next_document{1};

bool has_extension(const fs::path& path, std::string_view wanted) {
    return text::ascii_lowercase(path.extension().string()) == wanted;
}

// The document window's page-load handler.

using RecoverySlot = std::shared_ptr<Shared<std::optional<std::string>>>;

bool is_uuid(std::string_view text) {
    static const std::regex form(
        "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    return std::regex_match(text.begin(), text.end(), form);
}

void document_page_load(App& app, const std::string& label, RecoverySlot recovery,
                        const std::string& url, PageLoad event) {
    std::string script;
    std::string pending_token;
    {
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        auto it = sessions->find(session_label(label));
        if (it == sessions->end())
            return;
        Session& session = it->second;
        session.page_token.reset();
        session.stage_ready = false;
        if (event != PageLoad::finished || !is_editor_page_url(url))
            return;
        const std::string token = new_page_token();
        // The script is built from plain text: only digits and a UUID go in.
        if (!is_decimal(session.document_id) || !is_uuid(token))
            return;
        script = "window.openEditor('" + session.document_id + "','" + token + "')";
        {
            auto slot = lock_shared(*recovery);
            if (*slot) {
                script += ".then(() => window.kesmoFileQuestion(" +
                          json::write_compact(json::Object::from_unsorted(
                              {{"kind", "recovery-error"}, {"name", **slot}})) +
                          "))";
                slot->reset();
            }
        }
        pending_token = token;
    }
    if (auto evaluated = app.platform.evaluate(label, script); !evaluated) {
        std::fprintf(stderr, "Editor initialization: %s\n", evaluated.error().message.c_str());
        return;
    }
    // Published only once the opening script is on its way: a tool that sees
    // the token then reaches the page after it, never before.
    auto sessions = lock_shared(app.states.get<SessionMap>().shared);
    if (auto it = sessions->find(session_label(label)); it != sessions->end())
        it->second.page_token = std::move(pending_token);
}

} // namespace

Error open_error(std::string message) {
    return Error(std::move(message), ErrorKind::invalid_data);
}

bool is_open_error(const Error& error) {
    return error.kind == ErrorKind::invalid_data;
}

bool is_editor_page_url(std::string_view url) {
    // The query and the fragment are not looked at.
    std::string path;
    return app_page_path(url, path) == editor_page;
}

Result<std::string> open_editor_for_project(App& app, OpenedDocument opened) {
    const std::string id = std::to_string(g_next_document.fetch_add(1));
    const std::string label = "editor-" + id;
    std::unique_ptr<Stage> stage;
    if (opened.with_stage && serves_stage_pages(app)) {
        stage = KESMO_TRY(start_document_stage(
            app, opened.project, opened.path.empty() ? opened.temporary_project : opened.path));
    } else if (opened.with_stage) {
        stage = std::make_unique<HeadlessStage>();
        KESMO_TRY(stage->rebuild(opened.project));
    }
    Session session(app.clock(), std::move(opened.project), std::move(stage));
    session.document_id = id;
    session.clipboard = app.states.get<EditorClipboard>().shared;
    session.style_clipboard = app.states.get<StyleClipboard>().shared;
    session.project_path = opened.path;
    session.keep_saved_text(std::move(opened.manifest_text));
    session.save_in_place = !opened.path.empty();
    // A project in a temporary folder is saved under a name first.
    session.recovery = RecoveryRegistration{opened.path.empty() ? 0u : 2u, opened.from_backup,
                                            std::move(opened.file), app.clock().now()};
    session.format_code = opened.format;
    session.temporary_folder = std::move(opened.temporary_folder);
    session.temporary_project = std::move(opened.temporary_project);
    const auto& scenes = session.project().scenes;
    if (!scenes.empty()) {
        session.current_scene = scenes.front().id;
        session.scene_selection = {scenes.front().id};
    }
    const std::string title =
        (opened.path.empty() ? std::string("Untitled") : opened.path.filename().string()) +
        " - Kesmo Studio";
    lock_shared(app.states.get<SessionMap>().shared)->insert_or_assign(label, std::move(session));

    auto recovery = std::make_shared<Shared<std::optional<std::string>>>(opened.recovery_error);
    WindowSpec spec;
    spec.label = label;
    spec.page = std::string(editor_page);
    spec.title = title;
    spec.inner_width = 1280;
    spec.inner_height = 800;
    spec.visible = false; // shown in the frame's place by set_active_frame
    spec.page_load = [&app, label, recovery](const std::string& url, PageLoad event) {
        document_page_load(app, label, recovery, url, event);
    };
    // The page titles the window once it knows its document: the name and
    // a mark while there are unsaved changes. Before that it reads the
    // product name alone, which never titles a document window.
    spec.title_changed = [&app, label](const std::string& page_title) {
        if (!page_title.empty() && page_title != product_name)
            (void)app.platform.set_title(label, page_title);
    };
    if (auto built = app.platform.build_window(spec); !built) {
        lock_shared(app.states.get<SessionMap>().shared)->erase(label);
        return fail(built.error());
    }
    app.platform.set_window_events(label,
                                   [&app](const std::string& window, const WindowEvent& event) {
                                       document_window_event(app, window, event);
                                   });
    if (auto placed = restore_window_placement(app, label); !placed) {
        lock_shared(app.states.get<SessionMap>().shared)->erase(label);
        (void)app.platform.destroy(label);
        return fail(placed.error());
    }
    register_document_window(app, label);
    {
        auto recent = lock_shared(app.states.get<Mcp>().recent_documents);
        remove_label(*recent, label);
        recent->push_back(label);
    }
    (void)set_active_frame(app, label);
    return label;
}

Result<std::string> open_loose_project_session(App& app, project::Project project,
                                               std::shared_ptr<TemporaryFolder> folder,
                                               fs::path project_file) {
    std::string text = KESMO_TRY(project::write_manifest_text(project));
    OpenedDocument opened{std::move(project), {}, std::move(text), true, std::nullopt};
    opened.temporary_folder = std::move(folder);
    opened.temporary_project = std::move(project_file);
    return open_editor_for_project(app, std::move(opened));
}

std::optional<std::string> open_label_of(App& app, const fs::path& canonical) {
    return session_of_project(*lock_shared(app.states.get<SessionMap>().shared), canonical);
}

Result<void> open_project_path(App& app, const fs::path& requested) {
    fs::path path = requested;
    if (has_extension(path, ".kesmobak"))
        path.replace_extension(".kesmo");
    if (has_extension(path, ".kesmopack"))
        return open_package_import(app, path);
    if (auto finished = project::finish_interrupted_save(path); !finished)
        return fail(open_error(finished.error().message));
    auto probe = project::probe_project_header(path);
    std::error_code error;
    if (!probe)
        return fail(open_error(probe.error().message));
    if (*probe == project::HeaderProbe::NotAProject)
        return fail(open_error(std::string(not_a_project)));
    const fs::path canonical = fs::weakly_canonical(path, error);
    if (const auto open_label = open_label_of(app, canonical)) {
        (void)set_active_frame(app, *open_label);
        return {};
    }
    // Its recovery question holds the project: that is what to answer (a
    // question not shown yet shows as its page fits it).
    if (const auto question = pending_recovery_window(app, canonical)) {
        if (app.platform.is_visible(*question).value_or(false))
            (void)app.platform.focus(*question);
        return {};
    }
    if (*probe == project::HeaderProbe::Incompatible) {
        auto answer = KESMO_TRY(
            ask_file_question(app, front_frame_window(app).value_or("shell"), "incompatible", ""));
        if (answer != "OK")
            return {};
    }
    // A loose project is locked for as long as it is open, and its saved
    // text is exactly the bytes read under that lock.
    std::shared_ptr<Shared<project::ProjectFileState>> file;
    Result<project::Project> project = fail("Expected a loose .kesmo project file");
    std::string text;
    if (has_extension(canonical, ".kesmo")) {
        auto state = project::lock_loose_project(canonical);
        if (!state)
            return fail(open_error(state.error().message));
        text = state->saved;
        const bool has_backup = state->recorded_backup.has_value();
        file = std::make_shared<Shared<project::ProjectFileState>>(std::move(*state));
        // A backup beside it: the recovery window asks first.
        if (has_backup)
            return ask_recovery(app, std::move(file));
        project = project::open_project_text(text, canonical, nullptr);
    } else {
        project = project::open_project_file(canonical, nullptr);
        if (project)
            text = KESMO_TRY(project::write_manifest_text(*project));
    }
    if (!project)
        return fail(open_error(project.error().message));
    OpenedDocument opened{std::move(*project), canonical, std::move(text), true, std::nullopt};
    opened.file = std::move(file);
    // Opening brings an older file up to date in memory only.
    if (*probe == project::HeaderProbe::Incompatible)
        opened.format = 3;
    KESMO_TRY(open_editor_for_project(app, std::move(opened)));
    update_recent_projects(app, canonical);
    return {};
}

Result<void> open_project_request(App& app, const std::vector<std::string>& paths) {
    std::lock_guard transitions(app.states.get<ProjectTransitions>().mutex);
    for (const std::string& path : paths)
        KESMO_TRY(open_project_path(app, path));
    return {};
}

Result<void> read_project_candidate(App& app, const std::string& window, const std::string& path,
                                    const std::string& message) {
    if (message == not_a_project) {
        KESMO_TRY(ask_file_question(app, window, "invalid-project", ""));
        return {};
    }
    json::Object members;
    members.set("name", message);
    members.set("path", path);
    KESMO_TRY(show_file_question(app, window, "open-error", std::move(members)));
    return {};
}

} // namespace kesmo::app
