#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <kesmo/userdirs/userdirs.hpp>

namespace kesmo::userdirs {

namespace fs = std::filesystem;

namespace {

// The variable's value when it holds an absolute path. A relative or empty
// value would place the user's files below whatever folder the program
// happens to start in, so it counts as unset.
[[nodiscard]] std::optional<fs::path> absolute_variable(const char* name) {
    if (const char* value = std::getenv(name); value != nullptr && *value == '/')
        return fs::path(value);
    return std::nullopt;
}

[[nodiscard]] Result<fs::path> database_home_folder() {
    long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    int status = 0;
    while ((status = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)) ==
           ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    if (status != 0 || found == nullptr || found->pw_dir == nullptr || *found->pw_dir == '\0')
        return fail("Cannot find the home folder of this user", ErrorKind::not_found);
    return fs::path(found->pw_dir);
}

[[nodiscard]] Result<fs::path> folder_in_home(const char* variable, const char* name) {
    if (auto set = absolute_variable(variable))
        return *set;
    return KESMO_TRY(home_folder()) / name;
}

void skip_blanks(std::string_view& text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
}

// The folder one line of "user-dirs.dirs" gives for `key`: `KEY="$HOME/rest"`
// or `KEY="/absolute"`, up to the line's last quote, one trailing slash
// dropped. Quotes are not unescaped, as the desktop's own readers do not.
[[nodiscard]] std::optional<fs::path> user_dirs_line(std::string_view line, std::string_view key,
                                                     const fs::path& home) {
    skip_blanks(line);
    if (!line.starts_with(key))
        return std::nullopt;
    line.remove_prefix(key.size());
    skip_blanks(line);
    if (!line.starts_with('='))
        return std::nullopt;
    line.remove_prefix(1);
    skip_blanks(line);
    if (!line.starts_with('"'))
        return std::nullopt;
    line.remove_prefix(1);
    const bool in_home = line.starts_with("$HOME");
    if (in_home)
        line.remove_prefix(5);
    else if (!line.starts_with('/'))
        return std::nullopt;
    const std::size_t end = line.rfind('"');
    if (end == std::string_view::npos)
        return std::nullopt;
    line = line.substr(0, end);
    if (line.size() > 1 && line.ends_with('/'))
        line.remove_suffix(1);
    if (!in_home)
        return fs::path(line);
    while (line.starts_with('/'))
        line.remove_prefix(1);
    return line.empty() ? home : home / line;
}

// The user's folder that "user-dirs.dirs" names for `key` (its last line for
// the key that reads), or `fallback` in the home folder.
[[nodiscard]] Result<fs::path> special_folder(std::string_view key, const char* fallback) {
    const fs::path home = KESMO_TRY(home_folder());
    std::optional<fs::path> named;
    if (auto config = config_folder()) {
        std::ifstream file(*config / "user-dirs.dirs", std::ios::binary);
        for (std::string line; std::getline(file, line);) {
            if (auto folder = user_dirs_line(line, key, home))
                named = std::move(folder);
        }
    }
    return named ? *named : home / fallback;
}

} // namespace

Result<fs::path> home_folder() {
    if (auto home = absolute_variable("HOME"))
        return *home;
    return database_home_folder();
}

Result<fs::path> user_data_folder() {
    if (auto set = absolute_variable("XDG_DATA_HOME"))
        return *set;
    return KESMO_TRY(home_folder()) / ".local" / "share";
}

Result<fs::path> support_folder() {
    auto data = KESMO_TRY(user_data_folder());
    return data / "Brenx" / "Kesmo Studio";
}

Result<fs::path> app_data_folder() {
    auto data = KESMO_TRY(user_data_folder());
    return data / "com.brenx.kesmo";
}

Result<fs::path> config_folder() {
    return folder_in_home("XDG_CONFIG_HOME", ".config");
}

Result<fs::path> documents_folder() {
    return special_folder("XDG_DOCUMENTS_DIR", "Documents");
}

Result<fs::path> videos_folder() {
    return special_folder("XDG_VIDEOS_DIR", "Videos");
}

Result<fs::path> music_folder() {
    return special_folder("XDG_MUSIC_DIR", "Music");
}

Result<fs::path> pictures_folder() {
    return special_folder("XDG_PICTURES_DIR", "Pictures");
}

Result<fs::path> cache_folder() {
    return folder_in_home("XDG_CACHE_HOME", ".cache");
}

std::optional<fs::path> private_runtime_folder() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg == nullptr || *xdg != '/')
        return std::nullopt;
    struct stat info {};
    if (::lstat(xdg, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 07777) != 0700)
        return std::nullopt;
    return fs::path(xdg);
}

} // namespace kesmo::userdirs
