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

namespace {

fs::path temporary_path(const fs::path& folder) {
    static constexpr char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device source;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
    std::string name = ".tmp";
    for (int i = 0; i < 8; ++i)
        name += letters[pick(source)];
    return folder / name;
}

} // namespace

Result<void> replace_private_file(const fs::path& path, std::string_view text) {
    fs::path folder = path.parent_path();
    if (folder.empty())
        folder = ".";
    fs::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = temporary_path(folder);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return fail(
                system_error("Cannot create a temporary file in " + folder.string(), errno));
    }
    if (fd < 0)
        return fail(system_error("Cannot create a temporary file in " + folder.string(), EEXIST));
    Result<void> written;
    for (std::string_view rest = text; !rest.empty() && written;) {
        const ssize_t count = ::write(fd, rest.data(), rest.size());
        if (count < 0 && errno != EINTR)
            written = fail(system_error("Cannot write " + temporary.string(), errno));
        else if (count > 0)
            rest.remove_prefix(static_cast<std::size_t>(count));
    }
    if (written && ::fsync(fd) != 0)
        written = fail(system_error("Cannot sync " + temporary.string(), errno));
    if (::close(fd) != 0 && written)
        written = fail(system_error("Cannot write " + temporary.string(), errno));
    if (written && ::rename(temporary.c_str(), path.c_str()) != 0)
        written = fail(system_error("Cannot replace " + path.string(), errno));
    if (!written) {
        ::unlink(temporary.c_str());
        return written;
    }
    // The rename itself reaches the disk with the folder.
    if (const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        folder_fd >= 0) {
        (void)::fsync(folder_fd);
        ::close(folder_fd);
    }
    return {};
}

} // namespace kesmo::userdirs
