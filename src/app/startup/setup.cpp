#include <cstdio>
#include <mutex>

#include <kesmo/app/assistant/endpoint/server.hpp>
#include <kesmo/app/documents/auto_backup.hpp>
#include <kesmo/app/pages/interface_settings.hpp>
#include <kesmo/app/shell/agreement.hpp>
#include <kesmo/app/shell/launches.hpp>
#include <kesmo/app/shell/placement.hpp>
#include <kesmo/app/shell/welcome_window.hpp>
#include <kesmo/app/startup/running_line.hpp>
#include <kesmo/app/startup/setup.hpp>
#include <kesmo/app/state/settings_store.hpp>
#include <kesmo/app/updates/update_command.hpp>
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

} // namespace

Result<void> locate_video_encoder() {
    const fs::path data_folder = KESMO_TRY(userdirs::app_data_folder());
    std::call_once(ffmpeg_location_once,
                   [&] { ffmpeg_location_value = data_folder / "tools" / "ffmpeg"; });
    return {};
}

Result<void> setup_app(App& app, StartupContext context) {
    // 1. The extra place of the video encoder, as in every mode.
    KESMO_TRY(locate_video_encoder());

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
    app.runtime.spawn_blocking([&app] { update_thread(app); });

    // 5. The auto-backup thread; the runtime's stop joins it.
    (void)app.runtime.spawn_thread([&app] { auto_backup_loop(app); });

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
    mcp_endpoint_step(app);
    KESMO_TRY(show_welcome_window(app));
    if (launch_paths.empty())
        KESMO_TRY(app.platform.focus("shell"));
    report(running_line(app));
    push_first_launch(app, std::move(launch_paths));
    return {};
}

std::optional<fs::path> extra_ffmpeg_location() {
    return ffmpeg_location_value;
}

} // namespace kesmo::app
