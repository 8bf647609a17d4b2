#include <algorithm>
#include <cerrno>
#include <set>
#include <string>
#include <utility>

#include <sys/stat.h>

#include <kesmo/project/storage/recovery_journal.hpp>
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

// The moves of a publication: through its recovery journal when it has
// one, else straight to the seam; the folders they change are synced before
// the manifest moves and before the publication reports.
class Mover {
public:
    Mover(FileSystem& files, RecoveryJournal* journal) : m_files(files), m_journal(journal) {}

    Result<void> move(const fs::path& from, const fs::path& to, Replace replace) {
        if (m_journal)
            return m_journal->move(from, to, replace);
        if (auto moved = m_files.rename(from, to, replace); !moved)
            return fail(at_path(std::move(moved).error(), to));
        m_unsynced.insert(folder_of(from));
        m_unsynced.insert(folder_of(to));
        return {};
    }
    Result<void> make_directory(const fs::path& path) {
        if (m_journal)
            return m_journal->make_directory(path, 0777);
        if (auto made = m_files.make_directory(path, 0777); !made)
            return fail(at_path(std::move(made).error(), path));
        m_unsynced.insert(folder_of(path));
        return {};
    }
    Result<void> sync() {
        if (m_journal)
            return m_journal->sync_folders();
        while (!m_unsynced.empty()) {
            KESMO_TRY(sync_folder(m_files, *m_unsynced.begin()));
            m_unsynced.erase(m_unsynced.begin());
        }
        return {};
    }
    // Something at `path` was removed: its folder has changed, and a
    // folder removed has nothing left to sync.
    void removed(const fs::path& path) {
        if (m_journal)
            return m_journal->removed(path);
        m_unsynced.erase(path);
        m_unsynced.insert(folder_of(path));
    }
    FileSystem& files() { return m_files; }

private:
    FileSystem& m_files;
    RecoveryJournal* m_journal;
    std::set<fs::path> m_unsynced;
};

// What a publication changed, in order, so that it can be undone.
struct Journal {
    std::vector<fs::path> created_directories;
    std::vector<std::pair<fs::path, fs::path>> backups; // (backup, destination)
    std::vector<fs::path> published;
};

// The moves a publication will make, for its recovery journal, taken from
// the disk as it is after the checks.
Result<std::vector<JournalStep>> plan_steps(const fs::path& staging_root, const fs::path& root,
                                            const std::vector<fs::path>& directories,
                                            const std::vector<fs::path>& staged,
                                            const fs::path& backup_folder) {
    std::vector<JournalStep> steps;
    for (const fs::path& relative : directories) {
        auto [presence, info] = KESMO_TRY(examine(root / relative, true));
        if (presence == Presence::Absent)
            steps.push_back(
                KESMO_TRY(journal_step(JournalStepKind::Directory, {}, root / relative)));
    }
    for (std::size_t i = 0; i < staged.size(); ++i) {
        fs::path destination = root / staged[i];
        auto [presence, info] = KESMO_TRY(examine(destination, false));
        if (presence == Presence::Present)
            steps.push_back(KESMO_TRY(journal_step(JournalStepKind::Aside, destination,
                                                   backup_folder / std::to_string(i))));
        steps.push_back(
            KESMO_TRY(journal_step(JournalStepKind::Place, staging_root / staged[i], destination)));
    }
    return steps;
}

Result<void> publish(const fs::path& staging_root, const fs::path& root,
                     const std::vector<fs::path>& directories, const std::vector<fs::path>& staged,
                     Replace replace, const fs::path& backup_folder, Mover& mover,
                     bool manifest_last, Journal& journal) {
    for (const fs::path& relative : directories) {
        fs::path destination = root / relative;
        auto [presence, info] = KESMO_TRY(examine(destination, true));
        if (presence == Presence::Present)
            continue;
        KESMO_TRY(mover.make_directory(destination));
        journal.created_directories.push_back(destination);
    }
    for (std::size_t i = 0; i < staged.size(); ++i) {
        fs::path destination = root / staged[i];
        // Everything else is durable before the manifest commits it.
        if (manifest_last && i + 1 == staged.size())
            KESMO_TRY(mover.sync());
        auto [presence, info] = KESMO_TRY(examine(destination, true));
        if (presence == Presence::Present) {
            if (replace != Replace::Allow || KESMO_TRY(is_reached_through_link(destination)) ||
                !S_ISREG(info.st_mode))
                return fail("Destination changed during publication");
            fs::path backup = backup_folder / std::to_string(i);
            KESMO_TRY(mover.move(destination, backup, Replace::Refuse));
            journal.backups.emplace_back(std::move(backup), destination);
            // The old manifest is out of the way on disk before the new one
            // moves in: the move that commits follows every synced move.
            if (manifest_last && i + 1 == staged.size())
                KESMO_TRY(mover.sync());
        }
        KESMO_TRY(mover.move(staging_root / staged[i], destination, Replace::Refuse));
        journal.published.push_back(std::move(destination));
    }
    return mover.sync();
}

