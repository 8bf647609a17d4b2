// Replacing an open loose project's files, by a save over them or by a new
// empty project: the previous files stay in place, or are put back, or the
// message says where they are; also when any file operation fails or the
// process is killed before it.

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <kesmo/project/files/project_replace.hpp>
#include <kesmo/project/storage/recovery_journal.hpp>

#include "../related/related_test_support.hpp"
#include "../storage/scripted_file_system.hpp"

namespace kesmo::project::testing {
namespace {

const std::string changed = "The project has changed on disk. Use Save As to keep your changes.";
const std::string fresh_text = manifest_with("[]");

// The Show project with a backup, opened by its owner.
struct Owned : ShowProject {
    // Declared after the inherited members on purpose: the base writes the project first, so
    // folder and path are ready when the constructor's initialiser calls lock_with_backup.
    ProjectFileState state;
    // The manifest as it was at opening. A successful replace moves state.saved on, and comparing
    // the two tells whether a call changed the state.
    std::string saved_text;

    Owned() : state(lock_with_backup()) { saved_text = state.saved; }

    ProjectFileState lock_with_backup() {
        // The backup has to be on disk before the lock is taken, because taking the lock is what
        // sets recorded_backup.
        write_file(folder / "parent" / "Show.kesmobak", "{\"backup\":true}");
        return lock();
    }

    ProjectFileState lock() {
        auto opened = lock_loose_project(path);
        EXPECT_TRUE(opened) << opened.error().message;
        return std::move(*opened);
    }

    [[nodiscard]] fs::path parent_folder() const { return folder / "parent"; }

    [[nodiscard]] Project edited() const {
        std::string text = saved_text;
        // The 12 characters of "width": 400, quotes and space included, give way to 12 others, so
        // the rest of the text keeps its bytes and positions. If the manifest lacked this text,
        // find would give npos and replace would throw std::out_of_range.
        text.replace(text.find("\"width\": 400"), 12, "\"width\": 480");
        Project copy = parsed(text);
        copy.file_path = path;
        return copy;
    }

