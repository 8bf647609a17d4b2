#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include <kesmo/project/files/live_manifest.hpp>
#include <kesmo/project/files/project_backup.hpp>
#include <kesmo/project/files/sidecar_save.hpp>
#include <kesmo/project/records/resource_folder.hpp>
#include <kesmo/project/related/related_documents.hpp>
#include <kesmo/project/storage/digest.hpp>
#include <kesmo/project/storage/recovery_journal.hpp>
#include <kesmo/project/storage/staged_publication.hpp>

#include "storage/io_error.hpp"

namespace kesmo::project {

namespace {

namespace fs = std::filesystem;

// A sidecar file that does not exist yet.
struct Creation {
    fs::path target;
    fs::path entry; // in the journal, with the content
    std::string content;
};

// A sidecar file that exists and changes; its lock is held until the save
// ends, so that no other editor changes it in between.
struct Replacement {
    fs::path target;
    ProjectLock lock;
    fs::path backup; // in the journal, with what the target holds now
    fs::path entry;  // in the journal, with the new content
};

Result<struct stat> stat_of(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return fail(at_path(system_error(errno), path));
    return info;
}

Error redirected_resource_directory() {
    return Error("Redirected resource directory", ErrorKind::permission_denied);
}

// The folder of a new sidecar file, examined without following links from
// the resource folder down and created only below a verified folder, each
// new one written down in the journal before it is made.
Result<void> make_sidecar_folder(RecoveryJournal& journal, const fs::path& resources,
                                 const std::vector<std::string>& parents) {
    fs::path folder = resources;
    for (std::size_t i = 0;; ++i) {
        struct stat info {};
        if (::lstat(folder.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode))
                return fail(redirected_resource_directory());
        } else if (errno == ENOENT) {
            std::vector<JournalStep> step;
            step.push_back(KESMO_TRY(journal_step(JournalStepKind::Directory, {}, folder)));
            KESMO_TRY(journal.announce(std::move(step)));
            KESMO_TRY(journal.make_directory(folder, 0777));
        } else {
            return fail(at_path(system_error(errno), folder));
        }
        if (i == parents.size())
            return {};
        folder /= parents[i];
    }
}

// The key's components, each a valid resource file name.
Result<std::vector<std::string>> key_components(std::string_view key) {
    std::vector<std::string> components;
    for (std::size_t start = 0;;) {
        std::size_t slash = key.find('/', start);
        std::string_view part = key.substr(start, slash - start);
        KESMO_TRY(check_project_resource_filename(part));
        components.emplace_back(part);
        if (slash == std::string_view::npos)
            return components;
        start = slash + 1;
    }
}

Result<void> check_not_redirected(const fs::path& target) {
    if (KESMO_TRY(is_reached_through_link(target)))
        return fail("Redirected sidecar file", ErrorKind::permission_denied);
    return {};
}

struct Plan {
    std::vector<Creation> creations;
    std::vector<Replacement> replacements;
};

// Adds a replacement of `target` by `content`, `held` being what it holds.
Result<void> plan_replacement(RecoveryJournal& journal, Plan& plan, fs::path target,
                              ProjectLock lock, std::string_view held, std::string_view content) {
    const unsigned mode = KESMO_TRY(stat_of(target)).st_mode & 07777;
    const std::string index = std::to_string(plan.replacements.size());
    fs::path backup = KESMO_TRY(write_journal_file(journal, "kept-sidecar-" + index, held, mode));
    fs::path entry = KESMO_TRY(write_journal_file(journal, "new-sidecar-" + index, content, mode));
    plan.replacements.push_back(
        {std::move(target), std::move(lock), std::move(backup), std::move(entry)});
    return {};
}

// Step by step through the sidecar files in key order; nothing is in place
// yet when this fails.
Result<Plan> prepare(RecoveryJournal& journal, const ProjectState& project,
                     const fs::path& resources) {
    Plan plan;
    for (const auto& [key, file] : project.file_set) { // std::map: key order
        std::vector<std::string> components = KESMO_TRY(key_components(key));
        const fs::path target = resources / key;
        const std::string_view content = file.contents.view();
        if (file.baseline) {
            KESMO_TRY(check_not_redirected(target));
            ProjectLock lock = KESMO_TRY(lock_and_check_project(target, file.baseline->view()));
            if (content != file.baseline->view())
                KESMO_TRY(plan_replacement(journal, plan, target, std::move(lock),
                                           file.baseline->view(), content));
            continue;
        }
        struct stat info {};
        const bool exists = ::lstat(target.c_str(), &info) == 0;
        if (!exists && errno != ENOENT)
            return fail(at_path(system_error(errno), target));
        if (exists && preloader_package_paths(key)) {
            KESMO_TRY(check_not_redirected(target));
            const std::string held = KESMO_TRY(read_whole_file(target));
            ProjectLock lock = KESMO_TRY(lock_and_check_project(target, held));
            if (held != content)
                KESMO_TRY(plan_replacement(journal, plan, target, std::move(lock), held, content));
            continue;
        }
        components.pop_back();
        KESMO_TRY(make_sidecar_folder(journal, resources, components));
        fs::path entry = KESMO_TRY(write_journal_file(
            journal, "new-file-" + std::to_string(plan.creations.size()), content, 0644));
        plan.creations.push_back({target, std::move(entry), std::string(content)});
    }
    return plan;
}

// The target of a creation still holds the bytes written, not through a
// link: none, or the reason it may not be removed.
std::optional<std::string> changed_since_written(const Creation& creation) {
    Result<bool> redirected = is_reached_through_link(creation.target);
    if (!redirected)
        return redirected.error().message;
    if (*redirected)
        return "New resource changed during rollback";
    Result<std::string> held = read_whole_file(creation.target);
    if (!held)
        return held.error().message;
    if (*held != creation.content)
        return "New resource changed during rollback";
    return std::nullopt;
}

// Undoes the moves made so far, newest first; the error grows by what could
// not be undone. What remains is settled by the journal when it is dropped.
Error roll_back(RecoveryJournal& journal, const std::vector<const Creation*>& created,
                const std::vector<Replacement*>& replaced, Error error) {
    for (auto it = replaced.rbegin(); it != replaced.rend(); ++it) {
        Replacement& item = **it;
        if (auto restored = journal.move(item.backup, item.target, Replace::Allow); !restored)
            error.message += ". Could not restore " + item.target.string() + ": " +
                             restored.error().message + ". Original saved at " +
                             item.backup.string();
    }
    for (auto it = created.rbegin(); it != created.rend(); ++it) {
        const Creation& item = **it;
        std::optional<std::string> reason = changed_since_written(item);
        if (!reason) {
            if (auto removed = journal.files().remove_file(item.target); removed)
                journal.removed(item.target);
            else
                reason = removed.error().message;
        }
        if (reason)
            error.message += ". Could not roll back " + item.target.string() + ": " + *reason;
    }
    (void)journal.sync_folders();
    return error;
}

// A creation whose target appeared meanwhile with exactly its bytes.
bool already_there(const Creation& creation) {
    Result<bool> redirected = is_reached_through_link(creation.target);
    if (!redirected || *redirected)
        return false;
    Result<std::string> held = read_whole_file(creation.target);
    return held && *held == creation.content;
}

} // namespace

