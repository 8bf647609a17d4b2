/*
 * Puts a new version of a project in place of the old one, keeping the old pieces until the new
 * ones are committed. One route stages and publishes a whole project; the other writes a new
 * manifest and makes a fresh resource folder. Both compare the state with the disk, begin a
 * journal, set the old resources and backup aside in it, bring in the new files and commit. If a
 * step of the swap or the commit fails, what was set aside is put back. The state, which holds the
 * project lock, is changed only after the commit, so a failed save leaves it describing the old
 * files.
 */
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/files/live_manifest.hpp>
#include <kesmo/project/files/loose_writer.hpp>
#include <kesmo/project/files/project_backup.hpp>
#include <kesmo/project/files/project_replace.hpp>
#include <kesmo/project/records/resource_folder.hpp>
#include <kesmo/project/storage/digest.hpp>
#include <kesmo/project/storage/recovery_journal.hpp>
#include <kesmo/project/storage/staged_publication.hpp>
#include <kesmo/project/storage/temp_file.hpp>

#include "storage/io_error.hpp"

namespace kesmo::project {

namespace {

namespace fs = std::filesystem;

Error backup_changed() {
    return Error("Recovery file changed on disk");
}

// Whether anything is at a path, links not followed.
Result<std::optional<struct stat>> entry_at(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0)
        return info;
    // Only ENOENT counts as free. Any other failure is returned, so that a place that cannot be
    // examined is not taken for an empty one.
    if (errno == ENOENT)
        return std::nullopt;
    return fail(at_path(system_error(errno), path));
}

// The resource folder, when there is one to move aside: a file or a link
// there is never moved nor removed.
Result<bool> movable_resource_folder(const fs::path& folder) {
    std::optional<struct stat> info = KESMO_TRY(entry_at(folder));
    if (!info)
        return false;
    if (!S_ISDIR(info->st_mode))
        return fail("Unable to overwrite an existing project.");
    return true;
}

// Writes the step down, then moves what is at `from` into the journal.
Result<void> set_aside(RecoveryJournal& journal, const fs::path& from, const fs::path& to) {
    std::vector<JournalStep> step;
    step.push_back(KESMO_TRY(journal_step(JournalStepKind::Aside, from, to, std::string())));
    // Announce before moving: a crash between the two then leaves a note of a move not made,
    // rather than a moved entry with no note.
    KESMO_TRY(journal.announce(std::move(step)));
    return journal.move(from, to, Replace::Refuse);
}

// Moves a set-aside entry back to its place, which must be free.
Result<void> put_back(RecoveryJournal& journal, const fs::path& aside, const fs::path& place) {
    // The test gives a clear message, and Replace::Refuse still covers an entry that appears
    // between the test and the move.
    if (KESMO_TRY(entry_at(place)))
        return fail("Destination occupied during rollback");
    return journal.move(aside, place, Replace::Refuse);
}

// Used once the new project is committed, so a failed clean-up is printed and the save still
// succeeds.
void report_clean_up(const char* what, Result<void> done) {
    if (!done)
        std::fprintf(stderr, "%s%s\n", what, done.error().message.c_str());
}

// Shared by the swap and the rollback in its caller. Each flag is set only when its move has
// succeeded, so the rollback puts back just what was really set aside.
struct Replacement {
    RecoveryJournal& journal;
    fs::path resources;
    fs::path resources_aside;
    bool resources_moved = false;
    fs::path backup;
    fs::path backup_aside;
    bool backup_moved = false;
};

// The moves of a save over the project, after the staging.
Result<void> swap_in_staged_project(Replacement& swap, const ProjectFileState& state,
                                    const fs::path& staging, const fs::path& folder,
                                    const fs::path& name) {
    // Another program could have rewritten the backup between the last check and the move. Its
    // bytes are compared again now that it sits in the journal.
    if (swap.backup_moved) {
        Result<std::string> aside = read_whole_file(swap.backup_aside);
        if (!aside || !state.recorded_backup || *aside != *state.recorded_backup)
            return fail(backup_changed());
    }
    // The backup was either moved away or never there, so an entry at its place now was written by
    // someone else and must not be lost.
    if (KESMO_TRY(entry_at(swap.backup)))
        return fail(backup_changed());
    if (KESMO_TRY(movable_resource_folder(swap.resources))) {
        KESMO_TRY(set_aside(swap.journal, swap.resources, swap.resources_aside));
        swap.resources_moved = true;
    }
    // The resources and backup are out of the way by now, but the old project file is still in its
    // place, hence Replace::Allow.
    return publish_staged_files(staging, folder, Replace::Allow, name, swap.journal);
}

} // namespace

