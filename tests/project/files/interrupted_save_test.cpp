// A save killed before each of its file operations in turn, then the project
// recovered as its next owner would: the folder holds the old project or the
// new one, byte for byte, with nothing of the save left over. The same for a
// recovery killed in turn. And the order of syncs a power loss relies on.

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <kesmo/project/files/loose_writer.hpp>
#include <kesmo/project/files/project_backup.hpp>
#include <kesmo/project/files/project_replace.hpp>
#include <kesmo/project/files/sidecar_save.hpp>
#include <kesmo/project/storage/recovery_journal.hpp>
#include <kesmo/project/storage/staged_publication.hpp>

#include "../related/related_test_support.hpp"
#include "../storage/save_test_support.hpp"
#include "../storage/scripted_file_system.hpp"

namespace kesmo::project {
namespace {

using namespace testing;

struct Scenario {
    const char* name;
    std::function<void(const fs::path& target)> prepare;
    std::function<Result<void>(const fs::path& folder, const fs::path& target, FileSystem&)> save;
};

const std::string old_manifest = manifest_with("[" + image(1, "b.png") + "]");
const std::string new_text = manifest_with("[" + image(1, "a.png") + "," + image(2, "b.png") + "]");

// The project folder "target" and a neighbour beside it.
struct Place {
    TempFolder folder;
    fs::path target = fs::canonical(folder.path()) / "target";
};

// Runs a save in a child that is killed before its n-th operation (none:
// not killed); gives the number of operations the save asked for when it
// ran to its end.
std::size_t run_killed(const Scenario& scenario, const Place& place, std::optional<std::size_t> n) {
    const pid_t child = ::fork();
    if (child == 0) {
        ScriptedFileSystem files;
        files.skip_syncs = true;
        if (n)
            files.kill_at(*n);
        Result<void> saved = scenario.save(place.folder.path(), place.target, files);
        ::_exit(saved ? static_cast<int>(std::min<std::size_t>(files.log.size(), 250)) : 255);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status))
        return 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 255) << "the save fails unkilled";
    return WIFEXITED(status) ? static_cast<std::size_t>(WEXITSTATUS(status)) : 0;
}

