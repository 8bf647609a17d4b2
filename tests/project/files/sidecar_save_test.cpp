// Saving a parent project with the files its related documents changed: all
// or nothing for the sidecar files and the manifest, also when any file
// operation fails or the process is killed before it.

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <kesmo/project/files/sidecar_save.hpp>
#include <kesmo/project/storage/recovery_journal.hpp>

#include "../related/related_test_support.hpp"
#include "../storage/scripted_file_system.hpp"

namespace kesmo::project::testing {
namespace {

const std::string changed = "The project has changed on disk. Use Save As to keep your changes.";

// The Show project opened by its owner, and a save of it with its symbol
// "Button" edited, a symbol "Badge" as saved and two new sidecar files.
struct Parent : ShowProject {
    ProjectFileState state;
    std::string saved_text;
    // Button's bytes at opening. They serve as the saved half of its file_set entry, against which
    // the save can tell an edit by the owner from a change on disk.
    std::string button_saved;

    // The base has written the project before state is initialised, so lock() can use path. The
    // two texts are copied here because a later save changes both state.saved and the file on
    // disk.
    Parent() : state(lock()) {
        saved_text = state.saved;
        button_saved = read_file(resource_folder() / "Button.kesmosym");
    }

    ProjectFileState lock() {
        auto opened = lock_loose_project(path);
        EXPECT_TRUE(opened) << opened.error().message;
        return std::move(*opened);
    }

    [[nodiscard]] fs::path parent_folder() const { return folder / "parent"; }

    [[nodiscard]] Project edited() const {
        std::string text = saved_text;
        // Old and new text are both 12 characters long, so nothing after them shifts. The manifest
        // must contain the old text, or replace throws std::out_of_range.
        text.replace(text.find("\"width\": 400"), 12, "\"width\": 480");
        Project copy = parsed(text);
        copy.file_path = path;
        std::string button = button_saved;
        // Goes in before the last closing brace, so {"id":1} would become
        // {"id":1,"marker":"edited"}. The leading comma needs an object that already has a member.
        button.insert(button.rfind('}'), ",\"marker\":\"edited\"");
        const std::string badge = read_file(resource_folder() / "Badge.kesmosym");
        // An entry pairs the current contents with the bytes last saved. Button's halves differ,
        // so it has to be written; Badge's are equal, so it is left alone; the two entries after
        // them have no saved half and count as new files.
        copy.file_set["Button.kesmosym"] = {button, button_saved};
        copy.file_set["Badge.kesmosym"] = {badge, badge};
        copy.file_set["New.kesmosym"] = {std::string("{\"new\":true}")};
        // Neither extra nor deep is created by the fixture's own code, so the save has to cope
        // with nested folders on the way to the file.
        copy.file_set["extra/deep/note.svg"] = {std::string("<svg/>")};
        return copy;
    }

