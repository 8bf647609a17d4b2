#include <cerrno>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <kesmo/userdirs/private_files.hpp>

namespace kesmo::userdirs {

namespace fs = std::filesystem;

Error system_error(std::string what, int code) {
    return Error(std::move(what) + ": " + std::strerror(code), ErrorKind::io);
}

Result<void> create_private_folders(const fs::path& folder) {
    if (folder.empty())
        return {};
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return {};
        return fail(system_error("Cannot create folder " + folder.string(), ENOTDIR));
    }
    if (const int code = errno; code != ENOENT)
        return fail(system_error("Cannot create folder " + folder.string(), code));
    if (folder.has_relative_path() && folder.parent_path() != folder)
        KESMO_TRY(create_private_folders(folder.parent_path()));
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return fail(system_error("Cannot create folder " + folder.string(), errno));
    return {};
}

fs::path temporary_path_in(const fs::path& folder) {
    static constexpr char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device source;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
    std::string name = ".tmp";
    for (int i = 0; i < 8; ++i)
        name += letters[pick(source)];
    return folder / name;
}

} // namespace kesmo::userdirs
