/*
 * Exercises the backup of unsaved edits: the backup file, the recovery copies in the resource
 * folder, pending resource files and the preloader's own backup. The tests open a Show project
 * through EditedShow, build edited clones of it, back them up and then compare the disk with the
 * ProjectFileState. That state carries over between calls: recorded_backup holds the text last
 * written and created the names of files the backups added, so the order of calls inside a test
 * matters. Two tests leave the state aside and call write_pending_resource_files directly.
 */
#include <sys/stat.h>

#include <kesmo/project/files/project_backup.hpp>
#include <kesmo/project/related/recovery_record.hpp>
#include <kesmo/project/storage/base64.hpp>

#include "../related/related_test_support.hpp"
#include "../storage/scripted_file_system.hpp"

namespace kesmo::project::testing {
namespace {

// Uses lstat, so a symbolic link would be reported as itself and not as its target. A failing call
// is recorded without ending the test, and the zeroed struct is returned.
struct stat stat_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

// The umask can be read only by setting it, so it is set to 0 and put back at once. With a umask
// of 0027, a file asked for as 0644 is expected as 0644 & ~0027 = 0640.
unsigned created_mode(unsigned mode) {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mode & ~mask;
}

// The Show project opened for editing, with its symbol "Button" edited.
struct EditedShow : ShowProject {
    ProjectFileState state;
    std::string button_saved;

    // The ShowProject base is constructed first, so its path is ready when open_state() locks it
    // here.
    EditedShow() : state(open_state()) {
        button_saved = read_file(resource_folder() / "Button.kesmosym");
    }

    // Moves the state out of the Result, because the project stays locked for as long as the state
    // lives, here as long as the fixture.
    ProjectFileState open_state() {
        auto opened = lock_loose_project(path);
        EXPECT_TRUE(opened) << opened.error().message;
        return std::move(*opened);
    }

    // The project with the symbol's document holding `marker`.
    [[nodiscard]] Project edited(const std::string& marker) const {
        Project copy = clone_project(project);
        std::string text = button_saved;
        // Puts the member before the last closing brace: {"a":1} becomes {"a":1,"marker":"one"}.
        // The leading comma relies on the object already having a member.
        text.insert(text.rfind('}'), ",\"marker\":\"" + marker + "\"");
        // The entry pairs the edited text with the text on disk. A file that was not saved yet has
        // std::nullopt in the second place, as extra.js does in the preloader test.
        copy.file_set["Button.kesmosym"] = {text, button_saved};
        return copy;
    }

    // Works out the copy's name from the document's name and its contents without looking for the
    // file, so it also serves to check that a copy is gone. Different markers give different
    // names.
    [[nodiscard]] fs::path copy_of(const Project& edited_project) const {
        const FileSetEntry& entry = edited_project.file_set.at("Button.kesmosym");
        return fs::canonical(resource_folder()) /
               recovery_copy_name("Button.kesmosym", base64_encode(entry.contents));
    }

    // The edit sits in the symbol, so the manifest passed as saved is the one read when the
    // project was locked. The call updates state, which the next call builds on.
    Result<void> back_up(const Project& edited_project) {
        return back_up_project(state, state.saved, edited_project);
    }
};

TEST(ProjectBackup, WritesTheBackupAndItsRecoveryCopyOnce) {
    EditedShow show;
    Project first = show.edited("one");
    ASSERT_TRUE(show.back_up(first));
    const fs::path copy = show.copy_of(first);
    ASSERT_TRUE(show.state.recorded_backup);
    EXPECT_EQ(read_file(show.state.backup_path), *show.state.recorded_backup);
    // The backup is readable by its owner alone, while the recovery copy below gets the mode of an
    // ordinary file.
    EXPECT_EQ(stat_of(show.state.backup_path).st_mode & 0777, created_mode(0600));
    EXPECT_EQ(read_file(copy), first.file_set.at("Button.kesmosym").contents);
    EXPECT_EQ(stat_of(copy).st_mode & 0777, created_mode(0644));
    // Holds bare file names, not paths.
    EXPECT_EQ(show.state.created, std::set<std::string>{copy.filename().string()});
    auto restored = read_related_recovery(show.state);
    ASSERT_TRUE(restored) << restored.error().message;
    EXPECT_EQ(restored->file_set.at("Button.kesmosym").contents,
              first.file_set.at("Button.kesmosym").contents);

    // Nothing new: nothing is written again.
    ino_t inode = stat_of(show.state.backup_path).st_ino;
    // Comparing inodes also catches equal bytes written through a new file, which comparing
    // contents would miss.
    ASSERT_TRUE(show.back_up(first));
    EXPECT_EQ(stat_of(show.state.backup_path).st_ino, inode);

    // A further change: a second copy, and the first one goes.
    Project second = show.edited("two");
    ASSERT_TRUE(show.back_up(second));
    EXPECT_TRUE(fs::exists(show.copy_of(second)));
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_EQ(read_file(show.state.backup_path), *show.state.recorded_backup);

    // A copy someone else changed stays.
    write_file(show.copy_of(second), "changed by another program");
    // The copy for "two" is out of date now, but its bytes are no longer those the backup wrote,
    // so it is not deleted.
    ASSERT_TRUE(show.back_up(show.edited("three")));
    EXPECT_EQ(read_file(show.copy_of(second)), "changed by another program");

    // Nothing unsaved any more: the backup and the created files go.
    ASSERT_TRUE(show.back_up(show.project));
    EXPECT_FALSE(show.state.recorded_backup);
    EXPECT_FALSE(fs::exists(show.state.backup_path));
    EXPECT_FALSE(fs::exists(show.copy_of(show.edited("three"))));
    // The altered copy of "two" is not listed either: the backups no longer count it as theirs.
    EXPECT_TRUE(show.state.created.empty());
}

TEST(ProjectBackup, PendingFilesNeverTouchExistingOnes) {
    EditedShow show;
    const fs::path folder = fs::canonical(show.resource_folder());
    Project project = clone_project(show.project);
    // Pending bytes equal to those on disk are accepted without a write, which is why logo.png is
    // missing from the returned names.
    project.renamed_files["logo.png"] = FileBytes(read_file(folder / "logo.png"));
    project.renamed_files["new.txt"] = FileBytes("new");
    auto created = write_pending_resource_files(project, show.path);
    ASSERT_TRUE(created) << created.error().message;
    EXPECT_EQ(*created, std::vector<std::string>{"new.txt"});
    EXPECT_EQ(read_file(folder / "new.txt"), "new");

    project.renamed_files["logo.png"] = FileBytes("other bytes");
    std::string logo = read_file(folder / "logo.png");
    auto taken = write_pending_resource_files(project, show.path);
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().message, "An existing project resource has the same filename");
    EXPECT_EQ(read_file(folder / "logo.png"), logo);

