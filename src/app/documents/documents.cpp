#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>

#include <fcntl.h>
#include <unistd.h>

#include <kesmo/app/documents/documents.hpp>
#include <kesmo/app/documents/file_prompts.hpp>
#include <kesmo/app/editing/edit.hpp>
#include <kesmo/app/platform/navigation.hpp>
#include <kesmo/app/settings/settings_store.hpp>
#include <kesmo/app/shell/labels.hpp>
#include <kesmo/app/shell/launches.hpp>
#include <kesmo/app/shell/recent_projects.hpp>
#include <kesmo/app/shell/run_events.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/files/header_probe.hpp>
#include <kesmo/project/files/live_manifest.hpp>
#include <kesmo/project/files/loose_writer.hpp>
#include <kesmo/project/files/open_project.hpp>
#include <kesmo/project/files/package_writer.hpp>
#include <kesmo/project/files/staged_publication.hpp>
#include <kesmo/project/files/temp_file.hpp>

namespace kesmo::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view editor_page = "/editor/index.html";
constexpr std::string_view not_a_project = "Not a valid Kesmo Studio project.";

std::atomic<std::uint64_t> g_next_document{1};

// An open failure tied to the file: shown as a question, not a message box.
Error open_error(std::string message) {
    return Error(std::move(message), ErrorKind::invalid_data);
}

bool is_open_error(const Error& error) {
    return error.kind == ErrorKind::invalid_data;
}

std::string front_window(App& app) {
    if (auto active = *lock_shared(app.states.get<ActiveFrame>().shared);
        active && app.platform.has_window(*active))
        return *active;
    return "shell";
}

bool has_extension(const fs::path& path, std::string_view wanted) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == wanted;
}

void remove_label(std::vector<std::string>& list, const std::string& label) {
    std::erase(list, label);
}

Result<void> set_active_frame(App& app, const std::string& label) {
    *lock_shared(app.states.get<ActiveFrame>().shared) = label;
    (void)app.platform.unminimize(label);
    return app.platform.focus(label);
}

// The session's recent-list bookkeeping: the path first, at most 10 kept.
void update_recent_projects(App& app, const fs::path& path) {
    if (path.empty())
        return;
    auto done = [&]() -> Result<void> {
        const fs::path store = KESMO_TRY(open_settings_store());
        std::vector<std::string> recent;
        if (fs::exists(store))
            recent = KESMO_TRY(read_recent_projects_setting(store)).recent;
        const std::string text = fs::absolute(path).lexically_normal().string();
        std::erase(recent, text);
        recent.insert(recent.begin(), text);
        if (recent.size() > 10)
            recent.resize(10);
        const settings::SettingsEntry entry{"RecentProjects", recent};
        return settings::update_settings_ini(store, "Kesmo", std::span(&entry, 1), app.clock());
    }();
    if (!done)
        std::fprintf(stderr, "Cannot update recent projects: %s\n", done.error().message.c_str());
}

// Removes a path from the recent and the pinned list.
Result<void> remove_recent_project(App& app, const std::string& path) {
    const fs::path store = KESMO_TRY(open_settings_store());
    RecentLists lists = KESMO_TRY(read_recent_projects_setting(store));
    std::erase(lists.recent, path);
    std::erase(lists.pinned, path);
    const settings::SettingsEntry entries[] = {{"RecentProjects", lists.recent},
                                               {"PinnedProjects", lists.pinned}};
    return settings::update_settings_ini(store, "Kesmo", entries, app.clock());
}

