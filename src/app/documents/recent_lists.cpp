#include <cstdio>

#include <kesmo/app/documents/recent_lists.hpp>
#include <kesmo/app/shell/recent_projects.hpp>
#include <kesmo/app/state/settings_store.hpp>

namespace kesmo::app {

namespace fs = std::filesystem;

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

Result<void> remove_recent_project(App& app, const std::string& path) {
    const fs::path store = KESMO_TRY(open_settings_store());
    RecentLists lists = KESMO_TRY(read_recent_projects_setting(store));
    std::erase(lists.recent, path);
    std::erase(lists.pinned, path);
    const settings::SettingsEntry entries[] = {{"RecentProjects", lists.recent},
                                               {"PinnedProjects", lists.pinned}};
    return settings::update_settings_ini(store, "Kesmo", entries, app.clock());
}

} // namespace kesmo::app
