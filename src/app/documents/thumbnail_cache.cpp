#include <kesmo/app/documents/thumbnail_cache.hpp>
#include <kesmo/app/state/settings_store.hpp>
#include <kesmo/project/storage/digest.hpp>
#include <kesmo/text/utf8.hpp>
#include <kesmo/userdirs/private_files.hpp>
#include <kesmo/userdirs/userdirs.hpp>

namespace kesmo::app {

namespace fs = std::filesystem;

std::optional<fs::path> thumbnail_cache_folder() {
    auto support = userdirs::support_folder();
    if (!support)
        return std::nullopt;
    return *support / "welcome-thumbnails";
}

std::optional<fs::path> thumbnail_cache_path(const fs::path& folder,
                                             std::string_view project_path) {
    if (project_path.empty())
        return std::nullopt;
    std::error_code error;
    const fs::path absolute = fs::absolute(fs::path(project_path), error);
    if (error)
        return std::nullopt;
    std::vector<fs::path> parts;
    for (const fs::path& part : absolute.relative_path()) {
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    fs::path rebuilt = absolute.root_path();
    for (const fs::path& part : parts)
        rebuilt /= part;
    std::string text;
    text::append_lossy_utf8(text, rebuilt.native());
    return folder / (project::sha1_hex(text) + ".png");
}

std::set<fs::path> thumbnail_keep_set(const RecentLists& lists, const fs::path& folder) {
    std::set<fs::path> keep;
    for (const auto* list : {&lists.recent, &lists.pinned})
        for (const std::string& path : *list)
            if (auto file = thumbnail_cache_path(folder, path))
                keep.insert(std::move(*file));
    return keep;
}

void prune_welcome_thumbnails(const fs::path& settings_file, const fs::path& folder,
                              const std::vector<std::string>& removed, Clock& clock) {
    const fs::path parent = settings_file.has_parent_path() ? settings_file.parent_path() : ".";
    if (!userdirs::create_private_folders(parent))
        return;
    auto lock = settings::lock_settings_file(settings_file, clock);
    if (!lock)
        return;
    auto text = settings::read_settings_text(settings_file);
    if (!text)
        return;
    const std::set<fs::path> keep =
        thumbnail_keep_set(read_recent_lists(settings::parse_settings_ini(*text)), folder);
    for (const std::string& path : removed)
        if (auto file = thumbnail_cache_path(folder, path); file && !keep.contains(*file)) {
            std::error_code ignored;
            fs::remove(*file, ignored);
        }
}

void prune_recent_thumbnails(App& app, const fs::path& settings_file,
                             std::vector<std::string> removed) {
    if (removed.empty())
        return;
    auto folder = thumbnail_cache_folder();
    if (!folder)
        return;
    // On the blocking pool rather than a thread of its own: the runtime's
    // stop waits for it, so it never outlives the application.
    app.runtime.spawn_blocking(
        [&app, settings_file, folder = std::move(*folder), removed = std::move(removed)] {
            prune_welcome_thumbnails(settings_file, folder, removed, app.clock());
        });
}

} // namespace kesmo::app
