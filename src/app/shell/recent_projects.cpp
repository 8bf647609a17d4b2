#include <algorithm>

#include <kesmo/app/shell/recent_projects.hpp>
#include <kesmo/app/state/settings_store.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/text/utf8.hpp>
#include <kesmo/userdirs/userdirs.hpp>

namespace kesmo::app {

namespace fs = std::filesystem;

std::vector<std::string> read_list_setting(const settings::SettingsProfile& profile,
                                           std::string_view key) {
    std::vector<std::string> list;
    if (const auto values = settings::settings_value(profile, key))
        for (const std::string& value : *values) {
            std::string item;
            text::append_lossy_utf8(item, value);
            if (std::find(list.begin(), list.end(), item) == list.end())
                list.push_back(std::move(item));
        }
    return list;
}

RecentLists read_recent_lists(const settings::SettingsProfile& profile) {
    return RecentLists{read_list_setting(profile, "Kesmo/RecentProjects"),
                       read_list_setting(profile, "Kesmo/PinnedProjects")};
}

std::string path_text(const fs::path& path) {
    std::string text;
    text::append_lossy_utf8(text, path.native());
    return text;
}

Result<fs::path> open_settings_store() {
    if (const auto path = settings::settings_ini_path())
        return *path;
    if (auto folder = userdirs::app_data_folder())
        return *folder / "Kesmo Studio.ini";
    return fail("Recent project storage is unavailable in this probe.");
}

Result<RecentLists> read_recent_projects_setting(const fs::path& path) {
    const std::string text = KESMO_TRY(settings::read_settings_text(path));
    return read_recent_lists(settings::parse_settings_ini(text));
}

bool recent_lists_contain(const RecentLists& lists, const std::string& path) {
    const std::size_t shown = std::min<std::size_t>(lists.recent.size(), 10);
    return std::find(lists.recent.begin(),
                     lists.recent.begin() + static_cast<std::ptrdiff_t>(shown),
                     path) != lists.recent.begin() + static_cast<std::ptrdiff_t>(shown) ||
           std::find(lists.pinned.begin(), lists.pinned.end(), path) != lists.pinned.end();
}

Result<std::string> require_recent_project(const std::string& path) {
    const fs::path store = KESMO_TRY(open_settings_store());
    const RecentLists lists = KESMO_TRY(read_recent_projects_setting(store));
    if (!recent_lists_contain(lists, path))
        return fail("This project is no longer in the recent list.");
    return path;
}

Result<fs::path> default_projects_folder() {
    const fs::path folder = KESMO_TRY(userdirs::documents_folder()) / "Kesmo Studio";
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        return fail("Cannot create " + folder.string() + ": " + error.message(), ErrorKind::io);
    return folder;
}

Result<fs::path> default_project_location(App& app) {
    {
        auto guard = lock_shared(app.states.get<Requests>().preferences);
        if (guard->default_location)
            return fs::path(*guard->default_location);
    }
    if (auto folder = userdirs::app_data_folder()) {
        if (auto text = settings::read_settings_text(*folder / "project-location.json");
            text && !text->empty())
            if (auto value = json::parse(*text)) {
                if (value->is_string())
                    return fs::path(value->as_string());
                if (value->is_object())
                    if (const json::Value* location = value->as_object().find("location");
                        location && location->is_string())
                        return fs::path(location->as_string());
            }
    }
    return default_projects_folder();
}

Result<fs::path> open_picker_folder(App& app) {
    std::optional<std::string> remembered;
    {
        auto guard = lock_shared(app.states.get<Requests>().preferences);
        remembered = guard->open_project_directory;
    }
    if (remembered) {
        std::error_code error;
        (void)fs::status(*remembered, error);
        if (!error && fs::exists(*remembered, error))
            return fs::path(*remembered);
    }
    return default_projects_folder();
}

std::vector<std::string> path_component_texts(const fs::path& path) {
    std::vector<std::string> texts;
    for (const fs::path& component : path)
        if (!component.empty())
            texts.push_back(component.string());
    return texts;
}

Error message_error(std::string message) {
    return Error(std::move(message));
}

} // namespace kesmo::app