// Undoes the journal newest first; gives the last failure met.
std::optional<Error> roll_back(const Journal& journal, Mover& mover) {
    FileSystem& files = mover.files();
    std::optional<Error> failure;
    for (auto it = journal.published.rbegin(); it != journal.published.rend(); ++it) {
        if (auto removed = files.remove_file(*it); !removed)
            failure = at_path(std::move(removed).error(), *it);
        mover.removed(*it);
    }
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
        if (auto moved = mover.move(backup, destination, Replace::Refuse); !moved)
            failure = std::move(moved).error();
    }
    // A folder that can't be removed only stays behind, empty or not.
    for (auto it = journal.created_directories.rbegin(); it != journal.created_directories.rend();
         ++it)
        if (files.remove_directory(*it))
            mover.removed(*it);
    if (auto synced = mover.sync(); !synced && !failure)
        failure = std::move(synced).error();
    return failure;
}

// The staged tree, ordered and checked against the destination; nothing has
// changed when this fails.
struct Publication {
    fs::path root;
    std::vector<fs::path> directories;
    std::vector<fs::path> staged;
};

Result<Publication> prepare(const fs::path& staging_root, const fs::path& destination_root,
                            Replace replace, const std::optional<fs::path>& manifest_name) {
    // 1. The destination, resolved once.
    std::error_code error;
    Publication publication;
    publication.root = fs::canonical(destination_root, error);
    if (error)
        return fail(at_path(system_error(error), destination_root));

    // 2. The staged tree; 3. the manifest last.
    KESMO_TRY(collect_staged_files(staging_root, {}, publication.directories, publication.staged));
    if (manifest_name)
        std::stable_partition(publication.staged.begin(), publication.staged.end(),
                              [&](const fs::path& file) { return file != *manifest_name; });

    // 4. Nothing changes unless every entry can take its place.
    for (const fs::path& relative : publication.directories)
        KESMO_TRY(check_destination(publication.root / relative, true, replace));
    for (const fs::path& relative : publication.staged)
        KESMO_TRY(check_destination(publication.root / relative, false, replace));
    return publication;
}

bool ends_with_manifest(const Publication& publication,
                        const std::optional<fs::path>& manifest_name) {
    return manifest_name && !publication.staged.empty() &&
           publication.staged.back() == *manifest_name;
}

// 5. to 8.: the moves, rolled back when one fails; `backup_folder` is new
// and empty.
Result<void> run_publication(const fs::path& staging_root, const Publication& publication,
                             Replace replace, const fs::path& backup_folder, bool manifest_last,
                             Mover& mover) {
    Journal journal;
    Result<void> published =
        publish(staging_root, publication.root, publication.directories, publication.staged,
                replace, backup_folder, mover, manifest_last, journal);
    if (published)
        return {};
    Error cause = std::move(published).error();
    std::optional<Error> rollback_failure = roll_back(journal, mover);
    if (!rollback_failure) {
        (void)mover.files().remove_directory(backup_folder);
        return fail(std::move(cause));
    }
    return fail(cause.message + ". Rollback failed: " + rollback_failure->message +
                ". Original files: " + backup_folder.string());
}

// A publication inside an operation's recovery journal: the backups live in
// the journal's folder and every move is written down before it is made.
Result<void> publish_into_journal(const fs::path& staging_root, const Publication& publication,
                                  Replace replace, const std::optional<fs::path>& manifest_name,
                                  RecoveryJournal& journal) {
    FileSystem& files = journal.files();
    fs::path backup_folder = KESMO_TRY(create_temp_directory(journal.folder(), files));
    std::vector<JournalStep> steps =
        KESMO_TRY(plan_steps(staging_root, publication.root, publication.directories,
                             publication.staged, backup_folder));
    const bool manifest_last = ends_with_manifest(publication, manifest_name);
    if (manifest_last && publication.root / *manifest_name == journal.project_file())
        journal.expect_manifest(steps.back().digest);
    KESMO_TRY(journal.announce(std::move(steps)));
    Mover mover(files, &journal);
    return run_publication(staging_root, publication, replace, backup_folder, manifest_last, mover);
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
    const Publication publication =
        KESMO_TRY(prepare(staging_root, destination_root, replace, manifest_name));
    if (!manifest_name) {
        // A folder of files, not a project: the backups wait inside it.
        fs::path backup_folder = KESMO_TRY(create_temp_directory(publication.root, files));
        Mover mover(files, nullptr);
        KESMO_TRY(run_publication(staging_root, publication, replace, backup_folder, false, mover));
        // The files are in place; a backup that can't be removed only stays behind.
        (void)remove_tree(files, backup_folder);
        return {};
    }
    // A project: its recovery journal keeps the backups and every move.
    RecoveryJournal journal =
        KESMO_TRY(RecoveryJournal::begin(publication.root / *manifest_name, files));
    // On failure the journal, dropped, undoes what the rollback left.
    KESMO_TRY(publish_into_journal(staging_root, publication, replace, manifest_name, journal));
    KESMO_TRY(journal.commit());
    // The files are in place; what stays behind is settled at the next lock.
    (void)journal.finish();
    return {};
}

Result<void> publish_staged_files(const fs::path& staging_root, const fs::path& destination_root,
                                  Replace replace, const std::optional<fs::path>& manifest_name,
                                  RecoveryJournal& journal) {
    const Publication publication =
        KESMO_TRY(prepare(staging_root, destination_root, replace, manifest_name));
    return publish_into_journal(staging_root, publication, replace, manifest_name, journal);
}

} // namespace kesmo::project
