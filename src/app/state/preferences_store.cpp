#include <mutex>

#include <kesmo/app/state/preferences_store.hpp>
#include <kesmo/app/state/settings_store.hpp>
#include <kesmo/project/storage/settings_json.hpp>

namespace kesmo::app {

namespace fs = std::filesystem;

std::string mirror_preferences(std::string_view text, const settings::Preferences& p) {
    using settings::SettingsEntry;
    const auto one = [](std::string value) { return std::vector<std::string>{std::move(value)}; };
    const auto flag = [&](bool on) { return one(on ? "true" : "false"); };
    const std::vector<SettingsEntry> kesmo{
        {"language", one(p.appearance.language)},
        {"theme", one(p.appearance.theme)},
        {"textSize", one(std::to_string(p.appearance.text_size))},
        {"autoBackup", flag(p.enabled)},
        {"autoBackupMinutes", one(std::to_string(p.minutes))},
        {"autoUpdates", flag(p.auto_updates)},
        {"pasteSvgFreeform", flag(p.paste_svg_freeform)},
    };
    std::vector<SettingsEntry> places;
    for (const auto& [key, folder] :
         {std::pair{"openProjectDirectory", &p.open_project_directory},
          std::pair{"exportPackageDirectory", &p.export_package_directory},
          std::pair{"defaultLocation", &p.default_location}})
        if (*folder)
            places.push_back({key, one(**folder)});
    std::string out = settings::write_settings_ini(text, "Kesmo", kesmo);
    if (!places.empty())
        out = settings::write_settings_ini(out, "LocationHistory", places);
    return out;
}

Result<void> store_preferences(App& app,
                               const std::function<void(settings::Preferences&)>& change) {
    static std::mutex stores;
    std::lock_guard serial(stores);
    auto& shared = app.states.get<Requests>().preferences;
    settings::Preferences changed = *lock_shared(shared);
    change(changed);
    KESMO_TRY(settings::check_preferences(changed));
    KESMO_TRY(project::write_settings_json(KESMO_TRY(settings::backup_settings_path()),
                                           settings::preferences_json(changed)));
    if (const auto ini = settings::settings_ini_path()) {
        std::error_code error;
        if (fs::is_regular_file(*ini, error))
            KESMO_TRY(settings::update_settings_ini(
                *ini,
                [&](const std::string& text) -> Result<std::string> {
                    return mirror_preferences(text, changed);
                },
                app.clock()));
    }
    *lock_shared(shared) = std::move(changed);
    return {};
}

} // namespace kesmo::app
