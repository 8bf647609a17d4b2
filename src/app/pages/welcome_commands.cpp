#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <kesmo/app/documents/recent_lists.hpp>
#include <kesmo/app/documents/thumbnail_cache.hpp>
#include <kesmo/app/pages/welcome_commands.hpp>
#include <kesmo/app/shell/recent_projects.hpp>
#include <kesmo/app/state/settings_store.hpp>
#include <kesmo/app/state/window_labels.hpp>
#include <kesmo/project/files/project_lock.hpp>
#include <kesmo/project/storage/base64.hpp>
#include <kesmo/userdirs/private_files.hpp>

namespace kesmo::app {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t thumbnail_limit = 1024 * 1024;
constexpr std::string_view png_signature = "\x89PNG\r\n\x1a\n";

// Milliseconds since the epoch, none before it.
std::optional<std::uint64_t> epoch_milliseconds(const struct timespec& time) {
    if (time.tv_sec < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(time.tv_sec) * 1000 +
           static_cast<std::uint64_t>(time.tv_nsec / 1000000);
}

json::Value optional_number(std::optional<std::uint64_t> value) {
    return value ? json::Value::integer(static_cast<std::int64_t>(*value)) : json::Value(nullptr);
}

// The cached picture as (Base64 or none, time), or none when unusable.
std::optional<std::pair<std::optional<std::string>, std::uint64_t>>
cached_thumbnail(const fs::path& file, std::optional<std::uint64_t> known_time) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) > thumbnail_limit ||
        (info.st_mtim.tv_sec <= 0 && !(info.st_mtim.tv_sec == 0 && info.st_mtim.tv_nsec > 0)))
        return std::nullopt;
    const std::uint64_t time = *epoch_milliseconds(info.st_mtim);
    // The page has this one already: the file is not even opened.
    if (known_time == time)
        return std::pair{std::optional<std::string>(), time};
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0 || bytes.size() + static_cast<std::size_t>(got) > thumbnail_limit) {
            if (got != 0)
                bytes.clear();
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    if (bytes.size() < png_signature.size() || !bytes.starts_with(png_signature))
        return std::nullopt;
    return std::pair{std::optional<std::string>(project::base64_encode(bytes)), time};
}

std::optional<std::string> single_value(const settings::SettingsProfile& profile,
                                        std::string_view key) {
    const auto values = settings::settings_value(profile, key);
    if (!values || values->size() != 1)
        return std::nullopt;
    return values->front();
}

json::Value optional_text(const std::optional<std::string>& text) {
    return text ? json::Value(*text) : json::Value(nullptr);
}

Result<json::Value> apply_welcome_preference(App& app, const fs::path& store,
                                             const std::optional<args::PreferenceChange>& change) {
    if (change) {
        const settings::SettingsEntry entry{change->key, std::vector<std::string>{change->value}};
        KESMO_TRY(
            settings::update_settings_ini(store, "Welcome", std::span(&entry, 1), app.clock()));
    }
    const std::string text = KESMO_TRY(settings::read_settings_text(store));
    const settings::SettingsProfile profile = settings::parse_settings_ini(text);
    return json::Value(json::Object{
        {"recentView", optional_text(single_value(profile, "Welcome/RecentView"))},
        {"whatsNewSeen", optional_text(single_value(profile, "Welcome/WhatsNewSeen"))}});
}

} // namespace

json::Value read_recent_project_info(const fs::path& path, const std::optional<fs::path>& cache,
                                     std::optional<std::uint64_t> known_time) {
    json::Object info{{"exists", false},
                      {"modified", nullptr},
                      {"thumbnail", nullptr},
                      {"thumbnailTime", nullptr}};
    // A save cut off is finished first; one that cannot be is explained when
    // the project is opened.
    (void)project::finish_interrupted_save(path);
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return info;
    info.set("exists", true);
    info.set("modified", optional_number(epoch_milliseconds(status.st_mtim)));
    if (!cache)
        return info;
    const auto file = thumbnail_cache_path(*cache, path.native());
    if (!file)
        return info;
    if (const auto thumbnail = cached_thumbnail(*file, known_time)) {
        info.set("thumbnail", optional_text(thumbnail->first));
        info.set("thumbnailTime", optional_number(thumbnail->second));
    }
    return info;
}

