#include <cstdio>

#include <kesmo/app/shell/launches.hpp>
#include <kesmo/app/shell/placement.hpp>
#include <kesmo/app/shell/run_events.hpp>
#include <kesmo/text/ascii.hpp>

namespace kesmo::app {

namespace {

bool has_open_session(const std::map<std::string, Session>& sessions) {
    for (const auto& [label, session] : sessions)
        if (!session.closing)
            return true;
    return false;
}

} // namespace

std::optional<std::string> file_url_path(std::string_view url) {
    constexpr std::string_view scheme = "file://";
    if (url.size() < scheme.size())
        return std::nullopt;
    if (!text::equals_ignoring_ascii_case(url.substr(0, 4), "file") || url.substr(4, 3) != "://")
        return std::nullopt;
    url.remove_prefix(scheme.size());
    const std::size_t slash = url.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    const std::string_view host = url.substr(0, slash);
    if (!host.empty() && host != "localhost")
        return std::nullopt;
    std::string_view encoded = url.substr(slash);
    // A query or fragment is no part of the file's path.
    encoded = encoded.substr(0, std::min(encoded.find('?'), encoded.find('#')));
    std::string path;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            path += encoded[i];
            continue;
        }
        if (i + 2 >= encoded.size() || text::hex_digit_value(encoded[i + 1]) < 0 ||
            text::hex_digit_value(encoded[i + 2]) < 0)
            return std::nullopt;
        path += static_cast<char>(text::hex_digit_value(encoded[i + 1]) * 16 +
                                  text::hex_digit_value(encoded[i + 2]));
        i += 2;
    }
    if (path.find('\0') != std::string::npos)
        return std::nullopt;
    return path;
}

namespace {

void quit_task(App& app, const char* prefix) {
    app.runtime.spawn([&app, prefix] {
        if (auto closed = app.documents.close_all(app); !closed)
            std::fprintf(stderr, "%s%s\n", prefix, closed.error().message.c_str());
    });
}

} // namespace

void exit_request_task(App& app) {
    if (app.documents.unattended_quit) {
        // It writes files: on the blocking pool.
        app.runtime.spawn_blocking([&app] { app.documents.unattended_quit(app); });
        return;
    }
    quit_task(app, "Cannot close all projects: ");
}

void close_button_quit_task(App& app) {
    quit_task(app, "Closing Kesmo Studio: ");
}

QuitAnswer should_terminate(App* app) {
    if (app == nullptr)
        return QuitAnswer::now;
    auto& sessions = app->states.get<SessionMap>();
    {
        auto guard = sessions.shared.try_lock();
        if (guard && !has_open_session(**guard))
            return QuitAnswer::now;
    }
    exit_request_task(*app);
    return QuitAnswer::cancel;
}

void handle_run_event(App& app, bool interactive, RunEvent& event) {
    switch (event.kind) {
    case RunEvent::Kind::exit_requested: {
        if (!interactive || event.exit_code)
            return;
        bool open = false;
        {
            auto guard = lock_shared(app.states.get<SessionMap>().shared);
            open = has_open_session(*guard);
        }
        if (!open)
            return;
        event.prevented = true;
        exit_request_task(app);
        return;
    }
    case RunEvent::Kind::opened: {
        if (!interactive)
            return;
        std::vector<std::string> paths;
        for (const std::string& url : event.urls)
            if (auto path = file_url_path(url))
                paths.push_back(std::move(*path));
        if (!paths.empty())
            push_launch(app, std::move(paths));
        return;
    }
    case RunEvent::Kind::reopen:
        if (interactive)
            push_launch(app, {});
        return;
    case RunEvent::Kind::exit: {
        if (interactive)
            save_main_window_placement(app);
        // Dropping the registration removes this process's discovery record.
        std::shared_ptr<void> registration;
        if (app.states.get<Mcp>().registration.with(
                [&](std::shared_ptr<void>& slot) { registration = std::move(slot); }))
            registration.reset();
        return;
    }
    case RunEvent::Kind::ready:
        return;
    }
}

} // namespace kesmo::app