Result<std::string> redirect_related_files(ProjectFileState& state, const ProjectState& project,
                                           std::string_view expected_text, FileSystem& files) {
    KESMO_TRY(check_project_unchanged(state, expected_text));
    KESMO_TRY(check_recovery_unchanged(state));

    std::vector<std::string> written =
        KESMO_TRY(write_pending_resource_files(project, state.project_path, files));
    state.created.insert(written.begin(), written.end());

    const std::string manifest = KESMO_TRY(live_manifest_text(project));
    const fs::path& project_file = state.project_path;
    const fs::path resources = KESMO_TRY(project_file_name(project_file));

    // Every move below is written down first, and every temporary entry
    // lives in the journal, so a crash leaves the old or the new project.
    RecoveryJournal journal = KESMO_TRY(RecoveryJournal::begin(project_file, files));
    const unsigned project_mode = KESMO_TRY(stat_of(project_file)).st_mode & 07777;
    const fs::path manifest_entry =
        KESMO_TRY(write_journal_file(journal, "new-manifest", manifest, project_mode));
    const fs::path manifest_kept =
        KESMO_TRY(write_journal_file(journal, "kept-manifest", state.saved, project_mode));
    Plan plan = KESMO_TRY(prepare(journal, project, resources));

    std::vector<JournalStep> steps;
    for (const Creation& item : plan.creations)
        steps.push_back(KESMO_TRY(journal_step(JournalStepKind::Place, item.entry, item.target,
                                               sha256_hex(item.content))));
    for (const Replacement& item : plan.replacements) {
        JournalStep step =
            KESMO_TRY(journal_step(JournalStepKind::Overwrite, item.entry, item.target));
        step.keep = item.backup;
        steps.push_back(std::move(step));
    }
    JournalStep last = KESMO_TRY(journal_step(JournalStepKind::Overwrite, manifest_entry,
                                              project_file, sha256_hex(manifest)));
    last.keep = manifest_kept;
    steps.push_back(std::move(last));
    journal.expect_manifest(sha256_hex(manifest));
    KESMO_TRY(journal.announce(std::move(steps)));

    std::vector<const Creation*> created;
    std::vector<Replacement*> replaced;
    for (const Creation& item : plan.creations) {
        Result<void> moved = journal.move(item.entry, item.target, Replace::Refuse);
        if (moved) {
            created.push_back(&item);
            continue;
        }
        if (moved.error().kind == ErrorKind::already_exists && already_there(item))
            continue;
        return fail(roll_back(journal, created, replaced, std::move(moved).error()));
    }
    for (Replacement& item : plan.replacements) {
        if (auto moved = journal.move(item.entry, item.target, Replace::Allow); !moved)
            return fail(roll_back(journal, created, replaced, std::move(moved).error()));
        replaced.push_back(&item);
    }
    // Everything else reaches the disk before the manifest commits it.
    Result<void> moved = journal.sync_folders();
    if (moved)
        moved = journal.move(manifest_entry, project_file, Replace::Allow);
    if (moved) {
        if (Result<void> committed = journal.commit(); !committed) {
            // The old manifest goes back before anything it names.
            Error error = std::move(committed).error();
            if (auto restored = journal.move(manifest_kept, project_file, Replace::Allow);
                !restored)
                error.message += ". Could not restore " + project_file.string() + ": " +
                                 restored.error().message + ". Original saved at " +
                                 manifest_kept.string();
            return fail(roll_back(journal, created, replaced, std::move(error)));
        }
    }
    if (!moved)
        return fail(roll_back(journal, created, replaced, std::move(moved).error()));

    plan.replacements.clear(); // their locks go
    state.saved = manifest;
    state.created.clear();
    // The files are in place; what stays behind is settled at the next lock.
    (void)journal.finish();
    return manifest;
}

} // namespace kesmo::project
