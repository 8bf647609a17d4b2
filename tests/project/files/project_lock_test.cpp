// Owning a loose project: the lock seen from this process, another one and
// the flock tool, and the checks that refuse to write over what changed on
// disk. Every refusal leaves the project folder as it was.

#include <csignal>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <kesmo/project/files/project_lock.hpp>
#include <kesmo/project/storage/recovery_journal.hpp>
#include <kesmo/project/storage/staged_publication.hpp>

#include "../storage/save_test_support.hpp"
#include "../storage/scripted_file_system.hpp"

namespace kesmo::project {
namespace {

using namespace testing;

const std::string manifest = "{\"document\":{}}\n";

// A project folder, and a private runtime folder that holds the locks.
class ProjectLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(runtime);
        // Owner-only access is needed here: with group access on this folder the locks would go to
        // the cache instead.
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        write_file(project, manifest);
    }

    // The lock file's name as the shell finds it.
    std::string lock_file_name(const fs::path& path) const {
        // The name is the SHA-256 of the resolved path in hex, worked out with shell tools
        // independently of the code under test. printf keeps a newline out of the hashed text, and
        // substr drops the one cut prints. A link to the project gives the same name, because
        // realpath resolves it first.
        return run_command("printf %s \"$(realpath " + shell_quoted(path) +
                           ")\" | sha256sum | cut -c1-64")
            .output.substr(0, 64);
    }
    fs::path lock_file() const { return locks / lock_file_name(project); }

