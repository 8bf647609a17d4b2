#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <kesmo/app/assistant/endpoint/server.hpp>
#include <kesmo/app/documents/auto_backup.hpp>
#include <kesmo/app/documents/documents.hpp>
#include <kesmo/app/documents/editor_stand_in.hpp>
#include <kesmo/app/documents/unattended_quit.hpp>
#include <kesmo/app/documents/window_events.hpp>
#include <kesmo/app/edits/stage_inserts.hpp>
#include <kesmo/app/jobs/command_line_jobs.hpp>
#include <kesmo/app/output/html_preview.hpp>
#include <kesmo/app/pages/command_bodies.hpp>
#include <kesmo/app/pages/dispatch.hpp>
#include <kesmo/app/pages/export_functions.hpp>
#include <kesmo/app/pages/interface_settings.hpp>
#include <kesmo/app/pages/permissions.hpp>
#include <kesmo/app/pages/window_frame.hpp>
#include <kesmo/app/platform/headless.hpp>
#include <kesmo/app/platform/single_instance.hpp>
#include <kesmo/app/shell/content_exits.hpp>
#include <kesmo/app/shell/launches.hpp>
#include <kesmo/app/shell/placement.hpp>
#include <kesmo/app/shell/run_events.hpp>
#include <kesmo/app/shell/running_line.hpp>
#include <kesmo/app/shell/sample_images.hpp>
#include <kesmo/app/shell/startup.hpp>
#include <kesmo/app/speech/speech_services.hpp>
#include <kesmo/app/stage/stage_server.hpp>
#include <kesmo/app/state/media_probe.hpp>
#include <kesmo/app/state/settings_store.hpp>
#include <kesmo/app/updates/update_command.hpp>
#include <kesmo/media/media_prober.hpp>
#include <kesmo/project/storage/digest.hpp>
#include <kesmo/project/storage/settings_json.hpp>
#include <kesmo/userdirs/userdirs.hpp>

namespace kesmo::app {

namespace fs = std::filesystem;

namespace {

// Set once, by the first setup step of the process.
std::once_flag ffmpeg_location_once;
std::optional<fs::path> ffmpeg_location_value;
std::once_flag app_handle_once;
std::atomic<App*> app_handle{nullptr};

void report(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
}

void load_preferences(App& app, const std::optional<settings::SettingsProfile>& profile,
                      const fs::path& backup_path) {
    auto& requests = app.states.get<Requests>();
    const settings::SettingsProfile empty;
    const settings::SettingsProfile& source = profile ? *profile : empty;
    *lock_shared(requests.workspace) = settings::migrate_window_state(source);
    *lock_shared(requests.breakpoint_presets) = settings::migrate_breakpoint_presets(source);

    settings::Preferences preferences;
    std::error_code missing;
    if (fs::exists(backup_path, missing)) {
        // The stored preferences win; the INI only seeds a first run.
        auto text = settings::read_settings_text(backup_path);
        if (!text) {
            report("Cannot read backup settings: " + text.error().message);
        } else if (auto read = settings::read_preferences(*text)) {
            preferences = *read;
        } else {
            report("Ignoring invalid backup settings in " + backup_path.string());
        }
    } else {
        settings::migrate_profile_settings(source, preferences);
        if (auto stored =
                project::write_settings_json(backup_path, settings::preferences_json(preferences));
            !stored)
            report("Cannot store backup settings: " + stored.error().message);
    }
    *lock_shared(requests.appearance) = preferences.appearance;
    *lock_shared(requests.preferences) = std::move(preferences);
}

std::string read_whole(const fs::path& path, std::error_code& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::error_code(errno ? errno : ENOENT, std::generic_category());
        return {};
    }
    std::ostringstream text;
    text << in.rdbuf();
    return std::move(text).str();
}

Result<void> store_accepted_digest(App& app, const fs::path& settings_path,
                                   const std::string& digest) {
    const settings::SettingsEntry entry{"AcceptedLicenseDigest", std::vector<std::string>{digest}};
    return settings::update_settings_ini(settings_path, "Kesmo", {&entry, 1}, app.clock());
}

} // namespace