// A test seam: with KESMO_TEST_HOLD_SAVE naming a file, a save whose new
// text is written and synced makes that file and waits (at most a minute)
// until it is removed, so a test can end the process between the writes.
void hold_save_for_tests() {
    const char* hold = std::getenv("KESMO_TEST_HOLD_SAVE");
    if (!hold || !*hold)
        return;
    const int marker = ::open(hold, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (marker < 0)
        return;
    ::close(marker);
    std::error_code error;
    for (int i = 0; i < 6000 && fs::exists(hold, error); ++i)
        ::usleep(10000);
}

// The same seam for a save as a loose project: held once its resource files
// and the manifest's temporary file are written, before anything is put in
// place. No seam, no progress callback.
project::WriteProgress held_loose_save_for_tests() {
    const char* hold = std::getenv("KESMO_TEST_HOLD_SAVE");
    if (!hold || !*hold)
        return {};
    return [](std::uint64_t written) {
        if (written == 0)
            hold_save_for_tests();
        return true;
    };
}

Result<void> write_file_atomically(const fs::path& path, std::string_view text) {
    const fs::path temporary = path.parent_path() / ("." + path.filename().string() + ".saving");
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return fail(temporary.string() + ": " + std::strerror(errno), ErrorKind::io);
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            const int code = errno;
            ::close(fd);
            ::unlink(temporary.c_str());
            return fail(temporary.string() + ": " + std::strerror(code), ErrorKind::io);
        }
        written += static_cast<std::size_t>(n);
    }
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    hold_save_for_tests();
    if (!synced || ::rename(temporary.c_str(), path.c_str()) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        return fail(path.string() + ": " + std::strerror(code), ErrorKind::io);
    }
    return {};
}

// --- Page load (the document window's handler) ------------------------------

using RecoverySlot = std::shared_ptr<Shared<std::optional<std::string>>>;

bool is_decimal(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_uuid(std::string_view text) {
    static const std::regex form(
        "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    return std::regex_match(text.begin(), text.end(), form);
}

void document_page_load(App& app, const std::string& label, RecoverySlot recovery,
                        const std::string& url, PageLoad event) {
    std::string script;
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
        session.page_token = token;
    }
    if (auto evaluated = app.platform.evaluate(label, script); !evaluated)
        std::fprintf(stderr, "Editor initialization: %s\n", evaluated.error().message.c_str());
}

} // namespace

bool is_editor_page_url(std::string_view url) {
    // The query and the fragment are not looked at.
    std::string path;
    return app_page_path(url, path) == editor_page;
}

// --- Opening -------------------------------------------------------------