Result<json::Value> update_recent_body(CommandCall& call) {
    KESMO_TRY(require_shell_label(call.label));
    auto paths = *call.get<std::vector<std::any>>("paths");
    std::vector<std::string> texts;
    for (const std::any& path : paths)
        texts.push_back(std::any_cast<std::string>(path));
    const std::string action = *call.get<std::string>("action");
    const RecentAction chosen = action == "pin"     ? RecentAction::pin
                                : action == "unpin" ? RecentAction::unpin
                                                    : RecentAction::remove;
    KESMO_TRY(record_recent_project(call.app, std::move(texts), chosen));
    return json::Value(nullptr);
}

Result<json::Value> recent_projects_body(CommandCall& call) {
    if (!call.label.starts_with("editor-"))
        KESMO_TRY(require_shell_label(call.label));
    const bool for_menu = call.get<bool>("forMenu").value_or(false);
    const fs::path store = KESMO_TRY(open_settings_store());
    const RecentLists lists = KESMO_TRY(read_recent_projects_setting(store));
    const std::size_t shown = std::min<std::size_t>(lists.recent.size(), 10);
    const auto pinned = [&](const std::string& path) {
        return std::find(lists.pinned.begin(), lists.pinned.end(), path) != lists.pinned.end();
    };
    json::Array entries;
    const auto add = [&](const std::string& path, bool is_pinned) {
        entries.emplace_back(json::Object{{"path", path}, {"pinned", is_pinned}});
    };
    if (for_menu) {
        for (std::size_t i = 0; i < shown; ++i)
            add(lists.recent[i], pinned(lists.recent[i]));
        return json::Value(std::move(entries));
    }
    for (const std::string& path : lists.pinned)
        add(path, true);
    for (std::size_t i = 0; i < shown; ++i)
        if (!pinned(lists.recent[i]))
            add(lists.recent[i], false);
    return json::Value(std::move(entries));
}

Result<json::Value> show_recent_folder_body(CommandCall& call) {
    KESMO_TRY(require_shell_label(call.label));
    const std::string path = KESMO_TRY(require_recent_project(*call.get<std::string>("path")));
    return run_blocking<json::Value>(call.app.runtime, [&]() -> Result<json::Value> {
        (void)project::finish_interrupted_save(path);
        std::error_code error;
        if (!fs::is_regular_file(path, error))
            return json::Value(false);
        const fs::path folder = fs::path(path).parent_path();
        if (folder.empty())
            return fail("Missing project folder");
        KESMO_TRY(call.app.platform.open_with_default_application(folder.string()));
        return json::Value(true);
    });
}

Result<json::Value> recent_project_info_body(CommandCall& call) {
    KESMO_TRY(require_shell_label(call.label));
    const std::string path = KESMO_TRY(require_recent_project(*call.get<std::string>("path")));
    const auto cache = thumbnail_cache_folder();
    const auto known = call.get<std::uint64_t>("thumbnailTime");
    return run_blocking<json::Value>(call.app.runtime, [&]() -> Result<json::Value> {
        return read_recent_project_info(path, cache, known);
    });
}

Result<json::Value> welcome_preferences_body(CommandCall& call) {
    KESMO_TRY(require_shell_label(call.label));
    const fs::path store = KESMO_TRY(open_settings_store());
    const auto change = call.get<args::PreferenceChange>("change");
    return run_blocking<json::Value>(call.app.runtime, [&]() -> Result<json::Value> {
        return apply_welcome_preference(call.app, store, change);
    });
}

} // namespace kesmo::app
