#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <kesmo/app/documents/document_state.hpp>
#include <kesmo/app/state/states.hpp>
#include <kesmo/app/state/window_labels.hpp>
#include <kesmo/app/updates/update_check.hpp>
#include <kesmo/app/updates/update_command.hpp>
#include <kesmo/project/document/manifest.hpp>

namespace kesmo::app {

namespace {

Error fail(std::string_view message) {
    return Error(std::string(message));
}

Shared<std::optional<UpdateRelease>>& release_slot(App& app) {
    return app.states.get<Product>().release;
}

std::optional<UpdateRelease> copy_release(App& app) {
    return *lock_shared(release_slot(app));
}

void store_release(App& app, std::optional<UpdateRelease> release) {
    *lock_shared(release_slot(app)) = std::move(release);
}

json::Value status_answer(const std::optional<UpdateRelease>& release) {
    if (!release)
        return json::Object{{"available", false}};
    return json::Object::from_unsorted({{"available", true},
                                        {"version", release->version},
                                        {"notes", release->notes},
                                        {"notesFailed", release->notes_failed},
                                        {"download", false}});
}

Result<std::optional<UpdateRelease>> fetch_update_feed(App& app) {
    UpdateSource source = update_source_from_environment();
    // Quitting stops a request in progress.
    source.cancel = [&app] { return app.runtime.stopping(); };
    return check_release_feed(source, application_version);
}

bool is_product_label(std::string_view label) {
    return label == "shell" || label.starts_with("editor-");
}

// The focused shell or document window, else the shell, else none.
std::optional<std::string> activate_document_window(App& app) {
    for (const std::string& label : app.platform.window_labels())
        if (is_product_label(label))
            if (auto focused = app.platform.is_focused(label); focused && *focused)
                return label;
    if (app.platform.has_window("shell"))
        return std::string("shell");
    return std::nullopt;
}

std::chrono::milliseconds start_up_delay() {
    if (const char* text = std::getenv("KESMO_TEST_UPDATE_DELAY_MS")) {
        char* end = nullptr;
        const long long value = std::strtoll(text, &end, 10);
        if (*text && end && *end == '\0' && value >= 0)
            return std::chrono::milliseconds(value);
    }
    return std::chrono::seconds(30);
}

} // namespace

Result<json::Value> run_update_query(App& app, std::string_view action) {
    if (action == "check") {
        // A failed check leaves the slot as it was.
        store_release(app, KESMO_TRY(fetch_update_feed(app)));
    } else if (action != "status") {
        return std::unexpected(fail("Unknown update action"));
    }
    return status_answer(copy_release(app));
}

Result<json::Value> open_update_link(App& app, const std::optional<UpdateRelease>& release) {
    if (!release)
        return std::unexpected(fail("No update is available."));
    if (release->notes_failed)
        return std::unexpected(fail("Failed to load release notes."));
    const std::string& link = release->open_url ? *release->open_url : *release->download_url;
    KESMO_TRY(app.platform.open_in_browser(link));
    return json::Object{{"opened", true}};
}

bool has_modified_projects(App& app) {
    auto relations = lock_shared(app.states.get<Relations>().shared);
    auto sessions = lock_shared(app.states.get<SessionMap>().shared);
    for (const auto& [label, session] : *sessions) {
        // A manifest that cannot be written counts as changed.
        if (has_unsaved_changes(session))
            return true;
        const bool related_child = relations->contains(label) || session.related_kind != 0;
        // Only a project folder opened as itself is safe to leave; a backup
        // or a document without a folder of its own would be lost.
        if (!related_child && (session.opened_from_backup() || session.project_path.empty()))
            return true;
    }
    return false;
}

json::Value update_failure(std::string_view message, std::string_view detail) {
    return json::Object::from_unsorted(
        {{"failed", std::string(message)}, {"detail", std::string(detail)}});
}

Result<json::Value> product_update(App& app, std::string_view label, std::string_view action) {
    KESMO_TRY(require_product_window(label));
    if (action == "download")
        return open_update_link(app, copy_release(app));
    if (action == "install") {
        if (has_modified_projects(app))
            return std::unexpected(
                fail("Save or close your modified projects before installing the update."));
        return update_failure("Cannot find the downloaded update.", "");
    }
    if (action == "stop")
        return json::Object{{"stopped", true}};
    return run_update_query(app, action);
}

void update_thread(App& app) {
    // The runtime stopping wakes the wait, so that quitting never waits on
    // this thread. Only the runtime is read while waiting: it outlives the
    // application, whose owner may drop it first.
    Runtime& runtime = app.runtime;
    const auto until = std::chrono::steady_clock::now() + start_up_delay();
    {
        struct Wake {
            std::mutex mutex;
            std::condition_variable stopped;
            bool stopping = false;
        };
        auto wake = std::make_shared<Wake>();
        const StopWatch watch = runtime.watch_stop([wake] {
            std::lock_guard lock(wake->mutex);
            wake->stopping = true;
            wake->stopped.notify_all();
        });
        std::unique_lock lock(wake->mutex);
        wake->stopped.wait_until(lock, until, [&] { return wake->stopping; });
    }
    if (runtime.stopping() || !lock_shared(app.states.get<Requests>().preferences)->auto_updates)
        return;
    auto outcome = fetch_update_feed(app);
    // A failure or nothing newer is silent and keeps what the slot holds.
    if (!outcome || !*outcome)
        return;
    store_release(app, std::move(*outcome));
    if (auto label = activate_document_window(app))
        (void)app.platform.evaluate(*label, std::string(show_update_script));
}

} // namespace kesmo::app
