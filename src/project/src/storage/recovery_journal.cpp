#include <algorithm>
#include <cerrno>
#include <charconv>
#include <map>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <kesmo/json/json.hpp>
#include <kesmo/project/storage/base64.hpp>
#include <kesmo/project/storage/digest.hpp>
#include <kesmo/project/storage/recovery_journal.hpp>
#include <kesmo/project/storage/temp_file.hpp>

#include "storage/io_error.hpp"

namespace kesmo::project {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view record_name = "record";

// Paths are bytes: the record carries them in Base64.
std::string path_text(const fs::path& path) {
    return json::quote(base64_encode(path.native()));
}

std::string identity_text(const FileIdentity& identity) {
    return std::to_string(identity.device) + ":" + std::to_string(identity.inode);
}

std::optional<FileIdentity> parse_identity(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    FileIdentity identity;
    auto number = [](std::string_view digits, std::uint64_t& out) {
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
        return error == std::errc() && end == digits.data() + digits.size() && !digits.empty();
    };
    if (!number(text.substr(0, colon), identity.device) ||
        !number(text.substr(colon + 1), identity.inode))
        return std::nullopt;
    return identity;
}

constexpr std::pair<JournalStepKind, std::string_view> kind_names[] = {
    {JournalStepKind::Directory, "directory"},
    {JournalStepKind::Aside, "aside"},
    {JournalStepKind::Place, "place"},
    {JournalStepKind::Overwrite, "overwrite"},
};

std::string_view kind_name(JournalStepKind kind) {
    for (auto [k, name] : kind_names)
        if (k == kind)
            return name;
    return {};
}

std::string step_line(const JournalStep& step) {
    return "{\"step\":" + json::quote(kind_name(step.kind)) + ",\"from\":" + path_text(step.from) +
           ",\"to\":" + path_text(step.to) +
           ",\"identity\":" + json::quote(identity_text(step.identity)) +
           ",\"digest\":" + json::quote(step.digest) + ",\"keep\":" + path_text(step.keep) + "}\n";
}

// What a record says, as far as it was written whole.
struct Record {
    fs::path project;
    std::vector<JournalStep> steps;
    bool committed = false;
};

std::optional<fs::path> path_member(const json::Value& line, std::string_view name) {
    const json::Value* value = line.find(name);
    if (!value || !value->is_string())
        return std::nullopt;
    Result<std::string> bytes = base64_decode(value->as_string());
    if (!bytes)
        return std::nullopt;
    return fs::path(std::move(*bytes));
}

std::optional<JournalStep> parse_step(const json::Value& line) {
    const json::Value* kind = line.find("step");
    const json::Value* identity = line.find("identity");
    const json::Value* digest = line.find("digest");
    if (!kind || !kind->is_string() || !identity || !identity->is_string() || !digest ||
        !digest->is_string())
        return std::nullopt;
    JournalStep step;
    const auto* named =
        std::find_if(std::begin(kind_names), std::end(kind_names),
                     [&](const auto& entry) { return entry.second == kind->as_string(); });
    if (named == std::end(kind_names))
        return std::nullopt;
    step.kind = named->first;
    std::optional<fs::path> from = path_member(line, "from");
    std::optional<fs::path> to = path_member(line, "to");
    std::optional<fs::path> keep = path_member(line, "keep");
    std::optional<FileIdentity> id = parse_identity(identity->as_string());
    if (!from || !to || !keep || !id)
        return std::nullopt;
    step.from = std::move(*from);
    step.to = std::move(*to);
    step.keep = std::move(*keep);
    step.identity = *id;
    step.digest = digest->as_string();
    return step;
}

// The lines up to the first one that is incomplete or unreadable: each is
// written whole and synced before anything it announces happens, so what
// follows a torn line never started. Nothing without a header.
std::optional<Record> parse_record(std::string_view text) {
    std::optional<Record> record;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos)
            break;
        Result<json::Value> line = json::parse(text.substr(0, end));
        text.remove_prefix(end + 1);
        if (!line || !line->is_object())
            break;
        if (!record) {
            std::optional<fs::path> project = path_member(*line, "project");
            if (!project)
                break;
            record = Record{std::move(*project), {}, false};
        } else if (line->find("step")) {
            std::optional<JournalStep> step = parse_step(*line);
            if (!step)
                break;
            record->steps.push_back(std::move(*step));
        } else if (const json::Value* commit = line->find("commit"); commit && commit->is_true()) {
            record->committed = true;
        }
    }
    return record;
}

