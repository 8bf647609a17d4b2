#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <kesmo/userdirs/userdirs.hpp>

namespace kesmo::userdirs {

namespace {

[[nodiscard]] Result<std::filesystem::path> home_folder() {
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
    return std::filesystem::path(found->pw_dir);
}

} // namespace

Result<std::filesystem::path> user_data_folder() {
    // A relative value is invalid by the XDG rules and is ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/')
        return std::filesystem::path(xdg);
    auto home = KESMO_TRY(home_folder());
    return home / ".local" / "share";
}

Result<std::filesystem::path> support_folder() {
    auto data = KESMO_TRY(user_data_folder());
    return data / "Brenx" / "Kesmo Studio";
}

Result<std::filesystem::path> app_data_folder() {
    auto data = KESMO_TRY(user_data_folder());
    return data / "com.brenx.kesmo";
}

namespace {

// One of the user's folders: the variable when it holds an absolute path,
// otherwise the English name in the home folder.
[[nodiscard]] Result<std::filesystem::path> user_folder(const char* variable, const char* name) {
    if (const char* xdg = std::getenv(variable); xdg != nullptr && *xdg == '/')
        return std::filesystem::path(xdg);
    auto home = KESMO_TRY(home_folder());
    return home / name;
}

} // namespace

Result<std::filesystem::path> documents_folder() {
    return user_folder("XDG_DOCUMENTS_DIR", "Documents");
}

Result<std::filesystem::path> movies_folder() {
    return user_folder("XDG_VIDEOS_DIR", "Movies");
}

Result<std::filesystem::path> music_folder() {
    return user_folder("XDG_MUSIC_DIR", "Music");
}

Result<std::filesystem::path> pictures_folder() {
    return user_folder("XDG_PICTURES_DIR", "Pictures");
}

Result<std::filesystem::path> cache_folder() {
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && *xdg == '/')
        return std::filesystem::path(xdg);
    auto home = KESMO_TRY(home_folder());
    return home / ".cache";
}

std::optional<std::filesystem::path> private_runtime_folder() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg == nullptr || *xdg != '/')
        return std::nullopt;
    struct stat info {};
    if (::lstat(xdg, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 07777) != 0700)
        return std::nullopt;
    return std::filesystem::path(xdg);
}

} // namespace kesmo::userdirs
