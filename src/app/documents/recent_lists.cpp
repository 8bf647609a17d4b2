#include <algorithm>
#include <cstdio>

#include <kesmo/app/documents/recent_lists.hpp>
#include <kesmo/app/documents/thumbnail_cache.hpp>
#include <kesmo/app/shell/recent_projects.hpp>
#include <kesmo/app/state/settings_store.hpp>
#include <kesmo/text/utf8.hpp>

namespace kesmo::app {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t recent_limit = 10;

} // namespace

std::string recent_project_text(const fs::path& path) {
    fs::path clean;
    for (const fs::path& part : fs::absolute(path))
        if (!part.empty() && part != ".")
            clean /= part;
    return path_text(clean);
}

void update_recent_projects(App& app, const fs::path& path) {
    if (path.empty())
        return;
    auto done = [&]() -> Result<void> {
        const fs::path store = KESMO_TRY(open_settings_store());
        const std::string text = recent_project_text(path);
        std::vector<std::string> dropped;
        KESMO_TRY(settings::update_settings_ini(
            store,
            [&](const std::string& stored) -> Result<std::string> {
                std::vector<std::string> recent =
                    read_recent_lists(settings::parse_settings_ini(stored)).recent;
                std::erase(recent, text);
                recent.insert(recent.begin(), text);
                dropped.clear();
                if (recent.size() > recent_limit) {
                    dropped.assign(recent.begin() + recent_limit, recent.end());
                    recent.resize(recent_limit);
                }
                const settings::SettingsEntry entry{"RecentProjects", std::move(recent)};
                return settings::write_settings_ini(stored, "Kesmo", std::span(&entry, 1));
            },
            app.clock()));
        prune_recent_thumbnails(app, store, std::move(dropped));
        return {};
    }();
    if (!done)
        std::fprintf(stderr, "Cannot update recent projects: %s\n", done.error().message.c_str());
}

Result<std::vector<std::string>> apply_recent_action(const fs::path& settings_file,
                                                     std::span<const std::string> paths,
                                                     RecentAction action, Clock& clock) {
    std::vector<std::string> released;
    KESMO_TRY(settings::update_settings_ini(
        settings_file,
        [&](const std::string& stored) -> Result<std::string> {
            RecentLists lists = read_recent_lists(settings::parse_settings_ini(stored));
            released.clear();
            bool processed = false;
            for (const std::string& given : paths) {
                std::string path;
                text::append_lossy_utf8(path, given);
                if (path.empty() || !recent_lists_contain(lists, path))
                    continue;
                processed = true;
                std::erase(lists.pinned, path);
                if (action == RecentAction::pin) {
                    lists.pinned.insert(lists.pinned.begin(), path);
                    continue;
                }
                released.push_back(path);
                if (action == RecentAction::remove) {
                    if (const auto found =
                            std::find(lists.recent.begin(), lists.recent.end(), path);
                        found != lists.recent.end())
                        lists.recent.erase(found);
                }
            }
            if (!processed)
                return stored;
            std::vector<settings::SettingsEntry> entries{{"PinnedProjects", lists.pinned}};
            if (action == RecentAction::remove)
                entries.push_back({"RecentProjects", lists.recent});
            return settings::write_settings_ini(stored, "Kesmo", entries);
        },
        clock));
    return released;
}

Result<void> record_recent_project(App& app, std::vector<std::string> paths, RecentAction action) {
    const fs::path store = KESMO_TRY(open_settings_store());
    std::vector<std::string> released = KESMO_TRY(run_blocking<std::vector<std::string>>(
        app.runtime, [&]() -> Result<std::vector<std::string>> {
            return apply_recent_action(store, paths, action, app.clock());
        }));
    prune_recent_thumbnails(app, store, std::move(released));
    return {};
}

} // namespace kesmo::app