// Recovery in a child killed before its m-th operation; true when it was.
bool recover_killed(const fs::path& project_file, std::size_t m) {
    const pid_t child = ::fork();
    if (child == 0) {
        ScriptedFileSystem files;
        files.skip_syncs = true;
        files.kill_at(m);
        ::_exit(recover_interrupted_save(project_file, files) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status);
}

void sweep(const Scenario& scenario, bool kill_recovery) {
    SCOPED_TRACE(scenario.name);
    Files old_version;
    Files new_version;
    std::size_t operations = 0;
    {
        Place place;
        write_loose_project_files(place.folder / "source", "Show", new_text,
                                  {{"a.png", sample_bytes(70'000, 1)}, {"b.png", "new b"}});
        fs::create_directories(place.target);
        scenario.prepare(place.target);
        old_version = whole_tree(place.target);
        operations = run_killed(scenario, place, std::nullopt);
        new_version = whole_tree(place.target);
    }
    ASSERT_GT(operations, 5u);
    ASSERT_LT(operations, 250u);
    ASSERT_NE(old_version, new_version);

    std::size_t forward = 0;
    std::size_t back = 0;
    for (std::size_t n = 1; n <= operations + 1; ++n) {
        SCOPED_TRACE("killed before operation " + std::to_string(n));
        Place place;
        write_loose_project_files(place.folder / "source", "Show", new_text,
                                  {{"a.png", sample_bytes(70'000, 1)}, {"b.png", "new b"}});
        write_file(place.folder / "neighbour.txt", "mine");
        fs::create_directories(place.target);
        scenario.prepare(place.target);
        run_killed(scenario, place, n);
        const fs::path project_file = place.target / "Show.kesmo";
        if (kill_recovery) {
            // Killed again in the recovery, before each of its steps in turn,
            // until one runs to its end.
            std::size_t m = 1;
            while (recover_killed(project_file, m))
                ++m;
        }
        Result<void> recovered = recover_interrupted_save(project_file);
        ASSERT_TRUE(recovered) << recovered.error().message;
        const Files after = whole_tree(place.target);
        if (after == new_version)
            ++forward;
        else if (after == old_version)
            ++back;
        else
            ADD_FAILURE() << "a mix of the old and the new project, or something left over";
        EXPECT_EQ(read_file(place.folder / "neighbour.txt"), "mine");
    }
    EXPECT_GT(forward, 0u);
    EXPECT_GT(back, 0u);
    std::printf("[ sweep ] %s%s: %zu steps, %zu forward, %zu back\n", scenario.name,
                kill_recovery ? ", recovery killed" : "", operations, forward, back);
}

const Scenario saves[] = {
    {"a loose save to a new path", [](const fs::path&) {},
     [](const fs::path& folder, const fs::path& target, FileSystem& files) {
         Project project = parsed(new_text);
         return write_loose_project(project, folder / "source/Show.kesmo", target / "Show.kesmo",
                                    {}, files);
     }},
    {"a loose save into an existing resource folder",
     [](const fs::path& target) {
         write_file(target / "Show_res/b.png", "old b");
         write_file(target / "Show_res/mine.txt", "kept");
     },
     [](const fs::path& folder, const fs::path& target, FileSystem& files) {
         Project project = parsed(new_text);
         return write_loose_project(project, folder / "source/Show.kesmo", target / "Show.kesmo",
                                    {}, files);
     }},
    {"a staged tree over a project",
     [](const fs::path& target) {
         write_file(target / "Show.kesmo", old_manifest);
         write_file(target / "Show_res/b.png", "old b");
         write_file(target / "Show_res/sub/c.png", "old c");
     },
     [](const fs::path& folder, const fs::path&, FileSystem& files) {
         const fs::path staging = folder / "staging";
         write_file(staging / "Show.kesmo", new_text);
         write_file(staging / "Show_res/b.png", "new b");
         write_file(staging / "Show_res/sub/c.png", "new c");
         write_file(staging / "Show_res/new/d.png", "new d");
         return publish_staged_files(staging, folder / "target", Replace::Allow,
                                     fs::path("Show.kesmo"), files);
     }},
};

TEST(InterruptedSave, EndsAsTheOldOrTheNewProjectAfterAKillAtAnyStep) {
    for (const Scenario& scenario : saves)
        sweep(scenario, false);
}

TEST(InterruptedSave, ARecoveryKilledInTurnIsFinishedByTheNextOne) {
    sweep(saves[2], true);
}

TEST(InterruptedSave, AJournalOfAnotherCopyIsLeftAlone) {
    Place place;
    write_loose_project_files(place.target, "Show", old_manifest, {{"b.png", "old b"}});
    // A copy of a folder that was in the middle of a save elsewhere.
    const fs::path journal = recovery_journal_folder(place.target / "Show.kesmo");
    auto begun =
        RecoveryJournal::begin(place.folder.path() / "Elsewhere.kesmo", system_file_system());
    ASSERT_TRUE(begun) << begun.error().message;
    ASSERT_TRUE(begun->announce({}));
    fs::create_directories(journal);
    fs::copy_file(recovery_journal_folder(place.folder.path() / "Elsewhere.kesmo") / "record",
                  journal / "record");
    const Files before = whole_tree(place.target);
    EXPECT_TRUE(recover_interrupted_save(place.target / "Show.kesmo"));
    EXPECT_EQ(whole_tree(place.target), before);
}

TEST(InterruptedSave, AMoveThatCannotBeUndoneKeepsTheJournal) {
    Place place;
    write_loose_project_files(place.target, "Show", old_manifest, {{"b.png", "old b"}});
    const fs::path project_file = place.target / "Show.kesmo";
    const fs::path staging = place.folder / "staging";
    write_file(staging / "Show.kesmo", new_text);
    write_file(staging / "Show_res/b.png", "new b");
    // Killed after b.png went aside and the new one took its place.
    ScriptedFileSystem clean;
    ASSERT_TRUE(
        publish_staged_files(staging, place.target, Replace::Allow, fs::path("Show.kesmo"), clean));
    write_file(staging / "Show.kesmo", new_text);
    write_file(staging / "Show_res/b.png", "new b");
    write_file(project_file, old_manifest);
    write_file(place.target / "Show_res/b.png", "old b");
    std::size_t after_place = 0;
    for (std::size_t i = 0; i < clean.log.size(); ++i)
        if (clean.log[i].kind == "rename" && clean.log[i].target.filename() == "b.png")
            after_place = i + 2;
    ASSERT_GT(after_place, 0u);
    const pid_t child = ::fork();
    if (child == 0) {
        ScriptedFileSystem files;
        files.kill_at(after_place);
        (void)publish_staged_files(staging, place.target, Replace::Allow, fs::path("Show.kesmo"),
                                   files);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    // Another program takes the freed name meanwhile: the old file cannot go back.
    fs::remove(place.target / "Show_res/b.png");
    write_file(place.target / "Show_res/b.png", "someone else's");
    const Files before = whole_tree(place.target);
    auto recovered = recover_interrupted_save(project_file);
    ASSERT_FALSE(recovered);
    EXPECT_EQ(recovered.error().message,
              "The last save of this project was interrupted and could not be undone. The "
              "previous files are in " +
                  recovery_journal_folder(project_file).string() + ".");
    EXPECT_EQ(whole_tree(place.target), before) << "nothing is removed";
}

// Every rename into the project comes after a sync of what it moves (when
// this save wrote it), and the folders on both of its ends are synced
// before the manifest moves, before anything set aside is removed and
// before the save returns.
void check_seam_sync_order(const ScriptedFileSystem& files, const fs::path& project_file) {
    const fs::path journal = recovery_journal_folder(project_file);
    std::map<fs::path, bool> synced;    // files this save wrote, by current name
    std::set<fs::path> folders_to_sync; // of renames not followed by a folder sync yet
    auto check_folders_synced = [&](const Operation& op) {
        EXPECT_TRUE(folders_to_sync.empty())
            << op.kind << " " << op.path << " before syncing " << *folders_to_sync.begin();
    };
    for (const Operation& op : files.log) {
        if (op.kind == "create_file" || op.kind == "write_at")
            synced[op.path] = false;
        else if (op.kind == "sync")
            synced[op.path] = true;
        else if (op.kind == "sync_directory")
            folders_to_sync.erase(op.path);
        else if (op.kind == "rename") {
            const bool into_project = !op.target.string().starts_with(journal.string());
            if (into_project && synced.contains(op.path)) {
                EXPECT_TRUE(synced[op.path]) << op.path << " moves unsynced";
            }
            if (op.target == project_file)
                check_folders_synced(op);
            if (synced.contains(op.path)) {
                synced[op.target] = synced[op.path];
                synced.erase(op.path);
            }
            folders_to_sync.insert(op.path.parent_path());
            folders_to_sync.insert(op.target.parent_path());
        } else if (op.is_removal() && op.path.string().starts_with(journal.string())) {
            check_folders_synced(op);
        }
    }
    EXPECT_TRUE(folders_to_sync.empty())
        << "the save returns before syncing " << *folders_to_sync.begin();
}

TEST(InterruptedSave, EveryRenameIsSyncedWithItsFoldersBeforeTheNextCommitStep) {
    Place place;
    write_loose_project_files(place.folder / "source", "Show", new_text,
                              {{"a.png", "new a"}, {"b.png", "new b"}});
    fs::create_directories(place.target);
    write_file(place.target / "Show_res/b.png", "old b");
    ScriptedFileSystem files;
    Project project = parsed(new_text);
    ASSERT_TRUE(write_loose_project(project, place.folder / "source/Show.kesmo",
                                    place.target / "Show.kesmo", {}, files));
    check_seam_sync_order(files, place.target / "Show.kesmo");
}

// The same for saving over an open project, saving it with its sidecar
// files and backing it up.
TEST(InterruptedSave, SavesOfAnOpenProjectSyncEveryRenameWithItsFolders) {
    for (const std::string operation : {"replace", "redirect", "back up"}) {
        SCOPED_TRACE(operation);
        Place place;
        fs::copy(show_fixture, place.target, fs::copy_options::recursive);
        auto state = lock_loose_project(place.target / "Show.kesmo");
        ASSERT_TRUE(state) << state.error().message;
        std::string text = state->saved;
        text.replace(text.find("\"width\": 400"), 12, "\"width\": 480");
        Project project = parsed(text);
        project.file_path = state->project_path;
        ScriptedFileSystem files;
        const std::string button = read_file(place.target / "Show_res/Button.kesmosym");
        if (operation == "replace") {
            auto replaced = replace_project_files(*state, project, state->project_path, {}, files);
            ASSERT_TRUE(replaced) << replaced.error().message;
        } else if (operation == "redirect") {
            project.file_set["Button.kesmosym"] = {button + " ", button};
            project.file_set["New.kesmosym"] = {std::string("{}")};
            auto saved = redirect_related_files(*state, project, state->saved, files);
            ASSERT_TRUE(saved) << saved.error().message;
        } else {
            project.file_set["Button.kesmosym"] = {button + " ", button};
            project.renamed_files["added.txt"] = FileBytes("added");
            auto backed_up = back_up_project(*state, state->saved, project, files);
            ASSERT_TRUE(backed_up) << backed_up.error().message;
            ASSERT_TRUE(state->recorded_backup);
        }
        check_seam_sync_order(files, state->project_path);
    }
}

// The probe under strace with the given arguments; the order checked on
// the real system calls of the project folder `target`.
void check_traced_sync_order(const Place& place, const std::string& arguments) {
    const fs::path trace = place.folder / "trace";
    // LeakSanitizer cannot run under a tracer.
    CommandResult traced = run_command(
        "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace -f -y -s 4096 -e "
        "trace=openat,fsync,fdatasync,rename,renameat,renameat2,unlink,unlinkat,mkdir,mkdirat,"
        "rmdir -o " +
        shell_quoted(trace) + " " KESMO_BIN_DIR "/tests/project/staged_save_probe " + arguments);
    ASSERT_EQ(traced.status, 0) << traced.output;
    CommandResult checked =
        run_command("python3 " KESMO_SOURCE_DIR "/tests/project/files/tools/check_sync_order.py " +
                    shell_quoted(trace) + " " + shell_quoted(place.target));
    EXPECT_EQ(checked.status, 0) << checked.output;
    EXPECT_EQ(checked.output, "");
}

bool tracing_permitted(std::string& why) {
    CommandResult probe = run_command("strace -f -o /dev/null true");
    why = probe.output;
    return probe.status == 0;
}

// The same order on the real system calls, traced from outside.
TEST(InterruptedSave, TheTracedSystemCallsKeepTheSyncOrder) {
    std::string why;
    if (!tracing_permitted(why))
        GTEST_SKIP() << "tracing is not permitted here: " << why;
    // Into an existing resource folder, and to a new path.
    for (const bool folder_there : {true, false}) {
        SCOPED_TRACE(folder_there ? "into Show_res" : "to a new path");
        Place place;
        write_loose_project_files(place.folder / "source", "Show", new_text,
                                  {{"a.png", "new a"}, {"b.png", "new b"}});
        fs::create_directories(place.target);
        if (folder_there)
            write_file(place.target / "Show_res/b.png", "old b");
        check_traced_sync_order(place, shell_quoted(place.folder.path()));
        EXPECT_TRUE(fs::is_regular_file(place.target / "Show.kesmo"));
        EXPECT_EQ(read_file(place.target / "Show_res/a.png"), "new a");
    }
}

// Saving over an open project and saving it with its sidecar files keep it
// too.
TEST(InterruptedSave, TheTracedSavesOfAnOpenProjectKeepTheSyncOrder) {
    std::string why;
    if (!tracing_permitted(why))
        GTEST_SKIP() << "tracing is not permitted here: " << why;
    for (const char* mode : {"replace", "redirect"}) {
        SCOPED_TRACE(mode);
        Place place;
        fs::copy(show_fixture, place.target, fs::copy_options::recursive);
        const fs::path project_file = place.target / "Show.kesmo";
        const Files before = whole_tree(place.target);
        check_traced_sync_order(place, std::string(mode) + " " + shell_quoted(project_file));
        EXPECT_NE(whole_tree(place.target), before);
        EXPECT_EQ(temporaries_below(place.target), std::vector<std::string>{});
    }
}

} // namespace
} // namespace kesmo::project