bool holds_identity(const std::optional<FileIdentity>& at, const FileIdentity& identity) {
    return at && *at == identity;
}

// The operation reached the disk: its commit mark, or the new manifest in
// place (moved last, so every other move came before it).
Result<bool> is_committed(const Record& record) {
    if (record.committed)
        return true;
    std::optional<FileIdentity> manifest = KESMO_TRY(identity_at(record.project));
    for (const JournalStep& step : record.steps)
        if ((step.kind == JournalStepKind::Place || step.kind == JournalStepKind::Overwrite) &&
            step.to == record.project && holds_identity(manifest, step.identity))
            return true;
    return false;
}

struct UndoAction {
    enum class Kind : std::uint8_t { Remove, MoveBack, PutBack, RemoveDirectory } kind;
    fs::path from;
    fs::path to;
};

// What undoes the steps, newest first, decided before anything changes so
// that an undo that cannot be completed removes nothing. Empty when there
// is nothing to undo.
Result<std::vector<UndoAction>> plan_undo(const std::vector<JournalStep>& steps,
                                          const fs::path& journal) {
    std::vector<UndoAction> actions;
    std::set<fs::path> freed; // emptied by an earlier action
    auto cannot = [&] { return fail(interrupted_save_error(journal)); };
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        const JournalStep& step = *it;
        switch (step.kind) {
        case JournalStepKind::Place: {
            auto at = identity_at(step.to);
            if (!at)
                return cannot();
            if (!holds_identity(*at, step.identity))
                break;
            if (!step.digest.empty()) {
                auto digest = file_digest(step.to);
                if (!digest || *digest != step.digest)
                    return cannot();
            }
            actions.push_back({UndoAction::Kind::Remove, {}, step.to});
            freed.insert(step.to);
            break;
        }
        case JournalStepKind::Overwrite: {
            auto at = identity_at(step.to);
            if (!at)
                return cannot();
            if (!holds_identity(*at, step.identity))
                break;
            if (step.keep.empty())
                return cannot();
            auto kept = identity_at(step.keep);
            if (!kept || !*kept)
                return cannot();
            actions.push_back({UndoAction::Kind::PutBack, step.keep, step.to});
            break;
        }
        case JournalStepKind::Aside: {
            auto aside = identity_at(step.to);
            if (!aside)
                return cannot();
            if (!holds_identity(*aside, step.identity))
                break; // never moved, or moved back already
            auto occupant = identity_at(step.from);
            if (!occupant || (*occupant && !freed.contains(step.from)))
                return cannot();
            actions.push_back({UndoAction::Kind::MoveBack, step.to, step.from});
            freed.erase(step.from);
            break;
        }
        case JournalStepKind::Directory: {
            struct stat info {};
            if (::lstat(step.to.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
                break;
            std::error_code error;
            bool empty_after = true;
            for (fs::directory_iterator entry(step.to, error), end; !error && entry != end;
                 entry.increment(error))
                if (!freed.contains(entry->path()))
                    empty_after = false;
            // A folder that holds something else stays.
            if (error || !empty_after)
                break;
            actions.push_back({UndoAction::Kind::RemoveDirectory, {}, step.to});
            freed.insert(step.to);
            break;
        }
        }
    }
    return actions;
}

// Runs the undo; the folders it changed are synced before it reports.
Result<void> run_undo(const std::vector<UndoAction>& actions, FileSystem& files) {
    std::set<fs::path> touched;
    for (const UndoAction& action : actions) {
        Result<void> done;
        switch (action.kind) {
        case UndoAction::Kind::Remove:
            done = files.remove_file(action.to);
            break;
        case UndoAction::Kind::MoveBack:
            done = files.rename(action.from, action.to, Replace::Refuse);
            touched.insert(folder_of(action.from));
            break;
        case UndoAction::Kind::PutBack:
            done = files.rename(action.from, action.to, Replace::Allow);
            touched.insert(folder_of(action.from));
            break;
        case UndoAction::Kind::RemoveDirectory:
            done = files.remove_directory(action.to);
            break;
        }
        if (!done && done.error().kind != ErrorKind::not_found)
            return fail(at_path(std::move(done).error(), action.to));
        touched.insert(folder_of(action.to));
    }
    for (const fs::path& folder : touched)
        if (::access(folder.c_str(), F_OK) == 0)
            KESMO_TRY(sync_folder(files, folder));
    return {};
}

// Removes a journal folder: its temporary entries, then the record, then
// the folder, whose parent is synced last.
Result<void> remove_journal_folder(const fs::path& folder, FileSystem& files) {
    std::error_code error;
    std::vector<fs::path> entries;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error))
        if (entry->path().filename() != record_name)
            entries.push_back(entry->path());
    if (error)
        return fail(at_path(system_error(error), folder));
    // Goes on past a failure, so that only what could not be removed stays;
    // the record stays with it, for the next recovery.
    std::optional<Error> failure;
    for (const fs::path& entry : entries)
        if (auto removed = remove_tree(files, entry); !removed && !failure)
            failure = std::move(removed).error();
    if (failure)
        return fail(std::move(*failure));
    if (auto removed = files.remove_file(folder / record_name);
        !removed && removed.error().kind != ErrorKind::not_found)
        return fail(at_path(std::move(removed).error(), folder / record_name));
    if (auto removed = files.remove_directory(folder); !removed)
        return fail(at_path(std::move(removed).error(), folder));
    return sync_folder(files, folder_of(folder));
}