    Result<void> replace(FileSystem& files = system_file_system(),
                         const WriteProgress& progress = {}) {
        return replace_project_files(state, edited(), path, progress, files);
    }
    Result<Project> overwrite(FileSystem& files = system_file_system()) {
        // The token is taken from the state right before the call, so here it matches. The refusal
        // table calls overwrite_project_files itself to pass one that does not.
        return overwrite_project_files(state, fresh_text, project_state_token(state), files);
    }
    // Gives up the lock, and takes it again as the next owner would.
    void relock() {
        { ProjectFileState released = std::move(state); }
        // The old state dies at the end of the block above, and its lock with it. Without that
        // block, lock() would run before the assignment dropped the old lock. The sweeps also rely
        // on this new lock to settle what an interrupted run left behind.
        state = lock();
    }
};

TEST(ReplaceProjectFiles, SavesOverTheProjectAndClearsItsBackup) {
    Owned owned;
    owned.state.created.insert("kesmo-recovery-old.kesmosym");
    // Without a recorded backup to begin with, the check below that the flag is cleared would
    // prove nothing.
    ASSERT_TRUE(owned.state.recorded_backup);
    auto replaced = owned.replace();
    ASSERT_TRUE(replaced) << replaced.error().message;
    const std::string text = read_file(owned.path);
    EXPECT_NE(text.find("\"width\": 480"), std::string::npos);
    EXPECT_EQ(owned.state.saved, text);
    EXPECT_FALSE(owned.state.recorded_backup);
    EXPECT_TRUE(owned.state.created.empty());
    EXPECT_FALSE(fs::exists(owned.state.backup_path));
    EXPECT_EQ(read_file(owned.resource_folder() / "logo.png"), "PNG logo bytes");
    EXPECT_EQ(temporaries_below(owned.parent_folder()), std::vector<std::string>{});
}

TEST(OverwriteProjectFiles, LeavesTheNewManifestAndAnEmptyResourceFolder) {
    Owned owned;
    auto overwritten = owned.overwrite();
    ASSERT_TRUE(overwritten) << overwritten.error().message;
    EXPECT_EQ(read_file(owned.path), owned.state.saved);
    EXPECT_EQ(names_in(owned.resource_folder()), std::vector<std::string>{});
    // The exact listing also shows that the backup and the working files of the overwrite are
    // gone.
    EXPECT_EQ(names_in(owned.parent_folder()),
              (std::vector<std::string>{"Show.kesmo", "Show_res"}));
    EXPECT_FALSE(owned.state.recorded_backup);
}

TEST(ReplaceProjectFiles, RefusesAndLeavesEveryFileAsItWas) {
    struct Case {
        const char* name;
        std::function<void(Owned&)> arrange;
        // Kept apart from arrange so that the tree can be digested between the two: what arrange
        // does to the disk is part of the state to keep.
        std::function<Result<void>(Owned&)> run;
        std::string message; // the start of it
    };
    auto replace = [](Owned& o) { return o.replace(); };
    auto overwrite = [](Owned& o) -> Result<void> {
        auto done = o.overwrite();
        if (!done)
            return fail(done.error());
        return {};
    };
    auto link_resources = [](Owned& o) {
        // The files move out of the parent folder but stay reachable under the old name, so a
        // check that follows links would notice nothing.
        fs::rename(o.resource_folder(), o.folder / "elsewhere");
        fs::create_directory_symlink(o.folder / "elsewhere", o.resource_folder());
    };
    const Case cases[] = {
        {"project file grew", [](Owned& o) { write_file(o.path, o.saved_text + " "); }, replace,
         changed},
        {"backup removed", [](Owned& o) { fs::remove(o.state.backup_path); }, replace,
         "Recovery file changed on disk: "},
        {"backup rewritten", [](Owned& o) { write_file(o.state.backup_path, "{}"); }, overwrite,
         "Recovery file changed on disk: "},
        {"linked resource folder", link_resources, replace,
         "Unable to overwrite an existing project."},
        {"linked resource folder, overwritten", link_resources, overwrite,
         "Unable to overwrite an existing project."},
        {"token of another state", [](Owned& o) { o.state.saved += " "; },
         [](Owned& o) -> Result<void> {
             // arrange has added a space to state.saved, so the token belongs to that longer text.
             // pop_back then restores the saved text, which leaves a state that agrees with the
             // disk and a token that does not agree with the state.
             std::string token = project_state_token(o.state);
             o.state.saved.pop_back();
             auto done = overwrite_project_files(o.state, fresh_text, token);
             if (!done)
                 return fail(done.error());
             return {};
         },
         changed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Owned owned;
        c.arrange(owned);
        const std::string before = tree_digest(owned.folder.path());
        Result<void> done = c.run(owned);
        ASSERT_FALSE(done);
        EXPECT_TRUE(done.error().message.starts_with(c.message)) << done.error().message;
        EXPECT_EQ(tree_digest(owned.folder.path()), before);
        EXPECT_EQ(owned.state.saved, owned.saved_text);
    }
}

TEST(ReplaceProjectFiles, CancellingAfterStagingChangesNothing) {
    Owned owned;
    const std::string before = tree_digest(owned.folder.path());
    // The callback lets a count of 0 pass and answers true at the first other count. By then
    // something has been staged, but the project's own files must still be untouched.
    auto replaced =
        owned.replace(system_file_system(), [](std::uint64_t written) { return written != 0; });
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error().kind, ErrorKind::interrupted);
    EXPECT_EQ(tree_digest(owned.folder.path()), before);
}

TEST(OverwriteProjectFiles, KeepsAnOccupantOfTheResourceFolderAndNamesTheSetAsideFiles) {
    Owned owned;
    // Resolved while the folder still exists, since canonical fails on a missing path. The hook
    // below compares whole paths, and a temporary folder reached through a link could otherwise
    // fail to match.
    const fs::path resources = fs::canonical(owned.resource_folder());
    ScriptedFileSystem files;
    // Failing the rename onto the project file is what forces the rollback.
    files.before = [&](const Operation& op) -> std::optional<Error> {
        if (op.kind == "rename" && op.target == owned.state.project_path)
            return Error("Input/output error", ErrorKind::io);
        return std::nullopt;
    };
    // Once the resource folder has been removed, a file takes its name, so the rollback cannot put
    // the folder back there and must not overwrite the newcomer.
    files.after = [&](const Operation& op) {
        if (op.kind == "remove_directory" && op.path == resources)
            write_file(resources, "another program's");
    };
    auto overwritten = owned.overwrite(files);
    ASSERT_FALSE(overwritten);
    const fs::path journal = recovery_journal_folder(owned.state.project_path);
    // The message joins the error that stopped the overwrite, the one that stopped the rollback,
    // and the folder where the original files can be found.
    EXPECT_EQ(overwritten.error().message,
              owned.state.project_path.string() +
                  ": Input/output error. Rollback failed: Destination occupied during "
                  "rollback. Original files: " +
                  journal.string());
    EXPECT_EQ(read_file(resources), "another program's");
    EXPECT_EQ(read_file(journal / "resources" / "logo.png"), "PNG logo bytes");
    EXPECT_EQ(read_file(owned.path), owned.saved_text);
    EXPECT_EQ(read_file(owned.state.backup_path), "{\"backup\":true}");
}

using Operation_ = std::function<bool(Owned&, FileSystem&)>;

// Both calls are reduced to whether they succeeded, so the sweeps below run the same code over a
// save and an overwrite.
const std::pair<const char*, Operation_> operations[] = {
    {"replace", [](Owned& o, FileSystem& files) { return o.replace(files).has_value(); }},
    {"overwrite", [](Owned& o, FileSystem& files) { return o.overwrite(files).has_value(); }},
};

TEST(ReplaceProjectFiles, AFailureAtAnyStepLeavesTheOldFilesOrNamesWhereTheyAre) {
    for (const auto& [name, run] : operations) {
        SCOPED_TRACE(name);
        Files old_version;
        Files new_version;
        ScriptedFileSystem clean;
        {
            Owned owned;
            old_version = whole_tree(owned.parent_folder());
            ASSERT_TRUE(run(owned, clean));
            new_version = whole_tree(owned.parent_folder());
        }
        // Were the two trees equal, the comparisons in the sweep could not tell a save from a
        // failure.
        ASSERT_NE(old_version, new_version);
        for (std::size_t n = 1; n <= clean.log.size(); ++n) {
            SCOPED_TRACE("failing operation " + std::to_string(n));
            Owned owned;
            ScriptedFileSystem files;
            files.fail_at(n);
            // A call may succeed although one of its operations failed, so the result decides
            // which tree is expected.
            const bool done = run(owned, files);
            if (!done) {
                EXPECT_EQ(owned.state.saved, owned.saved_text);
            }
            owned.relock();
            const Files after = whole_tree(owned.parent_folder());
            EXPECT_TRUE(done ? after == new_version : after == old_version)
                << (done ? "saved" : "failed");
        }
    }
}

TEST(ReplaceProjectFiles, AKillAtAnyStepEndsAsTheOldOrTheNewProjectAtTheNextLock) {
    for (const auto& [name, run] : operations) {
        SCOPED_TRACE(name);
        // Runs the operation in a child that dies before its n-th file operation, or runs to its
        // end if n is empty. Gives the child's exit status, or 0 if a signal ended it. The child
        // changes its own copy of the memory, so owned.state stays as it was here and the effects
        // show on disk alone.
        auto killed = [&](Owned& owned, std::optional<std::size_t> n) -> std::size_t {
            const pid_t child = ::fork();
            if (child == 0) {
                ScriptedFileSystem files;
                // Bytes already handed to the kernel survive the death of a process, so this sweep
                // does not need real syncs.
                files.skip_syncs = true;
                if (n)
                    files.kill_at(*n);
                // _exit skips destructors, so the child does not clean up objects the parent still
                // uses. An exit status has 8 bits: 40 operations give 40, 300 would give 250, and
                // a failure gives 255. The ASSERT_LT on steps catches the last two.
                const bool done = run(owned, files);
                ::_exit(done ? static_cast<int>(std::min<std::size_t>(files.log.size(), 250))
                             : 255);
            }
            int status = 0;
            ::waitpid(child, &status, 0);
            return WIFEXITED(status) ? static_cast<std::size_t>(WEXITSTATUS(status)) : 0;
        };
        Files old_version;
        Files new_version;
        std::size_t steps = 0;
        {
            Owned owned;
            old_version = whole_tree(owned.parent_folder());
            steps = killed(owned, std::nullopt);
            new_version = whole_tree(owned.parent_folder());
        }
        ASSERT_GT(steps, 5u);
        ASSERT_LT(steps, 250u);
        std::size_t forward = 0;
        std::size_t back = 0;
        // With 40 steps n runs to 41, and that last child finds no operation to die at and
        // finishes.
        for (std::size_t n = 1; n <= steps + 1; ++n) {
            SCOPED_TRACE("killed before operation " + std::to_string(n));
            Owned owned;
            write_file(owned.folder / "neighbour.txt", "mine");
            killed(owned, n);
            owned.relock();
            const Files after = whole_tree(owned.parent_folder());
            // The step at which the outcome turns from old to new is left open; what counts is
            // that each round ends as one of the two.
            if (after == new_version)
                ++forward;
            else if (after == old_version)
                ++back;
            else
                ADD_FAILURE() << "a mix of the old and the new project, or something left over";
            EXPECT_EQ(read_file(owned.folder / "neighbour.txt"), "mine");
        }
        // If no child had died, back would be 0; if recovery undid even finished runs, forward
        // would be 0.
        EXPECT_GT(forward, 0u);
        EXPECT_GT(back, 0u);
        std::printf("[ sweep ] %s: %zu steps, %zu forward, %zu back\n", name, steps, forward, back);
    }
}

} // namespace
} // namespace kesmo::project::testing
