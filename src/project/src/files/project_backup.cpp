#include <algorithm>
#include <functional>
#include <set>
#include <system_error>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/files/project_backup.hpp>
#include <kesmo/project/model/resources/stored_resources.hpp>
#include <kesmo/project/records/resource_folder.hpp>
#include <kesmo/project/related/recovery_record.hpp>
#include <kesmo/project/storage/file_system.hpp>
#include <kesmo/project/storage/recovery_journal.hpp>
#include <kesmo/project/storage/temp_file.hpp>
#include <kesmo/text/ascii.hpp>
#include <kesmo/text/utf8.hpp>

namespace kesmo::project {

namespace fs = std::filesystem;

namespace {

// The canonical form of a path; nothing when it does not resolve.
std::optional<fs::path> canonical_of(const fs::path& path) {
    std::error_code error;
    fs::path canonical = fs::canonical(path, error);
    if (error)
        return std::nullopt;
    return canonical;
}

// A path with a link on its way: never written into or removed.
bool redirected(const fs::path& path, const fs::path& canonical) {
    return path.lexically_normal() != canonical;
}

// The names a manifest text uses, lower-cased.
Result<std::set<std::string>> referenced_names(std::string_view text) {
    std::set<std::string> names;
    for (const std::string& name :
         KESMO_TRY(stored_resource_files(KESMO_TRY(parse_stored_envelope(text)))))
        names.insert(text::ascii_lowercase(name));
    return names;
}

// The resource folder of a project path when it resolves without a link.
std::optional<fs::path> plain_resource_folder(const fs::path& path) {
    auto folder = project_file_name(path);
    if (!folder)
        return std::nullopt;
    auto canonical = canonical_of(*folder);
    if (!canonical || redirected(*folder, *canonical))
        return std::nullopt;
    return canonical;
}

Error name_taken() {
    return Error("An existing project resource has the same filename", ErrorKind::already_exists);
}

// A file already at a pending file's name must hold the same bytes.
Result<void> check_same_file(const fs::path& target, std::string_view bytes) {
    std::error_code error;
    fs::path canonical = fs::canonical(target, error);
    if (error)
        return fail(Error(target.string() + ": " + error.message(), ErrorKind::io));
    if (redirected(target, canonical))
        return fail(name_taken());
    std::optional<std::string> existing = KESMO_TRY(read_if_exists(target));
    if (!existing || *existing != bytes)
        return fail(name_taken());
    return {};
}

// Moves the written file to `target` unless a file is there; that one must
// hold the same bytes (false: nothing was moved).
Result<bool> place_new_file(TempFile& file, const fs::path& target, const FileBytes& bytes) {
    if (auto moved = file.persist(target, Replace::Refuse); !moved) {
        if (moved.error().kind != ErrorKind::already_exists)
            return fail(moved.error());
        KESMO_TRY(check_same_file(target, KESMO_TRY(bytes.read())));
        return false;
    }
    return true;
}

constexpr std::string_view preloader_key = "preloader/preloader.kesmo";

fs::path backup_of(const fs::path& document) {
    return fs::path(document).replace_extension("kesmobak");
}

// Resolves to itself: no link on the way, and there.
bool resolves_plainly(const fs::path& path) {
    auto canonical = canonical_of(path);
    return canonical && !redirected(path, *canonical);
}

// A preloader backup that belongs to someone else, or that sits behind a
// link: never replaced or removed.
bool keeps_foreign_preloader_backup(const std::optional<std::string>& existing,
                                    const fs::path& project_path, const fs::path& backup) {
    if (!existing)
        return false;
    if (!is_preloader_recovery_for(project_path, *existing))
        return true;
    return !resolves_plainly(backup);
}

Error recovery_changed(const fs::path& backup) {
    return Error("Recovery file changed on disk: " + backup.string());
}

// The changes of one backup operation, made together through the project's
// recovery journal (begun at the first change): new files wait in it until
// they move into place, files to remove move into it, and nothing is
// deleted before the commit. A crash or a failure before the commit thus
// leaves the old files, and one after it the new ones, once the project is
// locked again.
class BackupChanges {
public:
    BackupChanges(fs::path project_file, FileSystem& files)
        : m_project(std::move(project_file)), m_files(files) {}

    [[nodiscard]] FileSystem& files() const { return m_files; }

    // A new file at `target` with the bytes (permissions `mode` before the
    // umask), never replacing anything: false when a file with the same
    // bytes is there already, "An existing project resource has the same
    // filename" when another one is.
    Result<bool> create(const fs::path& target, const FileBytes& bytes, unsigned mode) {
        RecoveryJournal& journal = KESMO_TRY(this->journal());
        TempFile file = KESMO_TRY(create_temp_file(journal.folder(), mode, m_files));
        KESMO_TRY(bytes.stream([&](std::string_view piece) { return file.write(piece); }));
        KESMO_TRY(file.sync());
        std::vector<JournalStep> step;
        step.push_back(KESMO_TRY(journal_step(JournalStepKind::Place, file.path(), target)));
        KESMO_TRY(journal.announce(std::move(step)));
        return place_new_file(file, target, bytes);
    }