Result<std::string> open_editor_for_project(App& app, OpenedDocument opened) {
    const std::string id = std::to_string(g_next_document.fetch_add(1));
    const std::string label = "editor-" + id;
    auto stage = opened.with_stage ? std::make_unique<HeadlessStage>() : nullptr;
    if (stage)
        KESMO_TRY(stage->rebuild(opened.project));
    Session session(app.clock(), std::move(opened.project), std::move(stage));
    session.document_id = id;
    session.project_path = opened.path;
    session.saved_text = std::move(opened.manifest_text);
    session.save_in_place = !opened.path.empty();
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
    spec.page_load = [&app, label, recovery](const std::string& url, PageLoad event) {
        document_page_load(app, label, recovery, url, event);
    };
    if (auto built = app.platform.build_window(spec); !built) {
        lock_shared(app.states.get<SessionMap>().shared)->erase(label);
        return fail(built.error());
    }
    app.platform.set_window_events(label,
                                   [&app](const std::string& window, const WindowEvent& event) {
                                       document_window_event(app, window, event);
                                   });
    {
        auto& order = app.states.get<DocumentOrder>();
        lock_shared(order.shared)->push_back(label);
        auto activation = lock_shared(order.activation);
        activation->insert(activation->begin(), label);
    }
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

Result<void> open_project_path(App& app, const fs::path& requested) {
    fs::path path = requested;
    if (has_extension(path, ".kesmobak"))
        path.replace_extension(".kesmo");
    if (has_extension(path, ".kesmopack"))
        return fail("Opening packages is not available yet");
    auto probe = project::probe_project_header(path);
    if (!probe)
        return fail(open_error(probe.error().message));
    if (*probe == project::HeaderProbe::NotAProject)
        return fail(open_error(std::string(not_a_project)));
    std::error_code error;
    const fs::path canonical = fs::weakly_canonical(path, error);
    {
        std::optional<std::string> open_label;
        {
            auto sessions = lock_shared(app.states.get<SessionMap>().shared);
            for (const auto& [label, session] : *sessions)
                if (!session.project_path.empty() &&
                    fs::weakly_canonical(session.project_path, error) == canonical)
                    open_label = label;
        }
        if (open_label) {
            (void)set_active_frame(app, *open_label);
            return {};
        }
    }
    if (*probe == project::HeaderProbe::Incompatible) {
        auto answer = KESMO_TRY(ask_file_question(app, front_window(app), "incompatible", ""));
        if (answer != "OK")
            return {};
    }
    auto project = project::open_project_file(canonical, nullptr);
    if (!project)
        return fail(open_error(project.error().message));
    std::string text = KESMO_TRY(project::write_manifest_text(*project));
    OpenedDocument opened{std::move(*project), canonical, std::move(text), true, std::nullopt};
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

// --- Document state -------------------------------------------------------

bool has_unsaved_changes(const Session& session) {
    auto text = project::write_manifest_text(session.project());
    return !text || *text != session.saved_text;
}

std::string resolve_document_label(App&, const std::string& label) {
    // No window label is ever replaced before related documents exist.
    return label;
}

std::vector<std::string> ordered_document_labels(App& app) {
    return *lock_shared(app.states.get<DocumentOrder>().shared);
}

void touch_document_order(App& app, const std::string& label) {
    auto activation = lock_shared(app.states.get<DocumentOrder>().activation);
    remove_label(*activation, label);
    activation->insert(activation->begin(), label);
}

namespace {

struct ClosingRecord {
    std::string label;
    bool save = false;
};

Result<std::optional<ClosingRecord>> ask_to_close(App& app, const std::string& label) {
    std::string filename;
    bool changed = false;
    {
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        auto it = sessions->find(label);
        if (it == sessions->end())
            return fail("Editor closed");
        filename = it->second.filename();
        changed = has_unsaved_changes(it->second) || it->second.project_path.empty();
    }
    if (!changed)
        return ClosingRecord{label, false};
    const std::string answer = KESMO_TRY(ask_file_question(app, label, "close", filename));
    if (answer == "Yes")
        return ClosingRecord{label, true};
    if (answer == "No")
        return ClosingRecord{label, false};
    return std::nullopt;
}

} // namespace

Result<CloseAnswer> close_document(App& app, const std::string& label) {
    auto record = KESMO_TRY(ask_to_close(app, label));
    if (!record)
        return CloseAnswer::cancelled;
    if (record->save && !KESMO_TRY(save_document(app, label)))
        return CloseAnswer::cancelled;
    return CloseAnswer::close;
}

Result<bool> save_document(App& app, const std::string& label) {
    auto sessions = lock_shared(app.states.get<SessionMap>().shared);
    auto it = sessions->find(label);
    if (it == sessions->end())
        return fail("Editor closed");
    Session& session = it->second;
    // A document without a file of its own waits for Save As.
    if (session.project_path.empty())
        return false;
    // The file gets the saver's text (deleted resources left out); the
    // session compares against its own manifest text.
    const std::string text = KESMO_TRY(project::write_manifest_text(session.project()));
    const std::string written = KESMO_TRY(project::live_manifest_text(session.project()));
    KESMO_TRY(write_file_atomically(session.project_path, written));
    session.saved_text = text;
    return true;
}

namespace {

// A loose project over an existing one: written whole into a staging folder
// beside it, then published into place all or nothing, the manifest last, so
// a failure partway never leaves the old manifest over new resource bytes.
Result<void> write_loose_over(const project::Project& project, const fs::path& source,
                              const fs::path& target) {
    const fs::path staging = KESMO_TRY(project::create_temp_directory(target.parent_path()));
    const TemporaryFolder cleanup(staging);
    KESMO_TRY(project::write_loose_project(project, source, staging / target.filename(),
                                           held_loose_save_for_tests()));
    return project::publish_staged_files(staging, target.parent_path(), project::Replace::Allow,
                                         target.filename());
}

} // namespace

Result<void> save_related_document(App& app, const std::string& label, SaveKind kind,
                                   const fs::path& target, bool overwrite) {
    if (kind == SaveKind::save) {
        if (!KESMO_TRY(save_document(app, label)))
            return fail("The project has no file yet");
        return {};
    }
    std::optional<project::Project> copy;
    fs::path source;
    {
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        auto it = sessions->find(label);
        if (it == sessions->end())
            return fail("Editor closed");
        copy = it->second.project();
        source = it->second.project_path.empty() ? it->second.temporary_project
                                                 : it->second.project_path;
    }
    std::error_code error;
    const bool exists = fs::exists(target, error);
    if (kind == SaveKind::package)
        return project::save_package(
            *copy, source, target, overwrite ? project::Replace::Allow : project::Replace::Refuse);
    if (exists && overwrite)
        KESMO_TRY(write_loose_over(*copy, source, target));
    else
        KESMO_TRY(project::write_loose_project(*copy, source, target, held_loose_save_for_tests()));
    const fs::path canonical = fs::weakly_canonical(target, error);
    const std::string text = KESMO_TRY(project::write_manifest_text(*copy));
    {
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        if (auto it = sessions->find(label); it != sessions->end()) {
            Session& session = it->second;
            session.project_path = canonical;
            session.project().file_path = canonical;
            session.saved_text = text;
            session.save_in_place = true;
            session.format_code = 4;
            session.temporary_project.clear();
            session.temporary_folder.reset();
        }
    }
    update_recent_projects(app, canonical);
    return {};
}

Result<void> close_all_projects(App& app) {
    if (app.busy.exchange(true))
        return {};
    struct Guard {
        App& app;
        bool exiting = false;
        ~Guard() { release_launch_drain(app, exiting); }
    } guard{app};

    std::vector<ClosingRecord> records;
    std::vector<std::string> labels = ordered_document_labels(app);
    for (auto it = labels.rbegin(); it != labels.rend(); ++it) {
        const std::string& label = *it;
        // A label that moved on, or a window that closed meanwhile, is passed.
        if (resolve_document_label(app, label) != label || !app.platform.has_window(label))
            continue;
        (void)set_active_frame(app, label);
        auto record = KESMO_TRY(ask_to_close(app, label));
        if (!record)
            return {};
        records.push_back(*record);
    }
    for (const ClosingRecord& record : records)
        if (record.save && !KESMO_TRY(save_document(app, record.label)))
            return {};
    std::size_t written = 0;
    auto reopen = [&](std::size_t count) {
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        for (std::size_t i = 0; i < count; ++i)
            if (auto found = sessions->find(records[i].label); found != sessions->end())
                found->second.closing = false;
    };
    for (const ClosingRecord& record : records) {
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        if (auto found = sessions->find(record.label); found != sessions->end()) {
            found->second.closing = true;
            ++written;
        } else {
            break;
        }
    }
    {
        bool all_closing = true;
        {
            auto sessions = lock_shared(app.states.get<SessionMap>().shared);
            for (const auto& [label, session] : *sessions)
                all_closing = all_closing && session.closing;
        }
        if (written != records.size() || !all_closing) {
            reopen(written);
            return {};
        }
    }
    guard.exiting = true;
    exit_with_status(app, 0);
    return {};
}

// --- Window events ---------------------------------------------------------

namespace {

bool is_project_file(const std::string& path) {
    std::string extension = fs::path(path).extension().string();
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return extension == ".kesmo" || extension == ".kesmopack";
}

// A project dropped first opens alone; anything else is inserted.
void document_files_dropped(App& app, const std::string& label, const WindowEvent& event) {
    if (!event.paths.empty() && is_project_file(event.paths.front())) {
        app.runtime.spawn_blocking([&app, path = event.paths.front()] {
            if (auto opened = app.hooks.open_project_request(app, path); !opened)
                app.hooks.open_requested_paths(app, path, opened.error());
        });
        return;
    }
    if (app.hooks.drop_files_on_workspace)
        app.hooks.drop_files_on_workspace(app, label, event.paths, event.drop_x, event.drop_y);
}

// Halves away from zero, into the 32-bit range; not-a-number is 0.
std::int64_t screen_coordinate(double value) {
    if (std::isnan(value))
        return 0;
    return static_cast<std::int64_t>(
        std::clamp(std::round(value), double(INT32_MIN), double(INT32_MAX)));
}

// Where the floating timeline is, in the document window's units for the
// position and the timeline's own for the size.
void send_timeline_geometry(App& app, const std::string& document_label, const std::string& label) {
    auto bounds = app.platform.inner_bounds(label);
    auto own = app.platform.scale_factor(label);
    // A factor of 0 or worse would put infinities in the event.
    if (!bounds || !own || !(*own > 0) || !std::isfinite(*own))
        return;
    std::int64_t x = bounds->x;
    std::int64_t y = bounds->y;
    if (auto document = app.platform.scale_factor(document_label)) {
        x = screen_coordinate(bounds->x * *document / *own);
        y = screen_coordinate(bounds->y * *document / *own);
    }
    (void)workspace_native_event(
        app, document_label,
        json::Object{{"height", json::Value::from_double(bounds->height / *own)},
                     {"kind", "geometry"},
                     {"name", "timeline"},
                     {"screen", json::Array{json::Value::integer(x), json::Value::integer(y)}},
                     {"width", json::Value::from_double(bounds->width / *own)}});
}

} // namespace

void preferences_window_event(App& app, const std::string& owner,
                              const std::vector<std::string>& disabled, const std::string&,
                              const WindowEvent& event) {
    if (event.kind != WindowEventKind::destroyed)
        return;
    for (const std::string& window : disabled)
        (void)app.platform.set_enabled(window, true);
    if (auto visible = app.platform.is_visible(owner); visible && *visible)
        (void)app.platform.focus(owner);
}

void document_window_event(App& app, const std::string& label, const WindowEvent& event) {
    switch (event.kind) {
    case WindowEventKind::focused: {
        {
            auto recent = lock_shared(app.states.get<Mcp>().recent_documents);
            remove_label(*recent, label);
            recent->push_back(label);
        }
        touch_document_order(app, label);
        return;
    }
    case WindowEventKind::close_requested:
        event.prevented = true;
        app.runtime.spawn([&app] { close_button_quit_task(app); });
        return;
    case WindowEventKind::files_dropped:
        document_files_dropped(app, label, event);
        return;
    case WindowEventKind::destroyed:
        break;
    default:
        return;
    }
    auto& order = app.states.get<DocumentOrder>();
    remove_label(*lock_shared(order.shared), label);
    remove_label(*lock_shared(order.activation), label);
    for (const std::string& other : ordered_document_labels(app))
        (void)app.platform.evaluate(other, "window.refreshDocumentTabs?.()");
    if (!app.busy.load()) {
        bool active = false;
        {
            auto frame = lock_shared(app.states.get<ActiveFrame>().shared);
            active = *frame == label;
        }
        if (active) {
            const auto activation = *lock_shared(order.activation);
            const std::string next = activation.empty() ? "shell" : activation.front();
            if (app.platform.has_window(next))
                (void)set_active_frame(app, next);
        }
    }
    const std::string id = label.starts_with("editor-") ? label.substr(7) : std::string();
    if (!id.empty())
        for (const char* name : {"File", "Edit", "Insert", "Modify"}) {
            const std::string toolbar = std::string("toolbar-") + name + "-" + id;
            if (app.platform.has_window(toolbar))
                (void)app.platform.destroy(toolbar);
        }
    for (const std::string& other : app.platform.window_labels())
        if (const auto pane = parse_pane_label(other); pane && pane->id == id)
            (void)app.platform.destroy(other);
    std::vector<std::string> children;
    {
        auto relations = lock_shared(app.states.get<Relations>().shared);
        relations->erase(label);
        for (const auto& [child, relation] : *relations)
            if (relation.kind != 0 && relation.owner == label)
                children.push_back(child);
    }
    for (const std::string& child : children)
        (void)app.platform.destroy(child);
    {
        auto& mcp = app.states.get<Mcp>();
        remove_label(*lock_shared(mcp.recent_documents), label);
    }
    {
        std::optional<Session> removed;
        {
            auto sessions = lock_shared(app.states.get<SessionMap>().shared);
            if (auto it = sessions->find(label); it != sessions->end()) {
                removed = std::move(it->second);
                sessions->erase(it);
            }
        }
        // The open project goes with the session, outside the lock.
    }
    app.states.get<Mcp>().wake.notify_all();
    const std::string timeline = replace_editor_label(label);
    if (app.platform.has_window(timeline))
        (void)app.platform.close(timeline);
}

void timeline_page_load(App& app, const std::string& label, const std::string& document_id,
                        bool focus_time, const std::string& url, PageLoad event) {
    std::string token;
    {
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        auto it = sessions->find(session_label(label));
        if (it == sessions->end())
            return;
        it->second.timeline_open = true;
        it->second.timeline_token.reset();
        if (event != PageLoad::finished || !is_editor_page_url(url))
            return;
        token = new_page_token();
        it->second.timeline_token = token;
    }
    if (!is_decimal(document_id))
        return;
    std::string script = "window.openEditor('" + document_id + "','" + token + "',true)";
    if (focus_time)
        script += ".then(() => window.kesmoWorkspace.focusTimelineClock())";
    (void)app.platform.evaluate(label, script);
    refresh_document_windows(app, label);
}

void timeline_window_event(App& app, const std::string& document_label,
                           const std::shared_ptr<std::atomic<bool>>& had_focus,
                           const std::string& label, const WindowEvent& event) {
    if (event.kind == WindowEventKind::moved || event.kind == WindowEventKind::resized) {
        send_timeline_geometry(app, document_label, label);
        return;
    }
    if (event.kind == WindowEventKind::close_requested) {
        auto focused = app.platform.is_focused(label);
        had_focus->store(focused && *focused);
        (void)workspace_native_event(app, document_label,
                                     json::Object{{"kind", "close"}, {"name", "timeline"}});
        return;
    }
    if (event.kind != WindowEventKind::destroyed)
        return;
    {
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        if (auto it = sessions->find(document_label); it != sessions->end()) {
            it->second.timeline_open = false;
            it->second.timeline_token.reset();
        }
    }
    if (!app.platform.has_window(document_label))
        return;
    (void)app.platform.evaluate(document_label, "window.refreshEditor?.()");
    if (had_focus->load())
        (void)app.platform.focus(document_label);
}

Result<SaveTarget> session_of_label(App& app, const std::string& label, const std::string& document,
                                    const std::string& page, const std::string& target) {
    auto sessions = lock_shared(app.states.get<SessionMap>().shared);
    auto caller = sessions->find(label);
    if (caller == sessions->end())
        return fail("Editor closed");
    KESMO_TRY(check_page_route(caller->second, label, document, page));
    auto it = sessions->find(target);
    if (it == sessions->end())
        return fail("Parent editor closed");
    if (it->second.closing)
        return fail("Editor is closing");
    const Session& session = it->second;
    return SaveTarget{session.project_path.string(), session.format_code,
                      session.save_in_place && session.storage_kind == 2};
}

// --- Registration -----------------------------------------------------------

namespace {

// The failure goes to standard error at once; the user sees it in the
// front window without holding up the launches queued behind it.
void report_open_failure(App& app, const std::string& path, const Error& error) {
    std::fprintf(stderr, "Cannot open %s: %s\n", path.c_str(), error.message.c_str());
    if (is_open_error(error)) {
        app.runtime.spawn_blocking([&app, path, error] {
            (void)read_project_candidate(app, front_window(app), path, error.message);
        });
        return;
    }
    MessageDialog dialog;
    dialog.title = "Kesmo Studio";
    dialog.message = "Cannot open " + path + "\n" + error.message;
    dialog.buttons = {"OK"};
    (void)app.platform.message_dialog(dialog);
}

// `open_project` from a page: chooses and checks the path, then opens it.
Result<json::Value> open_project_body(CommandCall& call) {
    App& app = call.app;
    const std::string& label = call.label;
    const std::string source = *call.get<std::string>("source");
    const auto document = call.get<std::string>("document");
    const auto page = call.get<std::string>("page");
    const auto given_path = call.get<std::string>("path");
    if (label != "shell") {
        if (source != "recent" && source != "file")
            return fail("Unknown project selection");
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        auto it = sessions->find(label);
        if (it == sessions->end())
            return fail("Editor closed");
        KESMO_TRY(check_page_route(it->second, label, document.value_or(""), page.value_or("")));
    }
    const auto resources = app.paths.resources ? app.paths.resources : program_resource_folder();
    if (!resources)
        return fail("The application's resources cannot be found");
    const fs::path samples = *resources / "resources" / "samples";
    auto open = [&](const std::string& path) -> Result<json::Value> {
        auto probe = project::probe_project_header(path);
        if (probe && *probe == project::HeaderProbe::NotAProject) {
            KESMO_TRY(ask_file_question(app, label, "invalid-project", ""));
            return json::Value(nullptr);
        }
        auto opened = open_project_request(app, {path});
        if (!opened) {
            if (!is_open_error(opened.error()))
                return fail(opened.error());
            KESMO_TRY(read_project_candidate(app, label, path, opened.error().message));
        }
        return json::Value(nullptr);
    };
    if (source == "file") {
        FileDialog dialog;
        dialog.mode = FileDialog::Mode::open_file;
        dialog.folder = KESMO_TRY(open_picker_folder(app)).string();
        dialog.parent = label;
        const auto labels = call.get<std::array<std::string, 4>>("pickerLabels");
        dialog.title = labels ? (*labels)[0] : "Open Project";
        dialog.filters = labels ? std::vector<std::string>(labels->begin() + 1, labels->end())
                                : std::vector<std::string>{"Supported Files (*.kesmo *.kesmopack)",
                                                           "Project Files (*.kesmo)",
                                                           "Package Files (*.kesmopack)"};
        const auto chosen = app.platform.file_dialog(dialog);
        if (!chosen || chosen->empty())
            return json::Value(nullptr);
        return open(chosen->front());
    }
    if (source == "recent") {
        std::optional<std::string> path = given_path;
        if (!path && label == "shell")
            path = document;
        if (!path)
            return fail("Missing recent project");
        const std::string confirmed = KESMO_TRY(require_recent_project(*path));
        std::error_code error;
        if (fs::exists(confirmed, error))
            return open(confirmed);
        const std::string answer =
            KESMO_TRY(ask_file_question(app, label, "recent-missing", confirmed));
        if (answer == "Yes")
            KESMO_TRY(remove_recent_project(app, confirmed));
        return json::Value(nullptr);
    }
    if (source == "sample" && label == "shell") {
        if (!document)
            return fail("Missing sample name");
        const bool valid =
            !document->empty() && std::all_of(document->begin(), document->end(), [](char c) {
                return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
            });
        if (!valid)
            return fail("Invalid sample name");
        return open((samples / (*document + ".kesmopack")).string());
    }
    if (source == "banner" && label == "shell")
        return open((samples / "responsive-banner.kesmopack").string());
    if (source == "teaser" && label == "shell")
        return open((samples / "teaser" / "Kesmo4-Teaser.kesmo").string());
    return fail("Unknown project selection");
}

} // namespace

void register_document_services(App& app) {
    app.hooks.open_project_request = [](App& app, const std::string& path) {
        return open_project_request(app, {path});
    };
    app.hooks.open_requested_paths = report_open_failure;
    app.hooks.close_all_projects = close_all_projects;
    set_command_body(app, "open_project", open_project_body);
    register_editing_commands(app);
}

} // namespace kesmo::app