    Result<std::string> save(const Project& project, FileSystem& files = system_file_system()) {
        // saved_text is the manifest as opened and stays the same across calls, while state.saved
        // moves on after a success. The value returned is the manifest text that was written.
        return redirect_related_files(state, project, saved_text, files);
    }
};

TEST(RedirectRelatedFiles, WritesChangedAndNewSidecarsThenTheManifest) {
    Parent parent;
    Project project = parent.edited();
    project.renamed_files["fresh.png"] = FileBytes(std::string("png bytes"));
    const fs::path badge = parent.resource_folder() / "Badge.kesmosym";
    // Badge's bytes would be the same after a needless rewrite, so its inode is compared instead:
    // a file replaced by a rename gets another one.
    struct stat before {};
    ASSERT_EQ(::stat(badge.c_str(), &before), 0);

    auto saved = parent.save(project);
    ASSERT_TRUE(saved) << saved.error().message;
    EXPECT_NE(saved->find("\"width\": 480"), std::string::npos);
    EXPECT_EQ(read_file(parent.path), *saved);
    EXPECT_EQ(parent.state.saved, *saved);
    // fresh.png was written by this save, yet no name remains in created once the manifest is in
    // place. A refused save keeps the name there instead.
    EXPECT_TRUE(parent.state.created.empty());
    const fs::path res = parent.resource_folder();
    EXPECT_EQ(read_file(res / "Button.kesmosym"),
              project.file_set.at("Button.kesmosym").contents.str());
    EXPECT_EQ(read_file(res / "New.kesmosym"), "{\"new\":true}");
    EXPECT_EQ(read_file(res / "extra/deep/note.svg"), "<svg/>");
    EXPECT_EQ(read_file(res / "fresh.png"), "png bytes");
    struct stat after {};
    ASSERT_EQ(::stat(badge.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "an unchanged sidecar file is not rewritten";
    EXPECT_EQ(temporaries_below(parent.parent_folder()), std::vector<std::string>{});
    // Every sidecar lock is released again.
    EXPECT_TRUE(ProjectLock::acquire(res / "Button.kesmosym"));
    // Badge was not written, but a lock left on it would shut out other editors just as well.
    EXPECT_TRUE(ProjectLock::acquire(badge));
}

TEST(RedirectRelatedFiles, UnchangedSidecarsWriteOnlyTheManifest) {
    Parent parent;
    Project project = parent.edited();
    project.file_set.erase("New.kesmosym");
    project.file_set.erase("extra/deep/note.svg");
    // Equal halves make Button an unchanged file again. With the two new entries erased above, the
    // manifest is all that is left to write.
    project.file_set["Button.kesmosym"] = {parent.button_saved, parent.button_saved};
    Files before = whole_tree(parent.parent_folder());
    auto saved = parent.save(project);
    ASSERT_TRUE(saved) << saved.error().message;
    // Just this one entry of the earlier tree is updated, so the comparison fails on any other
    // file that was added, removed or altered.
    before["Show.kesmo"] = *saved;
    EXPECT_EQ(whole_tree(parent.parent_folder()), before);
}

TEST(RedirectRelatedFiles, ANewFileFoundWithItsBytesCountsAsWritten) {
    Parent parent;
    // The same bytes as in the file_set entry. With other bytes at this place the save is refused,
    // as the last row of the table below shows.
    write_file(parent.resource_folder() / "New.kesmosym", "{\"new\":true}");
    auto saved = parent.save(parent.edited());
    ASSERT_TRUE(saved) << saved.error().message;
    EXPECT_EQ(read_file(parent.resource_folder() / "New.kesmosym"), "{\"new\":true}");
}

TEST(RedirectRelatedFiles, APreloaderDocumentNewToTheParentReplacesTheFileOnDisk) {
    Parent parent;
    Project project = parent.edited();
    // Like New.kesmosym this entry has no saved half, but here a file on disk with other contents
    // must not stop the save: the entry's bytes take its place.
    project.file_set["preloader/preloader.kesmo"] = {std::string("{\"upgraded\":true}")};
    auto saved = parent.save(project);
    ASSERT_TRUE(saved) << saved.error().message;
    EXPECT_EQ(read_file(parent.resource_folder() / "preloader/preloader.kesmo"),
              "{\"upgraded\":true}");
}

// A refused save changes nothing on disk (the pending files aside).
TEST(RedirectRelatedFiles, RefusesAndLeavesEveryFileAsItWas) {
    struct Case {
        const char* name;
        // Gets both the fixture and the project to be saved, since some rows spoil the disk and
        // others the keys of file_set.
        std::function<void(Parent&, Project&)> arrange;
        std::string message; // the start of it
    };
    const Case cases[] = {
        {"project file grew", [](Parent& p, Project&) { write_file(p.path, p.saved_text + " "); },
         changed},
        {"backup appeared", [](Parent& p, Project&) { write_file(p.state.backup_path, "{}"); },
         "Recovery file changed on disk: "},
        {"sidecar changed by another program",
         [](Parent& p, Project&) {
             // One space at the end leaves the JSON equivalent, so comparing parsed documents
             // would miss this change; comparing bytes finds it.
             write_file(p.resource_folder() / "Button.kesmosym", p.button_saved + " ");
         },
         changed},
        {"key starting with a slash",
         [](Parent&, Project& project) { project.file_set["/lead.svg"] = {std::string("x")}; },
         "Invalid project resource filename"},
        {"key with an empty component",
         [](Parent&, Project& project) { project.file_set["zz//b.svg"] = {std::string("x")}; },
         "Invalid project resource filename"},
        {"key with a parent component",
         [](Parent&, Project& project) { project.file_set["../out.svg"] = {std::string("x")}; },
         "Invalid project resource filename"},
        {"sidecar reached through a link",
         [](Parent& p, Project&) {
             // The real file moves out of the resource folder and a link takes its place. Reading
             // through the link still gives the saved bytes, so the refusal has to come from
             // noticing the link itself.
             const fs::path button = p.resource_folder() / "Button.kesmosym";
             fs::rename(button, p.folder / "Button.kesmosym");
             fs::create_symlink(p.folder / "Button.kesmosym", button);
         },
         "Redirected sidecar file"},
        {"folder of a new file reached through a link",
         [](Parent& p, Project&) {
             // The pending extra/deep/note.svg would be written through this link and land in a
             // folder outside the project.
             fs::create_directories(p.folder / "elsewhere");
             fs::create_directory_symlink(p.folder / "elsewhere", p.resource_folder() / "extra");
         },
         "Redirected resource directory"},
        {"sidecar locked by another editor",
         [](Parent& p, Project&) {
             // Static, so that the lock outlives the lambda and is still held when the save runs.
             // A local one would be released on return, and the save would find the file free.
             static std::optional<ProjectLock> held;
             auto lock = ProjectLock::acquire(p.resource_folder() / "Button.kesmosym");
             ASSERT_TRUE(lock);
             held.emplace(std::move(*lock));
         },
         "Cannot lock "},
        {"new file found with other bytes",
         [](Parent& p, Project&) {
             write_file(p.resource_folder() / "New.kesmosym", "someone else's");
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parent parent;
        Project project = parent.edited();
        c.arrange(parent, project);
        // Taken after arrange, so the spoiled tree is the one the refused save must leave. It
        // covers the folder above the project too, where the link rows put their targets.
        const std::string before = tree_digest(parent.folder.path());
        auto saved = parent.save(project);
        ASSERT_FALSE(saved);
        EXPECT_TRUE(saved.error().message.starts_with(c.message)) << saved.error().message;
        EXPECT_EQ(tree_digest(parent.folder.path()), before);
        EXPECT_EQ(parent.state.saved, parent.saved_text);
    }
}

TEST(RedirectRelatedFiles, PendingFilesStayWrittenWhenASidecarChangedOnDisk) {
    Parent parent;
    Project project = parent.edited();
    project.renamed_files["fresh.png"] = FileBytes(std::string("png bytes"));
    // Changed after edited() was built, so the entry's saved half no longer matches the disk and
    // the save is refused.
    write_file(parent.resource_folder() / "Button.kesmosym", parent.button_saved + " ");
    Files before = whole_tree(parent.parent_folder());
    auto saved = parent.save(project);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message, changed);
    // The pending file is written before the sidecar check refuses the save, and it stays. It is
    // the one difference allowed between the two trees.
    before["Show_res/fresh.png"] = "png bytes";
    EXPECT_EQ(whole_tree(parent.parent_folder()), before);
    // The name stays in the state, so the owner still knows that this file was put on disk without
    // a manifest that was saved with it.
    EXPECT_EQ(parent.state.created, std::set<std::string>{"fresh.png"});
}

// The clean run's operations: what a save asks of the seam, and the tree
// it leaves.
std::size_t clean_run(Files& old_version, Files& new_version) {
    Parent parent;
    old_version = whole_tree(parent.parent_folder());
    ScriptedFileSystem files;
    auto saved = parent.save(parent.edited(), files);
    EXPECT_TRUE(saved) << saved.error().message;
    new_version = whole_tree(parent.parent_folder());
    // Every rename into the project is of synced bytes, and its folder is
    // synced before the save reports.
    const fs::path root = fs::canonical(parent.parent_folder());
    for (std::size_t i = 0; i < files.log.size(); ++i) {
        const Operation& op = files.log[i];
        // Looks at renames that land in the project itself. Targets elsewhere are passed over, and
        // so are those directly inside a folder whose name ends in .journal.
        if (op.kind != "rename" || !op.target.string().starts_with(root.string()) ||
            op.target.parent_path().filename().string().ends_with(".journal"))
            continue;
        // The source of the rename must have been synced earlier in the log. Otherwise a power
        // loss could leave the new name pointing at incomplete bytes.
        bool synced_before = false;
        for (std::size_t j = 0; j < i; ++j)
            synced_before |= files.log[j].kind == "sync" && files.log[j].path == op.path;
        // The rename itself is an entry in the target's folder, so that folder has to be synced
        // later in the log for the new name to last.
        bool folder_after = false;
        for (std::size_t j = i + 1; j < files.log.size(); ++j)
            folder_after |= files.log[j].kind == "sync_directory" &&
                            files.log[j].path == op.target.parent_path();
        EXPECT_TRUE(synced_before) << op.path;
        EXPECT_TRUE(folder_after) << op.target;
    }
    // The sweeps use this count as their number of rounds.
    return files.log.size();
}

TEST(RedirectRelatedFiles, AFailureAtAnyStepLeavesTheOldFilesOrNamesWhatIsLeft) {
    Files old_version;
    Files new_version;
    const std::size_t operations = clean_run(old_version, new_version);
    ASSERT_GT(operations, 10u);
    ASSERT_NE(old_version, new_version);
    for (std::size_t n = 1; n <= operations; ++n) {
        SCOPED_TRACE("failing operation " + std::to_string(n));
        Parent parent;
        ScriptedFileSystem files;
        files.fail_at(n);
        auto saved = parent.save(parent.edited(), files);
        // Shows that the round really met its failure. If the save took fewer operations than the
        // clean run, the round would pass without testing anything.
        ASSERT_TRUE(files.failed);
        if (saved)
            EXPECT_EQ(parent.state.saved, *saved);
        else
            EXPECT_EQ(parent.state.saved, parent.saved_text);
        // What a failed clean-up leaves is settled at the next lock.
        { ProjectFileState released = std::move(parent.state); }
        // The block above has destroyed the old state and so released its lock; this new lock is
        // what settles leftovers before the tree is read.
        auto relocked = lock_loose_project(parent.path);
        ASSERT_TRUE(relocked) << relocked.error().message;
        const Files after = whole_tree(parent.parent_folder());
        // A success must give the new tree, even if a late operation failed. An error must give
        // the old tree, unless its message says that something could not be done; then either tree
        // will do, but not a mix.
        if (saved)
            EXPECT_EQ(after, new_version);
        else if (saved.error().message.find(". Could not ") == std::string::npos)
            EXPECT_EQ(after, old_version) << saved.error().message;
        else
            EXPECT_TRUE(after == old_version || after == new_version) << saved.error().message;
    }
}

// The save in a child killed before its n-th file operation (none: not
// killed), sharing the parent's lock; gives the operations of a save that
// ran to its end.
std::size_t save_killed(Parent& parent, std::optional<std::size_t> n) {
    // Built before the fork, because edited() reads Badge from disk and should not run in the
    // child that is to be killed.
    const Project project = parent.edited();
    const pid_t child = ::fork();
    if (child == 0) {
        ScriptedFileSystem files;
        // A killed process does not take back bytes the kernel already has, so the syncs can be
        // left out here.
        files.skip_syncs = true;
        if (n)
            files.kill_at(*n);
        // Leaving through _exit keeps the child from running destructors on objects the parent
        // still uses. The count is capped at 250, which keeps it within the 8 bits of an exit
        // status and apart from 255, the mark of a failed save.
        auto saved = parent.save(project, files);
        ::_exit(saved ? static_cast<int>(std::min<std::size_t>(files.log.size(), 250)) : 255);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status))
        return 0;
    // A child that was not killed has to have saved: status 42 means 42 operations, while 255
    // fails the test here.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 255) << "the save fails unkilled";
    return WIFEXITED(status) ? static_cast<std::size_t>(WEXITSTATUS(status)) : 0;
}

TEST(RedirectRelatedFiles, AKillAtAnyStepEndsAsTheOldOrTheNewProjectAtTheNextLock) {
    Files old_version;
    Files new_version;
    std::size_t operations = 0;
    {
        Parent parent;
        old_version = whole_tree(parent.parent_folder());
        operations = save_killed(parent, std::nullopt);
        new_version = whole_tree(parent.parent_folder());
    }
    ASSERT_GT(operations, 10u);
    // 250 is the cap of the exit status, so a count that reached it could be too low and the sweep
    // would stop short of the last steps.
    ASSERT_LT(operations, 250u);
    ASSERT_NE(old_version, new_version);
    std::size_t forward = 0;
    std::size_t back = 0;
    // One round more than there are operations: the last child has nothing left to die at and
    // completes the save.
    for (std::size_t n = 1; n <= operations + 1; ++n) {
        SCOPED_TRACE("killed before operation " + std::to_string(n));
        Parent parent;
        // Lies beside the parent folder, so the check at the end of the round shows that neither
        // the save nor the recovery reaches outside the project.
        write_file(parent.folder / "neighbour.txt", "mine");
        save_killed(parent, n);
        { ProjectFileState released = std::move(parent.state); }
        // The child's death leaves this process holding the lock, hence the release above. Locking
        // again then finishes or undoes what the child had begun.
        auto relocked = lock_loose_project(parent.path);
        ASSERT_TRUE(relocked) << relocked.error().message;
        const Files after = whole_tree(parent.parent_folder());
        if (after == new_version)
            ++forward;
        else if (after == old_version)
            ++back;
        else
            ADD_FAILURE() << "a mix of the old and the new project, or something left over";
        EXPECT_EQ(read_file(parent.folder / "neighbour.txt"), "mine");
    }
    // Both ends of the sweep must show up: a kill before the first operation leaves the old
    // project, and the unkilled last round gives the new one. A count of 0 would mean that the
    // kills or the saves had no effect.
    EXPECT_GT(forward, 0u);
    EXPECT_GT(back, 0u);
    std::printf("[ sweep ] redirect_related_files: %zu steps, %zu forward, %zu back\n", operations,
                forward, back);
}

} // namespace
} // namespace kesmo::project::testing