void register_state_objects(App& app, bool interactive) {
    StateTable& states = app.states;
    if (interactive)
        states.add<Launches>("Launches");
    states.add<Mcp>("Mcp");
    states.add<DroppedFiles>("DroppedFiles");
    states.add<SessionMap>("SessionMap");
    states.add<DocumentOrder>("DocumentOrder");
    states.add<ActiveFrame>("ActiveFrame");
    states.add<PendingMinimum>("PendingMinimum");
    states.add<Placement>("Placement");
    states.add<EditorClipboard>("EditorClipboard");
    states.add<VideoJobs>("VideoJobs");
    states.add<HtmlJobs>("HtmlJobs");
    states.add<HtmlPreviews>("HtmlPreviews");
    states.add<ExportFolders>("ExportFolders");
    states.add<ThumbnailJobs>("ThumbnailJobs");
    states.add<ProjectTransitions>("ProjectTransitions");
    states.add<Requests>("Requests");
    states.add<Prompts>("Prompts");
    states.add<Relations>("Relations");
    states.add<Product>("Product");
    states.add<CanvasInserts>("CanvasInserts");
    states.add<StyleClipboard>("StyleClipboard");
}

void assemble_application(App& app, bool interactive) {
    register_state_objects(app, interactive);
    register_document_services(app);
    register_command_line_jobs(app);
    speech::register_speech_services(app);
    register_page_commands(app);
    app.hooks.endpoint_step = mcp_endpoint_step;
    app.hooks.update_check_loop = update_thread;
    app.hooks.auto_backup_loop = auto_backup_loop;
    app.platform.set_app_window_events(
        [&app, interactive](const std::string& label, const WindowEvent& event) {
            if (interactive)
                record_focused_label(app, label, event);
            record_window_placement(app, label, event);
            apply_pending_minimum(app, label, event);
            if (event.kind == WindowEventKind::destroyed)
                forget_content_exits(app, label);
        });
    app.platform.set_content_exit_handler(
        [&app](const std::string& label) { reload_after_content_exit(app, label); });
    // Each picture is read on the blocking pool: a slow disk holds no window.
    app.platform.set_resource_handler([&app](std::string path, SchemeReply reply) {
        app.runtime.spawn_blocking([&app, path = std::move(path), reply = std::move(reply)] {
            reply(serve_sample_image(app, path));
        });
    });
    app.platform.set_command_handler(
        [](const Invocation& invocation) {
            if (!is_page_command(invocation.command))
                return Admission::unknown;
            return command_permitted(invocation.label, invocation.command) ? Admission::admitted
                                                                           : Admission::not_allowed;
        },
        [&app](Invocation invocation) { return dispatch_invoke(app, std::move(invocation)); });
}

Result<void> setup_app(App& app, StartupContext context) {
    // 1. The extra place of the video encoder, in every mode.
    const fs::path data_folder = KESMO_TRY(userdirs::app_data_folder());
    std::call_once(ffmpeg_location_once,
                   [&] { ffmpeg_location_value = data_folder / "tools" / "ffmpeg"; });

    if (!context.interactive()) {
        // 7. The job thread ends the process with the job's status.
        app.runtime.spawn_blocking([&app, mode = *context.mode] {
            if (auto done = app.hooks.run_command_line_job(app, mode); !done) {
                report(done.error().message);
                exit_application(app, 1);
                return;
            }
            exit_application(app, 0);
        });
        return {};
    }

    // 2. No native menu here, and the platform's quit request stands in for
    // the Dock's question (should_terminate keeps its decision).
    std::call_once(app_handle_once, [&] { app_handle = &app; });

    // 3. The settings profile.
    std::optional<settings::SettingsProfile> profile;
    if (const auto ini = settings::settings_ini_path()) {
        if (auto text = settings::read_settings_text(*ini)) {
            profile = settings::parse_settings_ini(*text);
        } else {
            report("Cannot read Kesmo Studio settings: " + text.error().message);
            profile = settings::SettingsProfile{};
        }
    }

    // 4. The preferences.
    const fs::path backup_path = KESMO_TRY(settings::backup_settings_path());
    load_preferences(app, profile, backup_path);
    apply_desktop_theme(app);

    // The update check reads whether automatic updates are on, so it starts
    // once the preferences are in. It runs on the blocking pool, whose stop
    // waits for it: a thread of its own could still be asleep on the
    // application after it is gone.
    if (app.hooks.update_check_loop)
        app.runtime.spawn_blocking([&app] { app.hooks.update_check_loop(app); });

    // 5. The auto-backup thread, when one is built in; the runtime's stop
    // joins it.
    if (app.hooks.auto_backup_loop)
        (void)app.runtime.spawn_thread([&app] { app.hooks.auto_backup_loop(app); });

    // 6. Where the main window was.
    restore_main_window_placement(app);

    // 8./9. The agreement first, then the welcome window.
    NextStep next = [paths = std::move(context.launch_paths)](App& app) mutable {
        return open_shell_window(app, std::move(paths));
    };
    auto pending =
        KESMO_TRY(check_first_launch_agreement(app, std::move(next), context.accept_agreement));
    if (pending)
        return (*pending)(app);
    return {};
}

