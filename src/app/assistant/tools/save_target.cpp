#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <kesmo/app/assistant/tools/save_target.hpp>
#include <kesmo/project/storage/recovery_journal.hpp>
#include <kesmo/text/ascii.hpp>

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

// The reason of a failure on a file the save staged beside the target (a
// temporary name under the target's folder, or its recovery journal), which
// nobody asked for.
std::optional<std::string> staged_file_reason(const fs::path& target, const std::string& message) {
    const std::string folder = target.parent_path().string() + "/";
    const std::size_t colon = message.find(": ");
    if (!message.starts_with(folder) || colon == std::string::npos)
        return std::nullopt;
    const fs::path failed = message.substr(0, colon);
    const fs::path journal = project::recovery_journal_folder(target);
    const bool in_journal =
        std::mismatch(journal.begin(), journal.end(), failed.begin(), failed.end()).first ==
        journal.end();
    if (!in_journal && failed.native().find("/.tmp", folder.size() - 1) == std::string::npos)
        return std::nullopt;
    std::string reason = message.substr(colon + 2);
    if (!reason.empty())
        reason[0] = text::to_ascii_lower(reason[0]);
    return reason;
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
    if (auto reason = staged_file_reason(target, error.message))
        return Error(prefix(tool) + target.string() + " cannot be written here: " + *reason,
                     error.kind);
    return Error(prefix(tool) + error.message, error.kind);
}

} // namespace kesmo::app
