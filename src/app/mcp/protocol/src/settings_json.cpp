#include <cerrno>
#include <cstring>
#include <random>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <kesmo/mcp/protocol/settings_json.hpp>

namespace kesmo::mcp {

namespace {

namespace fs = std::filesystem;

Error system_error(std::string what, int code) {
    return Error(std::move(what) + ": " + std::strerror(code), ErrorKind::io);
}

// Creates the folder and its missing parents, each owner-only.
Result<void> create_folders(const fs::path& folder) {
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
    if (folder.has_relative_path())
        KESMO_TRY(create_folders(folder.parent_path()));
    if (::mkdir(folder.c_str(), 0700) != 0) {
        const int code = errno;
        if (code != EEXIST)
            return fail(system_error("Cannot create folder " + folder.string(), code));
    }
    return {};
}

Result<void> write_all(int fd, std::string_view text, const fs::path& path) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            const int code = errno;
            if (code == EINTR)
                continue;
            return fail(system_error("Cannot write " + path.string(), code));
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

} // namespace

std::string temporary_file_name() {
    static constexpr char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device source;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
    std::string name = ".tmp";
    for (int i = 0; i < 6; ++i)
        name += letters[pick(source)];
    return name;
}

Result<void> write_settings_json(const fs::path& path, const json::Value& value) {
    if (path.empty() || !path.has_relative_path())
        return fail("Missing settings directory", ErrorKind::not_found);
    fs::path folder = path.parent_path();
    if (folder.empty())
        folder = ".";
    KESMO_TRY(create_folders(folder));

    fs::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = folder / temporary_file_name();
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (const int code = errno; fd < 0 && code != EEXIST)
            return fail(system_error("Cannot create a temporary file in " + folder.string(), code));
    }
    if (fd < 0)
        return fail(system_error("Cannot create a temporary file in " + folder.string(), EEXIST));

    Result<void> written = write_all(fd, json::write_compact(value), temporary);
    if (written && ::fsync(fd) != 0) {
        const int code = errno;
        written = fail(system_error("Cannot sync " + temporary.string(), code));
    }
    if (::close(fd) != 0 && written) {
        const int code = errno;
        written = fail(system_error("Cannot write " + temporary.string(), code));
    }
    if (written && ::rename(temporary.c_str(), path.c_str()) != 0) {
        const int code = errno;
        written = fail(system_error("Cannot replace " + path.string(), code));
    }
    if (!written) {
        ::unlink(temporary.c_str());
        return written;
    }
    // The rename itself reaches the disk with the folder.
    if (int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        folder_fd >= 0) {
        (void)::fsync(folder_fd);
        ::close(folder_fd);
    }
    return {};
}

} // namespace kesmo::mcp