App* registered_app_handle() {
    return app_handle.load();
}

Result<void> open_shell_window(App& app, std::vector<std::string> launch_paths) {
    if (app.hooks.endpoint_step)
        app.hooks.endpoint_step(app);
    KESMO_TRY(show_welcome_window(app));
    if (launch_paths.empty())
        KESMO_TRY(app.platform.focus("shell"));
    report(running_line(app));
    push_first_launch(app, std::move(launch_paths));
    return {};
}

Result<void> show_welcome_window(App& app) {
    WindowSpec spec;
    spec.label = "shell";
    spec.page = "/welcome/index.html";
    spec.title = std::string(product_name);
    spec.inner_width = 1100;
    spec.inner_height = 720;
    // Shown once placed: a window manager takes a maximise of a mapped window
    // before the size and position asked just ahead of it, and would keep
    // the built size as the normal one.
    spec.visible = false;
    KESMO_TRY(app.platform.build_window(spec));
    app.platform.set_window_events("shell",
                                   [&app](const std::string& label, const WindowEvent& event) {
                                       on_shell_window_event(app, label, event);
                                   });
    KESMO_TRY(restore_window_placement(app, "shell"));
    return app.platform.show("shell");
}

std::string agreement_digest(std::string_view text) {
    std::string normalized;
    normalized.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            normalized += text[i];
    return project::sha256_hex(normalized);
}

Result<std::optional<NextStep>> check_first_launch_agreement(App& app, NextStep next,
                                                             bool accept_unasked) {
    const auto ini = settings::settings_ini_path();
    if (!ini || !app.paths.resources)
        return std::optional<NextStep>(std::move(next));
    const fs::path file = *app.paths.resources / "license.en.txt";
    std::error_code error;
    const std::string text = read_whole(file, error);
    if (error) {
        report("License agreement not found: " + file.string() + ": " + error.message());
        return std::optional<NextStep>(std::move(next));
    }
    const std::string digest = agreement_digest(text);
    if (auto profile = settings::load_settings_ini(ini)) {
        const auto accepted = settings::settings_value(*profile, "Kesmo/AcceptedLicenseDigest");
        if (accepted && accepted->size() == 1 && accepted->front() == digest)
            return std::optional<NextStep>(std::move(next));
    }
    // --accept-agreement: accepted as the window's Accept would, without
    // showing it.
    if (accept_unasked) {
        KESMO_TRY(store_accepted_digest(app, *ini, digest));
        return std::optional<NextStep>(std::move(next));
    }
    auto& gate = app.states.add<Gate>("Gate");
    {
        auto guard = lock_shared(gate.shared);
        if (!*guard)
            *guard = PendingAgreement{std::move(next), digest, *ini};
    }
    WindowSpec spec;
    spec.label = "license-agreement";
    spec.page = "/license-agreement/index.html";
    spec.title = std::string(product_name);
    spec.inner_width = 640;
    spec.inner_height = 520;
    spec.min_width = 400;
    spec.min_height = 300;
    spec.focused = true;
    spec.initialization_script = "window.kesmoLicenseText = " + json::quote(text) + ";";
    KESMO_TRY(app.platform.build_window(spec));
    app.platform.set_window_events("license-agreement",
                                   [&app](const std::string& label, const WindowEvent& event) {
                                       agreement_window_events(app, label, event);
                                   });
    return std::optional<NextStep>();
}

Result<json::Value> answer_license_agreement(App& app, bool accept) {
    Gate* gate = app.states.find<Gate>();
    if (gate == nullptr)
        return json::Value(nullptr);
    std::string digest;
    fs::path settings_path;
    {
        auto guard = lock_shared(gate->shared);
        if (!*guard)
            return json::Value(nullptr);
        digest = (*guard)->digest;
        settings_path = (*guard)->settings_path;
    }
    if (!accept) {
        exit_application(app, 0);
        return json::Value(nullptr);
    }
    KESMO_TRY(store_accepted_digest(app, settings_path, digest));
    std::optional<PendingAgreement> pending;
    {
        auto guard = lock_shared(gate->shared);
        pending.swap(*guard);
    }
    if (pending)
        app.platform.post([&app, next = std::move(pending->next)] {
            (void)app.platform.destroy("license-agreement");
            if (auto started = next(app); !started) {
                report("Kesmo Studio: " + started.error().message);
                exit_application(app, 101);
            }
        });
    return json::Value(nullptr);
}

void agreement_window_events(App& app, const std::string&, const WindowEvent& event) {
    if (event.kind != WindowEventKind::close_requested && event.kind != WindowEventKind::destroyed)
        return;
    Gate* gate = app.states.find<Gate>();
    if (gate != nullptr && lock_shared(gate->shared)->has_value())
        exit_application(app, 0);
}

