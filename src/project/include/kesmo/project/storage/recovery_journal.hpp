#pragma once

// The recovery journal of an operation that moves more than one file into a
// project. A crash between two of those moves would leave the old manifest
// over partly new files, or the old files where nothing maps them back; so
// the operation first writes down, durably, every move it will make, and the
// next owner of the project (lock_loose_project) finishes or undoes it.
//
// The journal is a folder beside the project file, named after it
// (".Show.kesmo.journal"), created 0700 without following a link. It holds
// the record ("record": the canonical project path, the manifest's digest
// before and after, each move with the identity and digest of what it
// moves, and the commit mark) and every temporary entry of the operation:
// new files before they move into place, copies kept for a rollback, and
// whatever is moved out of the way. A crash at any point thus leaves nothing
// of the operation outside the journal that the record does not name.
//
// Order of a commit: the record is synced with its folders before the first
// move; every move's folders are synced before the next commit step; the
// commit mark is synced before anything old is removed; the journal is
// removed last, its folder synced.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/project/storage/file_system.hpp>

namespace kesmo::project {

// What a file or folder is, whatever its name: a move keeps it, a new file
// with the same bytes has another.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of what is at a path (links not followed); none when nothing
// is there. Fails with the system's error after the path.
[[nodiscard]] Result<std::optional<FileIdentity>> identity_at(const std::filesystem::path& path);

// SHA-256 of a file's bytes, as 64 lower-case hex digits.
[[nodiscard]] Result<std::string> file_digest(const std::filesystem::path& path);

enum class JournalStepKind : std::uint8_t {
    Directory, // a folder created at `to`; removed again when empty
    Aside,     // what was at `from` moved to `to`, in the journal; moved back
    Place,     // a new file moved to `to`, where nothing was; removed again
    Overwrite, // a new file moved over `to`; `keep` holds the bytes it replaced
};

struct JournalStep {
    JournalStepKind kind = JournalStepKind::Place;
    std::filesystem::path from;
    std::filesystem::path to;
    FileIdentity identity;      // of what moves
    std::string digest;         // of a moved file's bytes; empty for a folder
    std::filesystem::path keep; // Overwrite: the copy that undoes it; empty when none is kept
};

// A step of what is at `from` now, moving to `to`: its identity, and the
// digest of a file (`digest` when the caller has it, else read from disk).
[[nodiscard]] Result<JournalStep> journal_step(JournalStepKind kind,
                                               const std::filesystem::path& from,
                                               const std::filesystem::path& to,
                                               std::optional<std::string> digest = std::nullopt);

// The journal folder of a project file: beside it, "." + its name + ".journal".
[[nodiscard]] std::filesystem::path
recovery_journal_folder(const std::filesystem::path& project_file);

class RecoveryJournal {
public:
    // Starts the journal of an operation on `project_file` (canonical; it
    // need not exist yet). Fails with the message of an interrupted save
    // when a journal is there already, or with the system's error.
    [[nodiscard]] static Result<RecoveryJournal> begin(const std::filesystem::path& project_file,
                                                       FileSystem& files);

    RecoveryJournal(RecoveryJournal&& other) noexcept;
    RecoveryJournal& operator=(RecoveryJournal&&) = delete;
    // A journal that was not finished is settled from its record as recovery
    // would: after its commit it is finished; before, each move still in
    // place is undone (what an operation's own rollback left, or all of it),
    // and the journal removed; one that cannot be undone stays.
    ~RecoveryJournal();

    // Where the operation keeps its temporary entries.
    [[nodiscard]] const std::filesystem::path& folder() const { return m_folder; }
    [[nodiscard]] const std::filesystem::path& project_file() const { return m_project; }
    [[nodiscard]] FileSystem& files() const { return *m_files; }

    // The digest of the manifest the project file holds once the operation
    // commits.
    void expect_manifest(std::string digest);

    // Writes the steps down and syncs them (with the journal's folders the
    // first time) before any of them is made.
    [[nodiscard]] Result<void> announce(std::vector<JournalStep> steps);

    // A rename through the seam (its error after `to`); both folders are
    // synced before the next commit step.
    [[nodiscard]] Result<void> move(const std::filesystem::path& from,
                                    const std::filesystem::path& to, Replace replace);
    // A new folder through the seam; its parent is synced with the moves.
    [[nodiscard]] Result<void> make_directory(const std::filesystem::path& path, unsigned mode);
    // Notes a removal made by the operation (its folder changed; a removed
    // folder is no longer synced).
    void removed(const std::filesystem::path& path);
    // Syncs every folder a move or a new folder changed since the last sync.
    [[nodiscard]] Result<void> sync_folders();

    // Everything is in place: the folders synced, then the commit mark.
    [[nodiscard]] Result<void> commit();
    // After the commit: removes what was set aside and every temporary
    // entry, the record last. A failure leaves the rest for the next
    // recovery, which finishes it.
    [[nodiscard]] Result<void> finish();

private:
    enum class Stage : std::uint8_t { Open, Committed, Closed };

    RecoveryJournal(std::filesystem::path project, std::filesystem::path folder, int record,
                    std::optional<std::string> before, FileSystem& files)
        : m_project(std::move(project)), m_folder(std::move(folder)), m_record(record),
          m_before(std::move(before)), m_files(&files) {}
    void settle_on_drop();
    [[nodiscard]] Result<void> append(std::string_view lines);
    [[nodiscard]] Result<void> remove_folder();
    void close_record();

    std::filesystem::path m_project;
    std::filesystem::path m_folder;
    int m_record = -1;
    std::uint64_t m_record_size = 0;
    std::optional<std::string> m_before; // digest of the manifest at the start
    std::optional<std::string> m_after;
    bool m_after_written = false;
    std::vector<JournalStep> m_steps;
    std::set<std::filesystem::path> m_unsynced;
    FileSystem* m_files;
    Stage m_stage = Stage::Open;
    int m_folder_lock = -1; // held while the operation runs
};

// A new file of the operation in its journal folder, named `name`, holding
// `bytes` synced, with exactly the permission bits `mode`. Gives its path.
[[nodiscard]] Result<std::filesystem::path> write_journal_file(RecoveryJournal& journal,
                                                               const std::string& name,
                                                               std::string_view bytes,
                                                               unsigned mode);

// The message of a journal whose save still runs in another process: the
// lock message of the project file.
[[nodiscard]] Error save_in_progress_error(const std::filesystem::path& project_file);

// The message of a journal of this project that cannot be read or completed.
[[nodiscard]] Error interrupted_save_error(const std::filesystem::path& journal_folder);

// Finishes or undoes the operation whose journal is beside `project_file`
// (canonical), then removes the journal: forward (the set-aside copies
// removed) when the record has its commit mark or the project file is the
// new manifest the record names; otherwise each recorded move whose
// destination still holds what the operation put there is undone, newest
// first, and a new file is removed only when it holds the bytes written.
// Every step is idempotent, so a crash in here is recovered next time.
// Nothing to do without a journal; a journal that names another project
// file belongs to a copy and is left alone; one whose save still runs (its
// folder is locked) fails with the lock message. Fails, removing nothing, with
// "The last save of this project was interrupted and could not be undone.
// The previous files are in <journal folder>." when the journal cannot be
// read or a move cannot be undone.
[[nodiscard]] Result<void> recover_interrupted_save(const std::filesystem::path& project_file,
                                                    FileSystem& files = system_file_system());

} // namespace kesmo::project
