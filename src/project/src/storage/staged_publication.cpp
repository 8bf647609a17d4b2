#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include <sys/stat.h>

#include <kesmo/project/storage/staged_publication.hpp>
#include <kesmo/project/storage/temp_file.hpp>

#include "storage/io_error.hpp"

namespace kesmo::project {

namespace {

namespace fs = std::filesystem;

enum class Presence : std::uint8_t { Absent, Present };

// Examines a path (following links or not); "nothing there" is an answer,
// any other failure an error.
Result<std::pair<Presence, struct stat>> examine(const fs::path& path, bool follow_links) {
    struct stat info {};
    int answer = follow_links ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    if (answer == 0)
        return std::pair{Presence::Present, info};
    if (errno == ENOENT)
        return std::pair{Presence::Absent, info};
    return fail(at_path(system_error(errno), path));
}

Error cannot_replace(const fs::path& path) {
    return Error("Cannot replace " + path.string(), ErrorKind::already_exists);
}

// An existing destination entry may take the staged one when it is not
// reached through a link and is of the staged kind.
Result<void> check_destination(const fs::path& path, bool staged_directory, Replace replace) {
    auto [presence, info] = KESMO_TRY(examine(path, false));
    if (presence == Presence::Absent)
        return {};
    if (KESMO_TRY(is_reached_through_link(path)))
        return fail(cannot_replace(path));
    bool fits = staged_directory ? S_ISDIR(info.st_mode)
                                 : S_ISREG(info.st_mode) && replace == Replace::Allow;
    if (!fits)
        return fail(cannot_replace(path));
    return {};
}

// What a publication changed, in order, so that it can be undone.
struct Journal {
    std::vector<fs::path> created_directories;
    std::vector<std::pair<fs::path, fs::path>> backups; // (backup, destination)
    std::vector<fs::path> published;
};

Result<void> publish(const fs::path& staging_root, const fs::path& root,
                     const std::vector<fs::path>& directories, const std::vector<fs::path>& staged,
                     Replace replace, const fs::path& backup_folder, FileSystem& files,
                     Journal& journal) {
    for (const fs::path& relative : directories) {
        fs::path destination = root / relative;
        auto [presence, info] = KESMO_TRY(examine(destination, true));
        if (presence == Presence::Present)
            continue;
        if (auto made = files.make_directory(destination, 0777); !made)
            return fail(at_path(std::move(made).error(), destination));
        journal.created_directories.push_back(destination);
    }
    for (std::size_t i = 0; i < staged.size(); ++i) {
        fs::path destination = root / staged[i];
        auto [presence, info] = KESMO_TRY(examine(destination, true));
        if (presence == Presence::Present) {
            if (replace != Replace::Allow || KESMO_TRY(is_reached_through_link(destination)) ||
                !S_ISREG(info.st_mode))
                return fail("Destination changed during publication");
            fs::path backup = backup_folder / std::to_string(i);
            if (auto moved = files.rename(destination, backup, Replace::Refuse); !moved)
                return fail(at_path(std::move(moved).error(), destination));
            journal.backups.emplace_back(std::move(backup), destination);
        }
        if (auto moved = files.rename(staging_root / staged[i], destination, Replace::Refuse);
            !moved)
            return fail(at_path(std::move(moved).error(), destination));
        journal.published.push_back(std::move(destination));
    }
    return {};
}

// Undoes the journal newest first; gives the last failure met.
std::optional<Error> roll_back(const Journal& journal, FileSystem& files) {
    std::optional<Error> failure;
    for (auto it = journal.published.rbegin(); it != journal.published.rend(); ++it)
        if (auto removed = files.remove_file(*it); !removed)
            failure = at_path(std::move(removed).error(), *it);
    for (auto it = journal.backups.rbegin(); it != journal.backups.rend(); ++it) {
        const auto& [backup, destination] = *it;
        Result<std::pair<Presence, struct stat>> there = examine(destination, true);
        if (!there) {
            failure = std::move(there).error();
            continue;
        }
        if (there->first == Presence::Present) {
            failure = Error("Destination occupied during rollback");
            continue;
        }
        if (auto moved = files.rename(backup, destination, Replace::Refuse); !moved)
            failure = at_path(std::move(moved).error(), destination);
    }
    // A folder that can't be removed only stays behind, empty or not.
    for (auto it = journal.created_directories.rbegin(); it != journal.created_directories.rend();
         ++it)
        (void)files.remove_directory(*it);
    return failure;
}

} // namespace

Result<void> collect_staged_files(const fs::path& staging_root, const fs::path& relative,
                                  std::vector<fs::path>& directories,
                                  std::vector<fs::path>& files) {
    fs::path folder = staging_root / relative;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        fs::path entry = relative / it->path().filename();
        fs::file_status status = it->symlink_status(error);
        if (error)
            break;
        if (status.type() == fs::file_type::directory) {
            directories.push_back(entry);
            KESMO_TRY(collect_staged_files(staging_root, entry, directories, files));
        } else if (status.type() == fs::file_type::regular) {
            files.push_back(std::move(entry));
        } else {
            return fail("Unsupported staged file type");
        }
    }
    if (error)
        return fail(at_path(system_error(error), folder));
    return {};
}

Result<bool> is_reached_through_link(const fs::path& path) {
    std::error_code error;
    fs::path canonical = fs::canonical(path, error);
    if (error)
        return fail(at_path(system_error(error), path));
    if (canonical == path)
        return false;
    for (const fs::path& part : path)
        if (part == "." || part == "..")
            return true;
    for (fs::path at = path; !at.empty(); at = at.parent_path()) {
        auto [presence, info] = KESMO_TRY(examine(at, false));
        if (presence == Presence::Absent)
            return fail(at_path(system_error(ENOENT), at));
        if (S_ISLNK(info.st_mode))
            return true;
        if (at == at.parent_path())
            break;
    }
    return false;
}

Result<void> publish_staged_files(const fs::path& staging_root, const fs::path& destination_root,
                                  Replace replace, const std::optional<fs::path>& manifest_name,
                                  FileSystem& files) {
    // 1. The destination, resolved once.
    std::error_code error;
    fs::path root = fs::canonical(destination_root, error);
    if (error)
        return fail(at_path(system_error(error), destination_root));

    // 2. The staged tree; 3. the manifest last.
    std::vector<fs::path> directories;
    std::vector<fs::path> staged;
    KESMO_TRY(collect_staged_files(staging_root, {}, directories, staged));
    if (manifest_name)
        std::stable_partition(staged.begin(), staged.end(),
                              [&](const fs::path& file) { return file != *manifest_name; });

    // 4. Nothing changes unless every entry can take its place.
    for (const fs::path& relative : directories)
        KESMO_TRY(check_destination(root / relative, true, replace));
    for (const fs::path& relative : staged)
        KESMO_TRY(check_destination(root / relative, false, replace));

    // 5. From the backup folder on, a failure is rolled back.
    fs::path backup_folder = KESMO_TRY(create_temp_directory(root, files));
    Journal journal;
    Result<void> published =
        publish(staging_root, root, directories, staged, replace, backup_folder, files, journal);
    if (published) {
        // The files are in place; a backup that can't be removed only stays behind.
        (void)remove_tree(files, backup_folder);
        return {};
    }
    Error cause = std::move(published).error();
    std::optional<Error> rollback_failure = roll_back(journal, files);
    if (!rollback_failure) {
        (void)files.remove_directory(backup_folder);
        return fail(std::move(cause));
    }
    return fail(cause.message + ". Rollback failed: " + rollback_failure->message +
                ". Original files: " + backup_folder.string());
}

} // namespace kesmo::project