namespace {

// Written by the signal handler, read by the thread that asks to quit.
int exit_signal_pipe[2] = {-1, -1};

void note_exit_signal(int signal) {
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    (void)!::write(exit_signal_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

void watch_exit_signals(Platform& platform) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Threads started after this inherit the mask. Libraries may have
    // started threads of their own already (WebKit's allocator does, as it
    // loads), so the signals are caught by a handler wherever they land,
    // and one thread turns them into quit requests.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    if (exit_signal_pipe[0] < 0 && ::pipe2(exit_signal_pipe, O_CLOEXEC) != 0) {
        report("Kesmo Studio: cannot watch for quit signals: " + std::string(std::strerror(errno)));
        return;
    }
    struct sigaction action {};
    action.sa_handler = note_exit_signal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::thread([&platform, signals] {
        pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
        for (;;) {
            char byte = 0;
            const ssize_t got = ::read(exit_signal_pipe[0], &byte, 1);
            if (got == 1)
                platform.request_quit();
            else if (got < 0 && errno != EINTR)
                return;
        }
    }).detach();
}

std::optional<fs::path> extra_ffmpeg_location() {
    return ffmpeg_location_value;
}

int run_application(Platform& platform, const StartupContext& context) {
    // Asked of every platform; only macOS has these switches.
    platform.write_user_default("NSDisabledDictationMenuItem", true);
    platform.write_user_default("NSDisabledCharacterPaletteMenuItem", true);
    platform.write_user_default("NSFullScreenMenuItemEverywhere", false);
    if (::getpid() == ::gettid())
        platform.set_automatic_window_tabbing(false);
    else
        report("Window tabs stay on: startup is not on the main thread");
    Runtime runtime;
    App app(platform, runtime, AppPaths{program_resource_folder()});
    app.states.add<MediaProbe>("media probe").prober = media::shared_media_prober();
    const bool interactive = context.interactive();
    // Registered first: a second launch may arrive as soon as we listen.
    assemble_application(app, interactive);
    // Without a display, document windows get the editor page's stand-in, so
    // that edits from the command line or the assistant tools are answered.
    // Its file questions get their Cancel button, as every headless question
    // does, so a quit with unsaved changes is called off instead of waiting.
    if (auto* headless = dynamic_cast<HeadlessPlatform*>(&platform)) {
        // The save questions of a quit would all be called off: unsaved
        // documents are backed up beside their projects instead.
        app.hooks.unattended_quit = quit_unattended;
        auto policy = std::make_shared<EditorPagePolicy>();
        policy->file_answer = [](const json::Value&) {
            return std::optional<std::string>("Cancel");
        };
        install_editor_page_stand_in(app, *headless, std::move(policy),
                                     std::make_shared<EditorPageLog>());
    } else {
        // A window shows its document's stage from the stage page server.
        serve_stage_pages(app);
    }
    std::unique_ptr<SingleInstance> instance;
    if (interactive) {
        auto folder = single_instance_folder();
        std::error_code error;
        const fs::path working_folder = fs::current_path(error);
        std::vector<std::string> arguments{"Kesmo"};
        arguments.insert(arguments.end(), context.launch_paths.begin(), context.launch_paths.end());
        // The launch paths are already filtered; "--" keeps them paths.
        arguments.insert(arguments.begin() + 1, "--");
        auto acquired =
            folder ? SingleInstance::acquire(*folder, arguments, working_folder,
                                             [&app](std::vector<std::string> args, fs::path cwd) {
                                                 second_launch_handler(app, args, cwd);
                                             })
                   : fail(folder.error());
        if (!acquired) {
            report("Kesmo Studio: single instance: " + acquired.error().message);
            return 101;
        }
        if (std::holds_alternative<SingleInstance::HandedOver>(*acquired))
            return 0;
        instance = std::move(std::get<std::unique_ptr<SingleInstance>>(*acquired));
    }

    bool setup_failed = false;
    const int status = platform.run([&](RunEvent& event) {
        if (event.kind == RunEvent::Kind::ready) {
            if (auto ready = setup_app(app, context); !ready) {
                report("Kesmo Studio: " + ready.error().message);
                setup_failed = true;
                platform.exit(101);
            }
            return;
        }
        handle_run_event(app, interactive, event);
    });
    if (instance)
        instance->stop();
    // Tasks still running may wait on windows that are gone; the process ends.
    std::fflush(nullptr);
    std::_Exit(setup_failed ? 101 : status);
}

} // namespace kesmo::app