    // A resource folder behind a link is not written into.
    fs::rename(folder, show.folder / "elsewhere");
    fs::create_directory_symlink(show.folder / "elsewhere", folder);
    // Without logo.png the name clash from the step above cannot be the cause of the refusal.
    project.renamed_files.erase("logo.png");
    project.renamed_files["more.txt"] = FileBytes("more");
    auto redirected = write_pending_resource_files(project, show.path);
    ASSERT_FALSE(redirected);
    EXPECT_EQ(redirected.error().message, "Redirected project resource directory");
    EXPECT_FALSE(fs::exists(show.folder / "elsewhere" / "more.txt"));
}

// Every write of the pending files, the resource folder's creation
// included, goes through the file system given; a failure at any of them
// leaves no temporary file behind.
TEST(ProjectBackup, PendingFilesAreWrittenThroughTheGivenFileSystem) {
    EditedShow show;
    // Resolved before the removal, since fs::canonical throws for a path that does not exist.
    const fs::path folder = fs::canonical(show.resource_folder());
    fs::remove_all(folder);
    Project project = clone_project(show.project);
    project.renamed_files["a.txt"] = FileBytes("first");
    project.renamed_files["b.txt"] = FileBytes("second");
    // A run without failures comes first: the length of its log tells how many points of failure
    // the loop below has to try.
    ScriptedFileSystem clean;
    auto created = write_pending_resource_files(project, show.path, clean);
    ASSERT_TRUE(created) << created.error().message;
    EXPECT_EQ(*created, (std::vector<std::string>{"a.txt", "b.txt"}));
    ASSERT_FALSE(clean.log.empty());
    EXPECT_EQ(clean.log.front().kind, "make_directory");
    EXPECT_EQ(clean.log.front().path, folder);
    std::vector<fs::path> moved;
    // A rename gives a finished temporary file its final name, so the targets show which files
    // were published and in what order.
    for (const Operation& op : clean.log)
        if (op.kind == "rename")
            moved.push_back(op.target);
    EXPECT_EQ(moved, (std::vector<fs::path>{folder / "a.txt", folder / "b.txt"}));

    // Counts from 1: a log of five operations gives five runs, failing the first to the fifth. The
    // folder is removed before each run so that the same sequence is played again.
    for (std::size_t n = 1; n <= clean.log.size(); ++n) {
        SCOPED_TRACE("failing operation " + std::to_string(n));
        fs::remove_all(folder);
        ScriptedFileSystem files;
        files.fail_at(n);
        auto written = write_pending_resource_files(project, show.path, files);
        ASSERT_FALSE(written);
        ASSERT_TRUE(files.failed);
        // When creating the folder is what failed, there is nothing to search.
        if (fs::exists(folder)) {
            EXPECT_EQ(temporaries_below(folder), std::vector<std::string>{});
        }
    }
}

TEST(ProjectBackup, ClearingRefusesABackupChangedOnDisk) {
    EditedShow show;
    Project edited = show.edited("one");
    ASSERT_TRUE(show.back_up(edited));
    write_file(show.state.backup_path, "someone else's");
    auto cleared = clear_recovery_data(show.state);
    ASSERT_FALSE(cleared);
    EXPECT_EQ(cleared.error().message,
              "Recovery file changed on disk: " + show.state.backup_path.string());
    EXPECT_EQ(read_file(show.state.backup_path), "someone else's");
    EXPECT_TRUE(fs::exists(show.copy_of(edited)));
    // The recorded text has to survive the refusal, so that the next backup still finds the
    // mismatch.
    EXPECT_TRUE(show.state.recorded_backup);

    // A later backup does not replace the other program's file either.
    ASSERT_FALSE(show.back_up(show.edited("two")));
    EXPECT_EQ(read_file(show.state.backup_path), "someone else's");
}

TEST(ProjectBackup, ClearingKeepsCreatedFilesTheSavedManifestUses) {
    EditedShow show;
    ASSERT_TRUE(show.back_up(show.edited("one")));
    // Files backups created under names the saved manifest uses, in any case.
    const fs::path folder = fs::canonical(show.resource_folder());
    write_file(folder / "APP.JS", "script");
    write_file(folder / "stray.txt", "stray");
    // Entered by hand, as though a backup had written both files. Clearing then keeps one for the
    // manifest and deletes the other, and forgets both names.
    show.state.created.insert({"APP.JS", "stray.txt"});
    ASSERT_TRUE(clear_recovery_data(show.state));
    EXPECT_FALSE(fs::exists(show.state.backup_path));
    EXPECT_TRUE(fs::exists(folder / "APP.JS"));
    EXPECT_FALSE(fs::exists(folder / "stray.txt"));
    EXPECT_FALSE(fs::exists(show.copy_of(show.edited("one"))));
    EXPECT_TRUE(show.state.created.empty());
    // Nothing recorded: nothing to do.
    EXPECT_TRUE(clear_recovery_if_recorded(show.state, show.state.saved));
}

TEST(ProjectBackup, PreloaderBackupIsSealedForItsProject) {
    EditedShow show;
    const fs::path document =
        fs::canonical(show.resource_folder()) / "preloader" / "preloader.kesmo";
    ASSERT_EQ(*preloader_document_path(show.state.project_path), document);
    const fs::path backup = fs::path(document).replace_extension("kesmobak");
    const std::string saved = read_file(document);
    // Edits the preloader document as edited() does the symbol, and adds a script that has no
    // saved text.
    auto edited = [&](const std::string& marker) {
        Project project = clone_project(show.project);
        std::string text = saved;
        text.insert(text.rfind('}'), ",\"marker\":\"" + marker + "\"");
        project.file_set["preloader/preloader.kesmo"] = {text, saved};
        project.file_set["preloader/preloader_res/extra.js"] = {"new", std::nullopt};
        return project;
    };

    ASSERT_TRUE(show.back_up(edited("one")));
    ASSERT_TRUE(fs::exists(backup));
    EXPECT_TRUE(is_preloader_recovery_for(show.state.project_path, read_file(backup)));
    EXPECT_NE(read_file(backup).find("marker"), std::string::npos);
    EXPECT_EQ(stat_of(backup).st_mode & 0777, created_mode(0600));
    // A file new to the project is written under its own name, unlike the changed Button symbol,
    // whose copy gets a derived name.
    EXPECT_EQ(read_file(document.parent_path() / "preloader_res" / "extra.js"), "new");
    ino_t inode = stat_of(backup).st_ino;
    ASSERT_TRUE(show.back_up(edited("one")));
    EXPECT_EQ(stat_of(backup).st_ino, inode);

    // Another project's preloader backup at the same place is left alone.
    const std::string foreign = *preloader_recovery_text("/elsewhere/Show.kesmo", saved);
    write_file(backup, foreign);
    // The backup as a whole still succeeds here, whereas a foreign file in place of the main
    // backup makes it fail.
    ASSERT_TRUE(show.back_up(edited("two")));
    EXPECT_EQ(read_file(backup), foreign);
    ASSERT_TRUE(clear_recovery_data(show.state));
    EXPECT_EQ(read_file(backup), foreign);

    // Ours goes with the project's recovery data.
    fs::remove(backup);
    ASSERT_TRUE(show.back_up(edited("three")));
    ASSERT_TRUE(fs::exists(backup));
    ASSERT_TRUE(clear_recovery_data(show.state));
    EXPECT_FALSE(fs::exists(backup));
    EXPECT_FALSE(fs::exists(show.state.backup_path));

    // A preloader changed on disk since the project saved it gets no backup.
    write_file(document, saved + " ");
    // One added space is enough: the disk no longer matches the saved text in the file set entry.
    ASSERT_TRUE(show.back_up(edited("four")));
    EXPECT_FALSE(fs::exists(backup));
}

} // namespace
} // namespace kesmo::project::testing