    // Publishes a new P.kesmo and P_res/a.png over the project in a child
    // killed just before the new manifest moves in: the old one is set
    // aside in the journal, and no file is at the project's path.
    void kill_publication_before_the_manifest_moves() {
        const fs::path staging = root / "staging";
        write_file(staging / "P.kesmo", "new manifest");
        write_file(staging / "P_res/a.png", "new a");
        // The signal has to hit a separate process. SIGKILL runs no destructors or handlers, so
        // the disk is left as a crash would leave it.
        const pid_t child = ::fork();
        if (child == 0) {
            ScriptedFileSystem files;
            // Called ahead of each operation; returning nullopt lets it go on. By the rename onto
            // the project path the resource files are in place and the old manifest has been moved
            // away.
            files.before = [&](const Operation& op) -> std::optional<Error> {
                if (op.kind == "rename" && op.target == project)
                    std::raise(SIGKILL);
                return std::nullopt;
            };
            (void)publish_staged_files(staging, place, Replace::Allow, fs::path("P.kesmo"), files);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // Had that rename not come, the child would have ended through _exit(0), and this check
        // would fail.
        ASSERT_TRUE(WIFSIGNALED(status));
        ASSERT_TRUE(fs::exists(recovery_journal_folder(project)));
        ASSERT_FALSE(fs::exists(project));
        ASSERT_EQ(read_file(place / "P_res/a.png"), "new a") << "killed half way";
    }
    // With -n the flock tool does not wait: it exits with 1 if the lock is held, and otherwise
    // runs true and gives 0.
    int flock_status() const {
        return run_command("flock -n " + shell_quoted(lock_file()) + " true").status;
    }

    // The order of these members matters, since each path is built from ones declared above it.
    // The root is made canonical so that expected messages match the resolved paths in errors,
    // even if the temporary folder lies behind a link.
    TempFolder folder;
    fs::path root = fs::canonical(folder.path());
    fs::path runtime = root / "run";
    // Not created by SetUp: the code under test has to make this folder, and its modes are
    // checked.
    fs::path locks = runtime / "com.brenx.kesmo/locks";
    fs::path place = root / "place";
    fs::path project = place / "P.kesmo";
    fs::path backup = place / "P.kesmobak";
};

// Takes the resolved path, because the error names that one whichever path the caller used.
std::string held_message(const fs::path& canonical) {
    return "Cannot lock " + canonical.string() +
           ". Another editor may have this project open: lock acquisition failed because the "
           "operation would block";
}

const std::string changed_message =
    "The project has changed on disk. Use Save As to keep your changes.";

TEST_F(ProjectLockTest, ASecondOwnerIsRefusedWhateverPathItTakes) {
    // The folder must exist for sub/.. to resolve.
    fs::create_directories(place / "sub");
    fs::create_symlink(project, root / "link.kesmo");
    auto first = lock_loose_project(project);
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ(first->project_path, project);
    EXPECT_EQ(first->saved, manifest);
    EXPECT_EQ(first->backup_path, backup);
    EXPECT_FALSE(first->recorded_backup);
    const Files before = whole_tree(place);
    for (const fs::path& other : {project, root / "link.kesmo", place / "sub/../P.kesmo"}) {
        SCOPED_TRACE(other.string());
        // Refused even inside one process: flock ties a lock to the open file description and not
        // to the process, so a second open of the lock file conflicts with the first.
        auto second = lock_loose_project(other);
        ASSERT_FALSE(second);
        EXPECT_EQ(second.error().message, held_message(project));
    }
    const pid_t child = ::fork();
    if (child == 0) {
        auto other = lock_loose_project(project);
        ::_exit(!other && other.error().message == held_message(project) ? 0 : 1);
    }
    // Waiting also matters for the release tested below: the child inherited the first owner's
    // descriptor, and a copy left open in a live child could keep the flock held.
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another process is refused";
    EXPECT_EQ(lock_file().filename(), lock_file_name(project));
    EXPECT_EQ(flock_status(), 1) << "held while the state lives";
    EXPECT_EQ(whole_tree(place), before);

    // Assigning an error destroys the state inside the Result, and the lock goes with it.
    first = fail("dropped");
    EXPECT_EQ(flock_status(), 0) << "free once the state is dropped";
    EXPECT_TRUE(fs::is_regular_file(lock_file())) << "lock files are never deleted";
    EXPECT_TRUE(lock_loose_project(root / "link.kesmo"));
}

TEST_F(ProjectLockTest, AHolderKilledFreesTheLockAtOnce) {
    // The child writes a byte once its attempt to lock is over, so the parent needs no delay: '1'
    // means it holds the lock, '0' that it was refused.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // Stays in scope during pause(), so the lock is held until the kill.
        auto state = lock_loose_project(project);
        char byte = state ? '1' : '0';
        (void)!::write(ready[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    EXPECT_EQ(byte, '1');
    EXPECT_EQ(flock_status(), 1);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The kernel closes a dead process's descriptors, which drops its flock. The waitpid before
    // this makes sure the child has ended by now.
    EXPECT_EQ(flock_status(), 0);
    EXPECT_TRUE(fs::is_regular_file(lock_file()));
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST_F(ProjectLockTest, OnlyLooseProjectFilesAreOpened) {
    // The extension is compared without regard to case.
    write_file(place / "U.KESMO", manifest);
    EXPECT_TRUE(lock_loose_project(place / "U.KESMO"));
    for (const char* name : {"P.kesmobak", "P.kesmopack", "P", "P.kesmo.txt"}) {
        SCOPED_TRACE(name);
        // The file exists with the same text as a project that opens, so the name alone is the
        // reason for the refusal. In P.kesmo.txt the last extension is what counts.
        write_file(place / name, manifest);
        auto state = lock_loose_project(place / name);
        ASSERT_FALSE(state);
        EXPECT_EQ(state.error().message, "Expected a loose .kesmo project file");
    }
    // A folder where the backup would be cannot be read: the open fails and
    // the lock goes with it.
    fs::remove(backup);
    // The loop above left a plain file at this path, which had to be removed first.
    fs::create_directories(backup);
    EXPECT_FALSE(lock_loose_project(project));
    EXPECT_EQ(flock_status(), 0);
}

TEST_F(ProjectLockTest, TheLockFolderIsPrivate) {
    // The state is a temporary and gone after this line, but the folders and the lock file it made
    // stay for the checks below.
    ASSERT_TRUE(lock_loose_project(project));
    for (const fs::path& made : {runtime / "com.brenx.kesmo", locks}) {
        struct stat info {};
        ASSERT_EQ(::lstat(made.c_str(), &info), 0);
        // The mask 07777 takes in the setuid, setgid and sticky bits, so none of those may be set
        // either.
        EXPECT_EQ(info.st_mode & 07777, 0700u) << made;
    }
    struct stat info {};
    ASSERT_EQ(::lstat(lock_file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const std::string unsafe = "Unsafe lock folder " + locks.string();
    // One extra bit is enough: 0700 becomes 0720 and the lock is refused.
    fs::permissions(locks, fs::perms::group_write, fs::perm_options::add);
    auto refused = lock_loose_project(project);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, unsafe);
    // Put back so that the next refusal can come from the link alone.
    fs::permissions(locks, fs::perms::owner_all, fs::perm_options::replace);

    // A link in its place is refused too.
    fs::rename(locks, runtime / "elsewhere");
    // The target is the same folder with its owner and its 0700 mode, so being a link is the one
    // thing that changed.
    fs::create_directory_symlink(runtime / "elsewhere", locks);
    refused = lock_loose_project(project);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, unsafe);
    // Removes the link and not the folder behind it, which then moves back to its place.
    fs::remove(locks);
    fs::rename(runtime / "elsewhere", locks);

    // Giving a folder to another user takes root, so an ordinary run skips this part.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(locks.c_str(), 65534, 65534), 0);
        refused = lock_loose_project(project);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, unsafe) << "another user's folder";
    }
}

TEST_F(ProjectLockTest, WithoutAPrivateRuntimeFolderTheLocksGoToTheCache) {
    // The mode becomes 0740. An open runtime folder is passed over in favour of the cache, whereas
    // an open lock folder is refused.
    fs::permissions(runtime, fs::perms::group_read, fs::perm_options::add);
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    // The cache variable is unset right after this call, ahead of the first ASSERT, which would
    // leave the test early and keep it set for later ones.
    auto state = lock_loose_project(project);
    ::unsetenv("XDG_CACHE_HOME");
    ASSERT_TRUE(state) << state.error().message;
    EXPECT_TRUE(
        fs::is_regular_file(root / "cache/com.brenx.kesmo/locks" / lock_file_name(project)));
    EXPECT_FALSE(fs::exists(locks));
}

TEST_F(ProjectLockTest, TheChecksCompareTheDiskWithWhatTheOwnerLastSaw) {
    // Written before the project is locked, so that the state records this text as the last one
    // seen.
    write_file(backup, "backup 1");
    auto state = lock_loose_project(project);
    ASSERT_TRUE(state) << state.error().message;
    EXPECT_EQ(state->recorded_backup, "backup 1");
    EXPECT_TRUE(check_project_unchanged(*state, manifest));
    EXPECT_TRUE(check_recovery_unchanged(*state));

    auto project_check = check_project_unchanged(*state, manifest + " ");
    ASSERT_FALSE(project_check);
    EXPECT_EQ(project_check.error().message, changed_message) << "another text expected";

    // Another program rewrites the same bytes: only content counts.
    fs::remove(project);
    // Removing and writing again gives the file new metadata with equal contents, and the check
    // still passes.
    write_file(project, manifest);
    EXPECT_TRUE(check_project_unchanged(*state, manifest));
    write_file(project, manifest + "x");
    project_check = check_project_unchanged(*state, manifest);
    ASSERT_FALSE(project_check);
    EXPECT_EQ(project_check.error().message, changed_message);
    write_file(project, manifest);

    const std::string recovery_changed = "Recovery file changed on disk: " + backup.string();
    // Applies one change to the disk and expects the recovery check to refuse it. The calls build
    // on each other, so their order matters.
    auto changed = [&](const char* how, const std::function<void()>& change) {
        SCOPED_TRACE(how);
        change();
        auto check = check_recovery_unchanged(*state);
        ASSERT_FALSE(check);
        EXPECT_EQ(check.error().message, recovery_changed);
    };
    changed("changed", [&] { write_file(backup, "backup 2"); });
    changed("removed", [&] { fs::remove(backup); });
    state->recorded_backup.reset();
    // Nothing recorded and nothing on disk agree. The next step writes the very text recorded at
    // the start, and it is still refused, because by then no backup is recorded.
    EXPECT_TRUE(check_recovery_unchanged(*state));
    changed("created", [&] { write_file(backup, "backup 1"); });
}

TEST_F(ProjectLockTest, NotUtf8SavedBytesCountAsTheEmptyText) {
    write_file(project, "\xff\xfe");
    auto state = lock_loose_project(project);
    ASSERT_TRUE(state);
    EXPECT_TRUE(check_project_unchanged(*state, ""));
    // The bytes 0xff and 0xfe cannot occur in UTF-8, so the file is taken as the empty text, and
    // even its exact bytes do not match.
    EXPECT_FALSE(check_project_unchanged(*state, "\xff\xfe"));
}

TEST_F(ProjectLockTest, LockAndCheckHoldsOnlyWhenTheFileHasTheExpectedBytes) {
    auto lock = lock_and_check_project(project, manifest);
    ASSERT_TRUE(lock) << lock.error().message;
    EXPECT_EQ(lock->path(), project);
    EXPECT_EQ(flock_status(), 1);
    // Let go first: otherwise the next call would be refused for the held lock and not for the
    // differing bytes.
    lock = fail("dropped");
    auto refused = lock_and_check_project(project, "other");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, changed_message);
    EXPECT_EQ(flock_status(), 0) << "released when the bytes differ";
}

TEST_F(ProjectLockTest, TheStateTokenFollowsTheFileTheBackupAndThePlace) {
    // Computes the expected token independently: SHA-256 over the digests of the resolved path,
    // the project file and, if there is one, the backup. The digests are 32 bytes long, so 64
    // bytes are hashed without a backup and 96 with one, and text cannot shift from one part into
    // the next. The backup's name comes from swapping the ending: P.kesmo gives P.kesmobak.
    const std::string python =
        "python3 -c \"import hashlib,sys,os\n"
        "p=os.path.realpath(sys.argv[1]); d=lambda b: hashlib.sha256(b).digest()\n"
        "t=d(p.encode())+d(open(p,'rb').read())\n"
        "b=p[:-len('kesmo')]+'kesmobak'\n"
        "t+=d(open(b,'rb').read()) if os.path.exists(b) else b''\n"
        "print(hashlib.sha256(t).hexdigest())\" ";
    auto python_token = [&](const fs::path& path) {
        return run_command(python + shell_quoted(path)).output.substr(0, 64);
    };
    // Uses EXPECT because ASSERT needs a function that returns void; a failure yields the empty
    // string.
    auto token = [&](const fs::path& path) {
        auto made = disk_state_token(path);
        EXPECT_TRUE(made) << made.error().message;
        return made ? *made : std::string();
    };
    const std::string plain = token(project);
    EXPECT_EQ(plain, python_token(project));
    auto state = lock_loose_project(project);
    ASSERT_TRUE(state);
    EXPECT_EQ(project_state_token(*state), plain);
    EXPECT_TRUE(check_saved_manifest_unchanged(*state, plain));

    write_file(backup, "backup");
    const std::string with_backup = token(project);
    EXPECT_EQ(with_backup, python_token(project));
    EXPECT_NE(with_backup, plain);
    // The token describes the disk as it is now, but the state was opened before the backup
    // existed, so the two do not agree.
    auto check = check_saved_manifest_unchanged(*state, with_backup);
    ASSERT_FALSE(check);
    EXPECT_EQ(check.error().message, changed_message);

    write_file(project, manifest + " ");
    EXPECT_NE(token(project), with_backup);
    fs::remove(backup);
    write_file(project, manifest);
    // The same path and bytes give the same token again, although both files were written or
    // removed in between: times and inodes play no part.
    EXPECT_EQ(token(project), plain);

    state = fail("dropped");
    fs::rename(place, root / "moved");
    EXPECT_NE(token(root / "moved/P.kesmo"), plain) << "the path is part of the token";
    // With no file at the path the result is an error, not a token for an empty project.
    EXPECT_FALSE(disk_state_token(project));
}

// A save killed in the middle is settled by the next owner before it reads
// the project: what it reads is the old project or the new one.
TEST_F(ProjectLockTest, TheNextOwnerFinishesOrUndoesAnInterruptedSave) {
    // Gives the interrupted save a resource to overwrite, so undoing it has to bring back "old a"
    // as well as the manifest.
    write_file(place / "P_res/a.png", "old a");
    const Files before = whole_tree(place);
    kill_publication_before_the_manifest_moves();
    auto state = lock_loose_project(project);
    ASSERT_TRUE(state) << state.error().message;
    EXPECT_EQ(state->saved, manifest);
    // Comparing the whole folder also shows that the journal is gone. The staging folder lies
    // outside place and does not count.
    EXPECT_EQ(whole_tree(place), before);
}

// A look at the path settles such a save before it answers; without a
// journal nothing is locked, and a journal whose project another editor
// holds is that editor's.
TEST_F(ProjectLockTest, ALookAtTheProjectPathFinishesAnInterruptedSaveFirst) {
    // Folds the three outcomes into one string: "there", "missing" or the error's message.
    const auto there = [](const fs::path& path) {
        const Result<bool> exists = project_file_exists(path);
        return exists ? std::string(*exists ? "there" : "missing") : exists.error().message;
    };
    write_file(place / "P_res/a.png", "old a");
    const Files before = whole_tree(place);
    {
        // Held while the path is looked at: with no journal present the look asks for no lock, so
        // this owner does not get in its way. The block ends before the killed save, which frees
        // the lock.
        auto owner = lock_loose_project(project);
        ASSERT_TRUE(owner) << owner.error().message;
        EXPECT_EQ(there(project), "there");
        EXPECT_EQ(there(place / "Q.kesmo"), "missing");
        EXPECT_TRUE(finish_interrupted_save(project));
    }
    kill_publication_before_the_manifest_moves();
    const Files interrupted = whole_tree(place);

    // Another process holds the project's lock meanwhile.
    const fs::path held_file = lock_file();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        // Takes the flock directly. Going through lock_loose_project would settle the interrupted
        // save before the parent could look at it.
        const int fd = ::open(held_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        const char byte = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? '1' : '0';
        (void)!::write(ready[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, '1');
    // No file is at the path at this moment, yet the answer is the refusal and not "missing",
    // since the holder may still bring the project back.
    EXPECT_EQ(there(project), held_message(project));
    EXPECT_EQ(whole_tree(place), interrupted);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);

    // With the holder dead the same question takes the lock, undoes the save and then finds the
    // old manifest.
    EXPECT_EQ(there(project), "there");
    EXPECT_EQ(whole_tree(place), before);
    EXPECT_TRUE(lock_loose_project(project)) << "the lock was let go";
}

// A save still running elsewhere (say a Save As from another editor, which
// does not own the project) is not undone under it.
TEST_F(ProjectLockTest, ASaveStillRunningElsewhereIsNotUndone) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // Begins a journal without locking the project first, as a save by someone who does not
        // own it would. The journal object lives through pause(), so the save counts as running
        // until the kill.
        auto journal = RecoveryJournal::begin(project, system_file_system());
        char byte = journal && journal->announce({}) ? '1' : '0';
        (void)!::write(ready[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, '1');
    // Taken after the byte has arrived, so the announced journal is part of the snapshot.
    const Files during = whole_tree(place);
    auto refused = lock_loose_project(project);
    ASSERT_FALSE(refused);
    // A running save is reported with the same message as a held lock.
    EXPECT_EQ(refused.error().message, held_message(project));
    EXPECT_EQ(whole_tree(place), during) << "the running save's journal stays";
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The journal on disk is the same as before; what changed is that its process is dead, so the
    // new owner may settle it.
    auto state = lock_loose_project(project);
    ASSERT_TRUE(state) << state.error().message;
    EXPECT_FALSE(fs::exists(recovery_journal_folder(project))) << "settled once its save died";
    ::close(ready[0]);
    ::close(ready[1]);
}

} // namespace
} // namespace kesmo::project
