#include <cerrno>
#include <climits>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <kesmo/app/mcp/save_target.hpp>

namespace kesmo::app {

namespace fs = std::filesystem;

namespace {

std::string prefix(std::string_view tool) {
    return std::string(tool) + " failed: ";
}

std::string missing_folder(std::string_view tool, const fs::path& folder) {
    return prefix(tool) + "The folder " + folder.string() +
           " does not exist. Create it, or give a path in an existing folder.";
}

std::string refused_write(std::string_view tool, const fs::path& target) {
    return prefix(tool) + target.string() + " cannot be written here: permission denied";
}

} // namespace

Result<void> check_save_target(std::string_view tool, const fs::path& target) {
    const std::string name = target.filename().string();
    if (name.size() > NAME_MAX)
        return fail(prefix(tool) + "The file name is too long: at most " +
                    std::to_string(NAME_MAX) + " bytes fit, " + std::to_string(name.size()) +
                    " were given.");
    if (target.native().size() >= PATH_MAX)
        return fail(prefix(tool) + "The path is too long: at most " + std::to_string(PATH_MAX - 1) +
                    " bytes fit.");
    const fs::path folder = target.parent_path();
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        if (errno == EACCES)
            return fail(refused_write(tool, target));
        // ENOENT, or a part of the path that is a file (ENOTDIR).
        return fail(missing_folder(tool, folder));
    }
    if (!S_ISDIR(info.st_mode))
        return fail(prefix(tool) + folder.string() + " is not a folder.");
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        if (errno == EROFS)
            return fail(prefix(tool) + target.string() +
                        " cannot be written here: the folder is read-only");
        return fail(refused_write(tool, target));
    }
    return {};
}

Error save_failure(std::string_view tool, const fs::path& target, const Error& error) {
    if (error.message.starts_with(prefix(tool)))
        return error;
    // The place may have changed while the save ran: say so in its own words.
    if (auto place = check_save_target(tool, target); !place)
        return Error(place.error().message, error.kind);
    return Error(prefix(tool) + error.message, error.kind);
}

} // namespace kesmo::app