Result<void> replace_project_files(ProjectFileState& state, const Project& project,
                                   const fs::path& source_path, const WriteProgress& progress,
                                   FileSystem& files) {
    // Passing state.saved as the expected text means that bytes that are not valid UTF-8 are
    // refused, as they compare as empty text. For valid text, the comparison with the disk
    // decides.
    KESMO_TRY(check_project_unchanged(state, state.saved));
    KESMO_TRY(check_recovery_unchanged(state));
    const fs::path& project_file = state.project_path;
    const fs::path folder = project_file.parent_path();
    if (folder.empty())
        return fail("Missing project folder");
    const fs::path name = project_file.filename();
    if (name.empty())
        return fail("Missing project name");

    // Everything of the save, its staging included, lives in the journal,
    // so that a crash leaves nothing the next lock does not clear.
    RecoveryJournal journal = KESMO_TRY(RecoveryJournal::begin(project_file, files));
    const fs::path staging = KESMO_TRY(create_temp_directory(journal.folder(), files));
    const std::string manifest = KESMO_TRY(live_manifest_text(project));
    KESMO_TRY(stage_loose_project(project, source_path, staging / name, progress, files));
    // Other programs do not take the lock: they may have written meanwhile.
    KESMO_TRY(check_project_unchanged(state, state.saved));
    KESMO_TRY(check_recovery_unchanged(state));
    // The last chance to cancel before project files are moved: a progress callback that returns
    // false ends the save as EINTR.
    if (progress && !progress(0))
        return fail(system_error(EINTR));

    Replacement swap{journal,
                     KESMO_TRY(project_file_name(project_file)),
                     journal.folder() / "resources",
                     false,
                     state.backup_path,
                     journal.folder() / "backup"};
    Result<void> swapped;
    // If setting the backup aside fails, the swap and commit are skipped, both flags stay false
    // and the rollback has nothing to move.
    if (state.recorded_backup) {
        swapped = set_aside(journal, swap.backup, swap.backup_aside);
        swap.backup_moved = swapped.has_value();
    }
    if (swapped)
        swapped = swap_in_staged_project(swap, state, staging, folder, name);
    if (swapped)
        swapped = journal.commit();
    if (!swapped) {
        // The first error stays in front, and failed put-backs are appended with the place where
        // the originals remain. One failure does not stop the other attempt.
        Error error = std::move(swapped).error();
        if (swap.resources_moved)
            if (auto back = put_back(journal, swap.resources_aside, swap.resources); !back)
                error.message += ". Rollback failed: " + back.error().message +
                                 ". Original files: " + journal.folder().string();
        if (swap.backup_moved)
            if (auto back = put_back(journal, swap.backup_aside, swap.backup); !back)
                error.message += ". Could not restore " + swap.backup.string() + ": " +
                                 back.error().message + ". Original saved at " +
                                 swap.backup_aside.string();
        (void)journal.sync_folders();
        // The journal, dropped, settles what could not be put back.
        return fail(std::move(error));
    }

    const std::optional<std::string> old_backup = std::move(state.recorded_backup);
    state.saved = manifest;
    // Moving from an optional leaves it holding a value, so without this reset the state would
    // still claim a backup.
    state.recorded_backup.reset();
    state.created.clear();
    if (old_backup) {
        remove_stale_recovery_copies(project_file, manifest, std::nullopt, *old_backup, files);
        report_clean_up("Could not remove the previous preloader recovery file: ",
                        remove_preloader_recovery(project_file, files));
    }
    report_clean_up("Could not remove the replaced project files: ", journal.finish());
    return {};
}