// `undo`: the operation gave up and says so, so even a manifest already in
// place goes back; recovery after a crash goes by what reached the disk.
enum class Settle : std::uint8_t { ByDisk, Undo };

Result<void> settle(const Record& record, const fs::path& folder, FileSystem& files, Settle how) {
    Result<bool> committed = how == Settle::Undo ? Result<bool>(false) : is_committed(record);
    if (!committed)
        return fail(interrupted_save_error(folder));
    if (!*committed) {
        std::vector<UndoAction> actions = KESMO_TRY(plan_undo(record.steps, folder));
        if (!run_undo(actions, files))
            return fail(interrupted_save_error(folder));
    }
    if (!remove_journal_folder(folder, files))
        return fail(interrupted_save_error(folder));
    return {};
}

Result<std::optional<std::string>> read_record(const fs::path& path) {
    int fd;
    do
        fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::optional<std::string>();
        return fail(system_error(errno));
    }
    ::close(fd);
    return read_if_exists(path);
}

// A journal folder locked for the life of its operation, or of a recovery,
// so that a save still running in another process is never undone under
// it. Fails with the error of opening it; -1 when someone else holds it.
Result<int> lock_journal_folder(const fs::path& folder, bool& held_elsewhere) {
    int fd;
    do
        fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return fail(at_path(system_error(errno), folder));
    int locked;
    do
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    held_elsewhere = locked != 0 && errno == EWOULDBLOCK;
    if (held_elsewhere) {
        ::close(fd);
        return -1;
    }
    // A file system without locks still journals.
    return fd;
}

// Closes a descriptor on scope exit.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int descriptor) : fd(descriptor) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

Error save_in_progress_error(const fs::path& project_file) {
    return Error("Cannot lock " + project_file.string() +
                 ". Another editor may have this project open: lock acquisition failed because "
                 "the operation would block");
}

Result<std::optional<FileIdentity>> identity_at(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0)
        return std::optional<FileIdentity>(FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                                                        static_cast<std::uint64_t>(info.st_ino)});
    if (errno == ENOENT)
        return std::optional<FileIdentity>();
    return fail(at_path(system_error(errno), path));
}

Result<std::string> file_digest(const fs::path& path) {
    Sha256 digest;
    KESMO_TRY(stream_whole_file(path, [&](std::string_view piece) -> Result<void> {
        digest.update(piece);
        return {};
    }));
    return digest.hex_digest();
}