    // Moves the file at `target` into the journal, where the commit removes
    // it. Gives the bytes it held when it moved.
    Result<std::string> remove(const fs::path& target) {
        RecoveryJournal& journal = KESMO_TRY(this->journal());
        const fs::path aside = journal.folder() / ("removed-" + std::to_string(m_removed++));
        std::vector<JournalStep> step;
        step.push_back(KESMO_TRY(journal_step(JournalStepKind::Aside, target, aside)));
        KESMO_TRY(journal.announce(std::move(step)));
        KESMO_TRY(journal.move(target, aside, Replace::Refuse));
        return read_whole_file(aside);
    }

    // Everything is in place: the commit, then the journal and what it holds
    // go (what stays is removed at the next lock).
    Result<void> commit() {
        if (!m_journal)
            return {};
        KESMO_TRY(m_journal->commit());
        (void)m_journal->finish();
        return {};
    }

private:
    Result<std::reference_wrapper<RecoveryJournal>> journal() {
        if (!m_journal)
            m_journal.emplace(KESMO_TRY(RecoveryJournal::begin(m_project, m_files)));
        return std::ref(*m_journal);
    }

    fs::path m_project;
    FileSystem& m_files;
    std::optional<RecoveryJournal> m_journal;
    std::size_t m_removed = 0;
};

// The resource folder of a project path, canonical, created when missing:
// examined without following a link and made only where nothing is.
Result<fs::path> pending_files_folder(const fs::path& path, FileSystem& files) {
    std::error_code error;
    fs::path canonical_project = fs::canonical(path, error);
    if (error)
        return fail(Error(path.string() + ": " + error.message(), ErrorKind::io));
    fs::path folder = KESMO_TRY(project_file_name(canonical_project));
    if (fs::symlink_status(folder, error).type() == fs::file_type::not_found) {
        if (auto made = files.make_directory(folder, 0777);
            !made && made.error().kind != ErrorKind::already_exists)
            return fail(at_path(made.error(), folder));
        KESMO_TRY(sync_folder(files, folder.parent_path()));
    }
    fs::path canonical_folder = fs::canonical(folder, error);
    if (error)
        return fail(Error(folder.string() + ": " + error.message(), ErrorKind::io));
    if (redirected(folder, canonical_folder))
        return fail("Redirected project resource directory", ErrorKind::permission_denied);
    return folder;
}

using WritePending = std::function<Result<bool>(const fs::path&, const FileBytes&)>;

// Writes each pending file of the project that is not there yet into the
// resource folder of `path`, by `write`; gives the names created.
Result<std::vector<std::string>> write_pending_files(const ProjectState& project,
                                                     const fs::path& path, FileSystem& files,
                                                     const WritePending& write) {
    std::vector<std::string> created;
    if (project.renamed_files.empty())
        return created;
    const fs::path folder = KESMO_TRY(pending_files_folder(path, files));
    for (const auto& [name, bytes] : project.renamed_files) { // std::map: name order
        KESMO_TRY(check_project_resource_filename(name));
        fs::path target = folder / name;
        std::error_code error;
        fs::file_status status = fs::symlink_status(target, error);
        if (error && status.type() != fs::file_type::not_found)
            return fail(Error(target.string() + ": " + error.message(), ErrorKind::io));
        // Large pending files stay out of memory: they are streamed into
        // place and read whole only to compare with a file already there.
        if (fs::exists(status)) {
            KESMO_TRY(check_same_file(target, KESMO_TRY(bytes.read())));
            continue;
        }
        if (KESMO_TRY(write(target, bytes)))
            created.push_back(name);
    }
    return created;
}

// The recovery copies that the old backup text introduced and that neither
// the saved text nor the new backup text refers to (names compared without
// regard to ASCII case), while they still hold what the old backup put
// there. Empty on anything that cannot be read.
std::vector<fs::path> stale_recovery_copies(const fs::path& path, std::string_view saved_text,
                                            const std::optional<std::string>& new_backup,
                                            std::string_view old_backup) {
    auto referenced = referenced_names(saved_text);
    if (!referenced)
        return {};
    if (new_backup) {
        auto in_new = referenced_names(*new_backup);
        if (!in_new)
            return {};
        referenced->merge(*in_new);
    }
    std::optional<fs::path> folder = plain_resource_folder(path);
    if (!folder)
        return {};
    auto candidates = recovery_copies_in_backup(old_backup);
    if (!candidates)
        return {};
    std::vector<fs::path> stale;
    for (const auto& [name, expected] : *candidates) {
        if (referenced->contains(text::ascii_lowercase(name)))
            continue;
        fs::path file = *folder / name;
        auto canonical = canonical_of(file);
        if (!canonical || redirected(file, *canonical))
            continue;
        auto bytes = read_if_exists(file);
        if (bytes && *bytes && **bytes == expected)
            stale.push_back(std::move(file));
    }
    return stale;
}

// The removal of this project's preloader backup and of the recovery copies
// only it used, as part of `changes`.
Result<void> remove_preloader_backup(BackupChanges& changes, const fs::path& project_path) {
    fs::path document = KESMO_TRY(preloader_document_path(project_path));
    if (!resolves_plainly(document))
        return {};
    fs::path backup = backup_of(document);
    std::optional<std::string> existing = KESMO_TRY(read_if_exists(backup));
    if (!existing || !is_preloader_recovery_for(project_path, *existing) ||
        !resolves_plainly(backup))
        return {};
    std::string document_bytes = KESMO_TRY(read_whole_file(document));
    if (KESMO_TRY(changes.remove(backup)) != *existing)
        return fail("Preloader recovery changed on disk", ErrorKind::invalid_data);
    for (const fs::path& copy :
         stale_recovery_copies(document, document_bytes, std::nullopt, *existing))
        (void)changes.remove(copy);
    return {};
}

// The custom preloader's backup written as part of `changes`, or removed
// when nothing of it is unsaved; when it is written, the lock of its
// document, to hold until the changes are committed.
Result<std::optional<ProjectLock>>
preloader_backup(BackupChanges& changes, const fs::path& project_path, const Project& project) {
    auto sidecar = project.file_set.find(std::string(preloader_key));
    if (sidecar == project.file_set.end() || !sidecar->second.baseline) {
        KESMO_TRY(remove_preloader_backup(changes, project_path));
        return std::nullopt;
    }
    const std::string& saved = sidecar->second.baseline->str();
    if (!text::is_valid_utf8(sidecar->second.contents.view()))
        return fail("stream did not contain valid UTF-8", ErrorKind::invalid_data);
    Project preloader = KESMO_TRY(parse_manifest(sidecar->second.contents.str()));
    for (const auto& [key, entry] : project.file_set) {
        if (!key.starts_with(preloader_resource_prefix))
            continue;
        std::string rest = key.substr(preloader_resource_prefix.size());
        KESMO_TRY(check_project_resource_filename(rest));
        if (entry.baseline)
            preloader.file_set.insert_or_assign(rest, entry);
        else
            preloader.renamed_files.insert_or_assign(rest, FileBytes(entry.contents.str()));
    }
    if (sidecar->second.contents == saved && preloader.file_set.empty() &&
        preloader.renamed_files.empty()) {
        KESMO_TRY(remove_preloader_backup(changes, project_path));
        return std::nullopt;
    }
    std::optional<Project> with_copies = KESMO_TRY(related_resource_files(preloader));
    const Project& source = with_copies ? *with_copies : preloader;

    fs::path document = KESMO_TRY(preloader_document_path(project_path));
    if (!resolves_plainly(document))
        return std::nullopt;
    std::optional<std::string> on_disk = KESMO_TRY(read_if_exists(document));
    if (!on_disk || *on_disk != saved)
        return std::nullopt; // not the preloader this project last saved
    if (!text::is_valid_utf8(saved))
        return fail("stream did not contain valid UTF-8", ErrorKind::invalid_data);
    ProjectLock lock = KESMO_TRY(lock_and_check_project(document, saved));
    fs::path backup = backup_of(document);
    std::optional<std::string> existing = KESMO_TRY(read_if_exists(backup));
    if (keeps_foreign_preloader_backup(existing, project_path, backup))
        return std::nullopt;
    std::string manifest = KESMO_TRY(write_related_recovery(source));
    auto sealed = preloader_recovery_text(project_path, manifest);
    if (!sealed)
        return fail("Invalid preloader recovery", ErrorKind::invalid_data);
    if (existing == *sealed)
        return std::nullopt;
    (void)KESMO_TRY(write_pending_files(source, document, changes.files(),
                                        [&](const fs::path& target, const FileBytes& bytes) {
                                            return changes.create(target, bytes, 0644);
                                        }));
    if (existing && KESMO_TRY(changes.remove(backup)) != *existing)
        return fail("Preloader recovery changed on disk", ErrorKind::invalid_data);
    KESMO_TRY(changes.create(backup, FileBytes(*sealed), 0600));
    if (existing)
        for (const fs::path& copy : stale_recovery_copies(document, saved, *sealed, *existing))
            (void)changes.remove(copy);
    return std::optional<ProjectLock>(std::move(lock));
}

} // namespace

Result<std::vector<std::string>>
write_pending_resource_files(const ProjectState& project, const fs::path& path, FileSystem& files) {
    return write_pending_files(
        project, path, files, [&](const fs::path& target, const FileBytes& bytes) -> Result<bool> {
            TempFile file = KESMO_TRY(new_temp_file(target.parent_path(), files));
            KESMO_TRY(bytes.stream([&](std::string_view piece) { return file.write(piece); }));
            KESMO_TRY(file.sync());
            return place_new_file(file, target, bytes);
        });
}

void remove_stale_recovery_copies(const fs::path& path, std::string_view saved_text,
                                  const std::optional<std::string>& new_backup,
                                  std::string_view old_backup, FileSystem& files) {
    for (const fs::path& file : stale_recovery_copies(path, saved_text, new_backup, old_backup))
        (void)files.remove_file(file);
}

Result<fs::path> preloader_document_path(const fs::path& project_path) {
    return KESMO_TRY(project_file_name(project_path)) / "preloader" / "preloader.kesmo";
}

Result<void> remove_preloader_recovery(const fs::path& project_path, FileSystem& files) {
    BackupChanges changes(project_path, files);
    KESMO_TRY(remove_preloader_backup(changes, project_path));
    return changes.commit();
}

Result<void> save_with_preloader_recovery(const fs::path& project_path, const Project& project,
                                          FileSystem& files) {
    BackupChanges changes(project_path, files);
    std::optional<ProjectLock> lock = KESMO_TRY(preloader_backup(changes, project_path, project));
    return changes.commit();
}

Result<void> back_up_project(ProjectFileState& state, std::string_view saved_text,
                             const Project& project, FileSystem& files) {
    std::optional<Project> with_copies = KESMO_TRY(related_resource_files(project));
    const Project& source = with_copies ? *with_copies : project;
    std::string text = KESMO_TRY(write_related_recovery(source));
    if (text == saved_text)
        return clear_recovery_if_recorded(state, saved_text, files);
    KESMO_TRY(check_project_unchanged(state, saved_text));
    KESMO_TRY(check_recovery_unchanged(state));
    if (state.recorded_backup == text)
        return save_with_preloader_recovery(state.project_path, source, files);
    // The new files, the backup and the preloader's backup go in together.
    BackupChanges changes(state.project_path, files);
    std::vector<std::string> created = KESMO_TRY(write_pending_files(
        source, state.project_path, files, [&](const fs::path& target, const FileBytes& bytes) {
            return changes.create(target, bytes, 0644);
        }));
    // A backup that another writer created meanwhile is not replaced.
    if (state.recorded_backup &&
        KESMO_TRY(changes.remove(state.backup_path)) != *state.recorded_backup)
        return fail(recovery_changed(state.backup_path));
    KESMO_TRY(changes.create(state.backup_path, FileBytes(text), 0600));
    if (state.recorded_backup)
        for (const fs::path& copy :
             stale_recovery_copies(state.project_path, state.saved, text, *state.recorded_backup))
            (void)changes.remove(copy);
    std::optional<ProjectLock> lock =
        KESMO_TRY(preloader_backup(changes, state.project_path, source));
    KESMO_TRY(changes.commit());
    state.created.insert(created.begin(), created.end());
    state.recorded_backup = std::move(text);
    return {};
}

Result<void> clear_recovery_data(ProjectFileState& state, FileSystem& files) {
    if (!state.recorded_backup && state.created.empty())
        return {};
    BackupChanges changes(state.project_path, files);
    if (state.recorded_backup) {
        KESMO_TRY(check_recovery_unchanged(state));
        KESMO_TRY(remove_preloader_backup(changes, state.project_path));
        if (KESMO_TRY(changes.remove(state.backup_path)) != *state.recorded_backup)
            return fail(recovery_changed(state.backup_path));
        for (const fs::path& copy : stale_recovery_copies(state.project_path, state.saved,
                                                          std::nullopt, *state.recorded_backup))
            (void)changes.remove(copy);
    }
    auto referenced = referenced_names(state.saved);
    std::optional<fs::path> folder = plain_resource_folder(state.project_path);
    if (referenced && folder) {
        for (const std::string& name : state.created) {
            if (referenced->contains(text::ascii_lowercase(name)))
                continue;
            fs::path file = *folder / name;
            auto canonical = canonical_of(file);
            if (canonical && !redirected(file, *canonical))
                (void)changes.remove(file);
        }
    }
    KESMO_TRY(changes.commit());
    state.recorded_backup.reset();
    state.created.clear();
    return {};
}

Result<void> clear_recovery_if_recorded(ProjectFileState& state, std::string_view saved_text,
                                        FileSystem& files) {
    if (!state.recorded_backup)
        return {};
    KESMO_TRY(check_project_unchanged(state, saved_text));
    return clear_recovery_data(state, files);
}

} // namespace kesmo::project