// The text is parsed and written out again, so the file may differ from it byte for byte.
// state.saved takes the written form, which later checks compare with the disk.
Result<Project> overwrite_project_files(ProjectFileState& state, std::string_view text,
                                        std::string_view token, FileSystem& files) {
    // The token is compared with the state in memory only. The two checks after it compare that
    // state with the disk.
    KESMO_TRY(check_saved_manifest_unchanged(state, token));
    KESMO_TRY(check_project_unchanged(state, state.saved));
    KESMO_TRY(check_recovery_unchanged(state));
    Project project = KESMO_TRY(parse_manifest(std::string(text)));
    const std::string manifest = KESMO_TRY(write_manifest_text(project));
    const fs::path& project_file = state.project_path;
    const fs::path resources = KESMO_TRY(project_file_name(project_file));
    struct stat project_info {};
    if (::stat(project_file.c_str(), &project_info) != 0)
        return fail(at_path(system_error(errno), project_file));
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits:
    // 0100644 becomes 0644. Both journal copies are given this mode, as either may end up as the
    // project file.
    const unsigned mode = project_info.st_mode & 07777;

    RecoveryJournal journal = KESMO_TRY(RecoveryJournal::begin(project_file, files));
    const fs::path manifest_entry =
        KESMO_TRY(write_journal_file(journal, "new-manifest", manifest, mode));
    // The old manifest is overwritten rather than set aside, so this copy must exist before the
    // swap: the rollback moves it back.
    const fs::path manifest_kept =
        KESMO_TRY(write_journal_file(journal, "kept-manifest", state.saved, mode));
    const fs::path resources_aside = journal.folder() / "resources";
    const fs::path backup_aside = journal.folder() / "backup";

    bool resources_moved = false;
    bool backup_moved = false;
    bool folder_made = false;
    bool manifest_moved = false;
    // Inside this lambda KESMO_TRY returns from the lambda, not from the whole function, so each
    // failure reaches the rollback below. The flags tell it how far the swap got.
    auto swap_in_new_manifest = [&]() -> Result<void> {
        if (KESMO_TRY(movable_resource_folder(resources))) {
            KESMO_TRY(set_aside(journal, resources, resources_aside));
            resources_moved = true;
        }
        if (state.recorded_backup) {
            KESMO_TRY(set_aside(journal, state.backup_path, backup_aside));
            backup_moved = true;
        }
        std::vector<JournalStep> steps;
        steps.push_back(KESMO_TRY(journal_step(JournalStepKind::Directory, {}, resources)));
        JournalStep last = KESMO_TRY(journal_step(JournalStepKind::Overwrite, manifest_entry,
                                                  project_file, sha256_hex(manifest)));
        last.keep = manifest_kept;
        steps.push_back(std::move(last));
        journal.expect_manifest(sha256_hex(manifest));
        // Both steps are announced before either is carried out, after the journal has been given
        // the hash of the manifest to expect.
        KESMO_TRY(journal.announce(std::move(steps)));
        KESMO_TRY(journal.make_directory(resources, 0777));
        folder_made = true;
        // Checked again just before the overwrite, since writing the journal and moving the
        // folders gave other programs time to change the project.
        KESMO_TRY(check_project_unchanged(state, state.saved));
        if (KESMO_TRY(entry_at(state.backup_path)))
            return fail(backup_changed());
        KESMO_TRY(journal.sync_folders());
        KESMO_TRY(journal.move(manifest_entry, project_file, Replace::Allow));
        manifest_moved = true;
        return journal.commit();
    };

    if (Result<void> swapped = swap_in_new_manifest(); !swapped) {
        Error error = std::move(swapped).error();
        std::optional<Error> rollback;
        // The rollback runs in the reverse order of the swap and goes on after a failed step, so
        // that as much as possible is restored.
        if (manifest_moved)
            if (auto back = journal.move(manifest_kept, project_file, Replace::Allow); !back)
                rollback = std::move(back).error();
        // The new folder has to go before the old resources return, because put_back refuses an
        // occupied place.
        if (folder_made) {
            if (auto removed = files.remove_directory(resources); removed)
                journal.removed(resources);
            else
                rollback = at_path(std::move(removed).error(), resources);
        }
        if (backup_moved)
            if (auto back = put_back(journal, backup_aside, state.backup_path); !back)
                rollback = std::move(back).error();
        if (resources_moved)
            if (auto back = put_back(journal, resources_aside, resources); !back)
                rollback = std::move(back).error();
        (void)journal.sync_folders();
        if (rollback)
            error.message += ". Rollback failed: " + rollback->message +
                             ". Original files: " + journal.folder().string();
        // The journal, dropped, settles what could not be put back.
        return fail(std::move(error));
    }

    // From here the state describes the new files: the manifest just written, with no backup
    // beside it.
    state.saved = manifest;
    state.recorded_backup.reset();
    state.created.clear();
    report_clean_up("Could not remove the replaced project files: ", journal.finish());
    return project;
}

} // namespace kesmo::project