Result<JournalStep> journal_step(JournalStepKind kind, const fs::path& from, const fs::path& to,
                                 std::optional<std::string> digest) {
    JournalStep step{kind, from, to, {}, {}, {}};
    if (kind == JournalStepKind::Directory)
        return step;
    std::optional<FileIdentity> identity = KESMO_TRY(identity_at(from));
    if (!identity)
        return fail(at_path(system_error(ENOENT), from));
    step.identity = *identity;
    if (digest) {
        step.digest = std::move(*digest);
    } else {
        struct stat info {};
        if (::lstat(from.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            step.digest = KESMO_TRY(file_digest(from));
    }
    return step;
}

fs::path recovery_journal_folder(const fs::path& project_file) {
    return folder_of(project_file) / ("." + project_file.filename().native() + ".journal");
}

Error interrupted_save_error(const fs::path& journal_folder) {
    return Error("The last save of this project was interrupted and could not be undone. The "
                 "previous files are in " +
                 journal_folder.string() + ".");
}

Result<RecoveryJournal> RecoveryJournal::begin(const fs::path& project_file, FileSystem& files) {
    const fs::path folder = recovery_journal_folder(project_file);
    if (auto made = files.make_directory(folder, 0700); !made) {
        if (made.error().kind == ErrorKind::already_exists)
            return fail(interrupted_save_error(folder));
        return fail(at_path(std::move(made).error(), folder));
    }
    bool held_elsewhere = false;
    Result<int> folder_lock = lock_journal_folder(folder, held_elsewhere);
    if (!folder_lock || held_elsewhere) {
        // A recovery took it first and may have removed it already.
        return fail(folder_lock ? interrupted_save_error(folder) : std::move(folder_lock).error());
    }
    std::optional<std::string> before;
    Result<std::optional<std::string>> manifest = read_if_exists(project_file);
    Result<int> record = manifest ? files.create_file(folder / record_name, 0600)
                                  : Result<int>(fail(std::move(manifest).error()));
    if (!record) {
        (void)files.remove_directory(folder);
        ::close(*folder_lock);
        return fail(at_path(std::move(record).error(), folder / record_name));
    }
    if (*manifest)
        before = sha256_hex(**manifest);
    RecoveryJournal journal(project_file, folder, *record, std::move(before), files);
    journal.m_folder_lock = *folder_lock;
    return journal;
}

RecoveryJournal::RecoveryJournal(RecoveryJournal&& other) noexcept
    : m_project(std::move(other.m_project)), m_folder(std::move(other.m_folder)),
      m_record(std::exchange(other.m_record, -1)), m_record_size(other.m_record_size),
      m_before(std::move(other.m_before)), m_after(std::move(other.m_after)),
      m_after_written(other.m_after_written), m_steps(std::move(other.m_steps)),
      m_unsynced(std::move(other.m_unsynced)), m_files(other.m_files),
      m_stage(std::exchange(other.m_stage, Stage::Closed)),
      m_folder_lock(std::exchange(other.m_folder_lock, -1)) {}

RecoveryJournal::~RecoveryJournal() {
    settle_on_drop();
    // The folder's lock goes last, once nothing of the operation moves.
    if (m_folder_lock >= 0)
        ::close(m_folder_lock);
}

void RecoveryJournal::settle_on_drop() {
    if (m_stage == Stage::Closed)
        return;
    // Cleanup of an operation that gave up: nothing to report to; a journal
    // left behind is settled at the next lock. The operation's own moves
    // back reach the disk before the record that covers them goes.
    if (!sync_folders()) {
        close_record();
        return;
    }
    if (m_stage == Stage::Committed || m_steps.empty()) {
        (void)finish();
        return;
    }
    close_record();
    m_stage = Stage::Closed;
    Record record{m_project, m_steps, false};
    (void)settle(record, m_folder, *m_files, Settle::Undo);
}

void RecoveryJournal::expect_manifest(std::string digest) {
    m_after = std::move(digest);
    m_after_written = false;
}

Result<void> RecoveryJournal::append(std::string_view lines) {
    const bool first = m_record_size == 0;
    std::string text;
    if (first)
        text = "{\"project\":" + path_text(m_project) +
               ",\"before\":" + (m_before ? json::quote(*m_before) : std::string("null")) + "}\n";
    if (m_after && !m_after_written)
        text += "{\"after\":" + json::quote(*m_after) + "}\n";
    text += lines;
    const fs::path record = m_folder / record_name;
    if (auto wrote = m_files->write_at(m_record, m_record_size, text); !wrote)
        return fail(at_path(std::move(wrote).error(), record));
    m_record_size += text.size();
    m_after_written = m_after.has_value();
    if (auto synced = m_files->sync(m_record); !synced)
        return fail(at_path(std::move(synced).error(), record));
    if (first) {
        KESMO_TRY(sync_folder(*m_files, m_folder));
        KESMO_TRY(sync_folder(*m_files, folder_of(m_folder)));
    }
    return {};
}

Result<void> RecoveryJournal::announce(std::vector<JournalStep> steps) {
    std::string lines;
    for (const JournalStep& step : steps)
        lines += step_line(step);
    KESMO_TRY(append(lines));
    m_steps.insert(m_steps.end(), std::make_move_iterator(steps.begin()),
                   std::make_move_iterator(steps.end()));
    return {};
}

Result<void> RecoveryJournal::move(const fs::path& from, const fs::path& to, Replace replace) {
    if (auto moved = m_files->rename(from, to, replace); !moved)
        return fail(at_path(std::move(moved).error(), to));
    m_unsynced.insert(folder_of(from));
    m_unsynced.insert(folder_of(to));
    return {};
}

Result<void> RecoveryJournal::make_directory(const fs::path& path, unsigned mode) {
    if (auto made = m_files->make_directory(path, mode); !made)
        return fail(at_path(std::move(made).error(), path));
    m_unsynced.insert(folder_of(path));
    return {};
}

void RecoveryJournal::removed(const fs::path& path) {
    m_unsynced.erase(path);
    m_unsynced.insert(folder_of(path));
}

Result<void> RecoveryJournal::sync_folders() {
    while (!m_unsynced.empty()) {
        const fs::path folder = *m_unsynced.begin();
        KESMO_TRY(sync_folder(*m_files, folder));
        m_unsynced.erase(m_unsynced.begin());
    }
    return {};
}

Result<void> RecoveryJournal::commit() {
    KESMO_TRY(sync_folders());
    KESMO_TRY(append("{\"commit\":true}\n"));
    m_stage = Stage::Committed;
    return {};
}

void RecoveryJournal::close_record() {
    if (m_record >= 0)
        (void)m_files->close(std::exchange(m_record, -1));
}

Result<void> RecoveryJournal::remove_folder() {
    close_record();
    m_stage = Stage::Closed;
    return remove_journal_folder(m_folder, *m_files);
}

Result<void> RecoveryJournal::finish() {
    KESMO_TRY(sync_folders());
    return remove_folder();
}

Result<fs::path> write_journal_file(RecoveryJournal& journal, const std::string& name,
                                    std::string_view bytes, unsigned mode) {
    FileSystem& files = journal.files();
    fs::path path = journal.folder() / name;
    int descriptor = KESMO_TRY(files.create_file(path, 0600));
    Result<void> written = files.write_at(descriptor, 0, bytes);
    if (written)
        written = files.set_mode(descriptor, mode);
    if (written)
        written = files.sync(descriptor);
    Result<void> closed = files.close(descriptor);
    if (!written)
        return fail(at_path(std::move(written).error(), path));
    if (!closed)
        return fail(at_path(std::move(closed).error(), path));
    return path;
}

Result<void> recover_interrupted_save(const fs::path& project_file, FileSystem& files) {
    const fs::path folder = recovery_journal_folder(project_file);
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return {};
        return fail(interrupted_save_error(folder));
    }
    if (!S_ISDIR(info.st_mode))
        return fail(interrupted_save_error(folder));
    bool held_elsewhere = false;
    Result<int> folder_lock = lock_journal_folder(folder, held_elsewhere);
    if (held_elsewhere)
        return fail(save_in_progress_error(project_file));
    if (!folder_lock)
        return fail(interrupted_save_error(folder));
    const Descriptor lock{*folder_lock};
    Result<std::optional<std::string>> text = read_record(folder / record_name);
    if (!text)
        return fail(interrupted_save_error(folder));
    std::optional<Record> record = *text ? parse_record(**text) : std::nullopt;
    if (!record) {
        // Nothing moves before the record's first lines are synced: what is
        // there is temporary.
        if (!remove_journal_folder(folder, files))
            return fail(interrupted_save_error(folder));
        return {};
    }
    if (record->project != project_file)
        return {};
    return settle(*record, folder, files, Settle::ByDisk);
}

} // namespace kesmo::project
