/*
 * Runs publish_staged_files against real temporary folders and checks three things: the tree it
 * leaves, the error it returns and the operations it asked for. Each test fills a staging and a
 * destination folder, sets hooks on a ScriptedFileSystem where it needs them, and then publishes.
 * The hooks must be in place before the call, since they inject failures or play another program
 * writing between two steps. Which file is handled first depends on the directory walk, so the
 * tests count moves or accept either order. The last test checks the link detection on its own.
 */
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/storage/staged_publication.hpp>

#include "save_test_support.hpp"
#include "scripted_file_system.hpp"

namespace kesmo::project {
namespace {

using namespace testing;

// A staging folder and a destination, both filled with files.
struct Publication {
    // Must stay the first member: the two paths below are initialised from it, in declaration
    // order.
    TempFolder folder;
    fs::path staging = folder / "staging";
    fs::path destination = folder / "destination";

    // Only the two roots are created here; names such as "Site_res/a.png" rely on write_file to
    // make the folders between.
    Publication(const Files& staged, const Files& existing) {
        fs::create_directories(staging);
        fs::create_directories(destination);
        for (const auto& [name, bytes] : staged)
            write_file(staging / name, bytes);
        for (const auto& [name, bytes] : existing)
            write_file(destination / name, bytes);
    }

    // Every file below the destination with its bytes.
    [[nodiscard]] Files destination_files() const {
        // Folders leave no trace in the result, so tests that care about an empty folder check it
        // separately. The walk does not descend into linked folders, so a file behind a link is
        // listed once, under its real path.
        Files files;
        for (const auto& entry : fs::recursive_directory_iterator(destination))
            if (entry.is_regular_file())
                files[fs::relative(entry.path(), destination).string()] = read_file(entry.path());
        return files;
    }
};

TEST(PublishStagedFiles, ReplacesThroughBackupsAndMovesTheManifestLast) {
    Publication p(
        {{"Site.kesmo", "new manifest"}, {"Site_res/a.png", "new a"}, {"Site_res/b.png", "new b"}},
        {{"Site.kesmo", "old manifest"},
         {"Site_res/a.png", "old a"},
         {"Site_res/b.png", "old b"},
         {"Site_res/keep.png", "kept"}});
    ScriptedFileSystem files;
    Files backups_when_manifest_moved;
    // A rename whose source is the destination's own manifest is its move into the backup folder,
    // so the target's parent is that folder. The publisher works on the canonical destination, and
    // paths compare as text, hence fs::canonical here.
    files.after = [&](const Operation& op) {
        if (op.kind == "rename" && op.path == fs::canonical(p.destination) / "Site.kesmo")
            for (const auto& entry : fs::directory_iterator(op.target.parent_path()))
                backups_when_manifest_moved[entry.path().filename().string()] =
                    read_file(entry.path());
    };
    // The fourth argument is relative to the staged tree and picks the file that goes last.
    auto published = publish_staged_files(p.staging, p.destination, Replace::Allow,
                                          fs::path("Site.kesmo"), files);
    ASSERT_TRUE(published) << published.error().message;

    EXPECT_EQ(p.destination_files(), (Files{{"Site.kesmo", "new manifest"},
                                            {"Site_res/a.png", "new a"},
                                            {"Site_res/b.png", "new b"},
                                            {"Site_res/keep.png", "kept"}}));
    EXPECT_TRUE(temporaries_below(p.destination).empty()) << "the backup folder is gone";
    // Backups are named by position in the file list: the resource files
    // first, in the file system's walk order, then the manifest.
    ASSERT_EQ(backups_when_manifest_moved.size(), 3u);
    EXPECT_EQ(backups_when_manifest_moved["2"], "old manifest");
    // Walk order decides whether "0" holds a.png or b.png, so the two are compared as a set. The
    // file keep.png has no staged counterpart and therefore no backup, which is why there are
    // three and not four.
    std::set<std::string> resources{backups_when_manifest_moved["0"],
                                    backups_when_manifest_moved["1"]};
    EXPECT_EQ(resources, (std::set<std::string>{"old a", "old b"}));
    // Moves to the backup folder and moves into place are both renames, so the last one in the log
    // shows what was published last.
    std::vector<Operation> renames;
    for (const Operation& op : files.log)
        if (op.kind == "rename")
            renames.push_back(op);
    ASSERT_FALSE(renames.empty());
    EXPECT_EQ(renames.back().target, fs::canonical(p.destination) / "Site.kesmo");
}

TEST(PublishStagedFiles, RefusesBeforeChangingAnything) {
    struct Case {
        const char* name;
        Files existing;
        Replace replace;
        const char* blocked; // relative path named by "Cannot replace "
    };
    // Even Replace::Allow only lets a file replace a file. In the last row the obstacle is the
    // file "res", so the error names it and not the "res/a.png" that would go below it.
    const Case cases[] = {
        {"a file while replacing is refused", {{"res/a.png", "old"}}, Replace::Refuse, "res/a.png"},
        {"a folder where a file goes", {{"res/a.png/x", "old"}}, Replace::Allow, "res/a.png"},
        {"a file where a folder goes", {{"res", "file"}}, Replace::Allow, "res"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Publication p({{"res/a.png", "new"}, {"top.txt", "new"}}, row.existing);
        // Taken from the common parent, so staged files that vanish are noticed as well. The file
        // top.txt has a free place in each case and must still not be published.
        auto before = tree_snapshot(p.folder.path());
        ScriptedFileSystem files;
        auto published = publish_staged_files(p.staging, p.destination, row.replace, {}, files);
        ASSERT_FALSE(published);
        EXPECT_EQ(published.error().message,
                  "Cannot replace " + (fs::canonical(p.destination) / row.blocked).string());
        EXPECT_EQ(published.error().kind, ErrorKind::already_exists);
        // The log also records operations that fail, so an empty one means that not even the
        // backup folder was attempted.
        EXPECT_TRUE(files.log.empty());
        EXPECT_EQ(tree_snapshot(p.folder.path()), before);
    }
}

// Refusing replacement concerns files only: "res" exists on both sides and is merged, because no
// file in it collides.
TEST(PublishStagedFiles, MergesIntoExistingFoldersWhenReplacingIsRefused) {
    Publication p({{"res/a.png", "new"}, {"res/deep/b.png", "new b"}}, {{"res/old.png", "old"}});
    fs::create_directories(p.staging / "empty");
    auto published = publish_staged_files(p.staging, p.destination, Replace::Refuse);
    ASSERT_TRUE(published) << published.error().message;
    EXPECT_EQ(p.destination_files(),
              (Files{{"res/a.png", "new"}, {"res/deep/b.png", "new b"}, {"res/old.png", "old"}}));
    EXPECT_TRUE(fs::is_directory(p.destination / "empty"));
}

TEST(PublishStagedFiles, RefusesDestinationsReachedThroughLinks) {
    Publication p({{"res/a.png", "new"}}, {{"real/x.png", "x"}});
    // Publishing "res/a.png" through this link would put the file into "real". The error has to
    // name the link itself, not the file below it.
    fs::create_directory_symlink(p.destination / "real", p.destination / "res");
    auto published = publish_staged_files(p.staging, p.destination, Replace::Allow);
    ASSERT_FALSE(published);
    EXPECT_EQ(published.error().message,
              "Cannot replace " + (fs::canonical(p.destination) / "res").string());
    EXPECT_EQ(p.destination_files(), (Files{{"real/x.png", "x"}}));
}

TEST(PublishStagedFiles, RefusesStagedLinks) {
    Publication p({{"a.png", "new"}}, {});
    // The link points to a regular staged file and is refused all the same, so staged links are
    // not followed. The ordinary a.png must not arrive either.
    fs::create_symlink(p.staging / "a.png", p.staging / "link.png");
    auto published = publish_staged_files(p.staging, p.destination, Replace::Allow);
    ASSERT_FALSE(published);
    EXPECT_EQ(published.error().message, "Unsupported staged file type");
    EXPECT_TRUE(p.destination_files().empty());
}

TEST(PublishStagedFiles, CreatesOnlyFoldersForATreeWithoutFiles) {
    Publication p({}, {});
    fs::create_directories(p.staging / "a/b");
    ScriptedFileSystem files;
    auto published = publish_staged_files(p.staging, p.destination, Replace::Refuse, {}, files);
    ASSERT_TRUE(published) << published.error().message;
    EXPECT_TRUE(fs::is_directory(p.destination / "a/b"));
    // The exact order matters: a parent is made before its child, and syncs follow once the
    // folders exist. Two syncs suffice for three new folders: the destination gained "a" and "a"
    // gained "b", while "a/b" gained nothing.
    EXPECT_EQ(files.kinds(),
              (std::vector<std::string>{"make_directory", "make_directory", "make_directory",
                                        "sync_directory", "sync_directory", "remove_directory"}))
        << "the backup folder, a, a/b, the folders holding a and b synced, the backup folder "
           "removed";
}

TEST(PublishStagedFiles, RollsBackWhenAMoveFails) {
    Files existing{{"f1", "old 1"}, {"f2", "old 2"}};
    Files staged{{"new/f3", "new 3"},
                 {"f1", "new 1"},
                 {"f2", "new 2"},
                 {"new/f4", "new 4"},
                 {"new/f5", "new 5"}};
    Publication p(staged, existing);
    auto before = tree_snapshot(p.destination);
    before.erase("."); // the folder's own times change with its entries
    // The third staged file's move fails, whichever it is in walk order.
    ScriptedFileSystem files;
    // Counts only renames out of staging; backup moves start in the destination and are skipped by
    // the short-circuit. Two files are already published when the third move fails, and they may
    // be replaced ones, new ones or one of each.
    int staged_moves = 0;
    files.before = [&](const Operation& op) -> std::optional<Error> {
        if (op.kind == "rename" && op.path.string().starts_with(p.staging.string()) &&
            ++staged_moves == 3)
            return Error("No space left on device", ErrorKind::io);
        return std::nullopt;
    };
    auto published = publish_staged_files(p.staging, p.destination, Replace::Allow, {}, files);
    ASSERT_FALSE(published);
    // Only one operation is made to fail, so files.failed is that move and its target is the path
    // the message starts with.
    EXPECT_EQ(published.error().message,
              files.failed->target.string() + ": No space left on device");
    auto after = tree_snapshot(p.destination);
    after.erase(".");
    EXPECT_EQ(after, before) << "published files removed, backups back";
    EXPECT_FALSE(fs::exists(p.destination / "new")) << "created folders removed";
}

TEST(PublishStagedFiles, KeepsTheBackupsWhenTheRollbackFails) {
    Publication p({{"a", "new a"}, {"b", "new b"}}, {{"a", "old a"}, {"b", "old b"}});
    ScriptedFileSystem files;
    int staged_moves = 0;
    // Kept separately because files.failed holds only the latest failure, and the rollback's
    // failure overwrites this one.
    fs::path failed_move;
    // Two failures are injected: the second move out of staging, then the return of backup "1".
    // Creating that backup is not blocked, because there "1" is the target of the rename and not
    // its source.
    files.before = [&](const Operation& op) -> std::optional<Error> {
        if (op.kind != "rename")
            return std::nullopt;
        if (op.path.parent_path() == p.staging && ++staged_moves == 2) {
            failed_move = op.target;
            return Error("Input/output error", ErrorKind::io);
        }
        // Putting back the second backup, the first one the rollback moves.
        if (op.path.filename() == "1")
            return Error("Read-only file system", ErrorKind::io);
        return std::nullopt;
    };
    auto published = publish_staged_files(p.staging, p.destination, Replace::Allow, {}, files);
    ASSERT_FALSE(published);
    // The latest failure is the attempt to put back "1", so the parent of its source is the backup
    // folder.
    fs::path backup_folder = files.failed->path.parent_path();
    // Both injected errors are of kind io, but a failed rollback is reported under a kind of its
    // own.
    EXPECT_EQ(published.error().kind, ErrorKind::other);
    EXPECT_EQ(published.error().message,
              failed_move.string() +
                  ": Input/output error. Rollback failed: " + failed_move.string() +
                  ": Read-only file system. Original files: " + backup_folder.string());
    // Either file may come second in the walk. If it is "b", then "b" is missing from the
    // destination and its old bytes stay in backup "1", while "a" is restored although the step
    // before it failed.
    std::string failed_name = failed_move.filename().string();
    std::string other_name = failed_name == "a" ? "b" : "a";
    EXPECT_EQ(read_file(backup_folder / "1"), "old " + failed_name)
        << "the user can recover the replaced file from there";
    EXPECT_FALSE(fs::exists(failed_move));
    EXPECT_EQ(read_file(p.destination / other_name), "old " + other_name) << "put back";
}

TEST(PublishStagedFiles, ReportsADestinationTakenDuringTheRollback) {
    Publication p({{"a", "new a"}, {"b", "new b"}}, {{"a", "old a"}});
    ScriptedFileSystem files;
    int staged_moves = 0;
    files.before = [&](const Operation& op) -> std::optional<Error> {
        if (op.kind == "rename" && op.path.string().starts_with(p.staging.string()) &&
            ++staged_moves == 2)
            return Error("Input/output error", ErrorKind::io);
        return std::nullopt;
    };
    // Another program writes to the replaced file's place as soon as the
    // rollback begins.
    files.after = [&](const Operation& op) {
        // Works in both walk orders. If "a" was published first, its own removal frees the place;
        // if "b" was, "a" is already in the backup folder when "b" is removed. The write bypasses
        // the scripted file system, so it does not call this hook again.
        if (op.kind == "remove_file" && !fs::exists(p.destination / "a"))
            write_file(p.destination / "a", "someone else's");
    };
    auto published = publish_staged_files(p.staging, p.destination, Replace::Allow, {}, files);
    ASSERT_FALSE(published);
    EXPECT_NE(published.error().message.find(
                  ". Rollback failed: Destination occupied during rollback. Original files: "),
              std::string::npos)
        << published.error().message;
    // The rollback must not overwrite a file it did not publish, so the old bytes stay in the
    // backup folder, the one temporary entry left.
    EXPECT_EQ(read_file(p.destination / "a"), "someone else's");
    auto kept = temporaries_below(p.destination);
    ASSERT_EQ(kept.size(), 1u) << "the backup folder";
    std::vector<std::string> backups;
    for (const auto& entry : fs::directory_iterator(p.destination / kept[0]))
        backups.push_back(read_file(entry.path()));
    EXPECT_EQ(backups, std::vector<std::string>{"old a"});
}

TEST(PublishStagedFiles, NoticesADestinationThatChangedAfterTheCheck) {
    Publication p({{"a", "new a"}, {"b", "new b"}}, {});
    ScriptedFileSystem files;
    files.after = [&](const Operation& op) {
        // Both staged files sit at the top level and need no folder, so this fires once.
        if (op.kind == "make_directory") // the backup folder: the check is over
            write_file(p.destination / "b", "appeared");
    };
    auto published = publish_staged_files(p.staging, p.destination, Replace::Refuse, {}, files);
    ASSERT_FALSE(published);
    EXPECT_EQ(published.error().message, "Destination changed during publication");
    // The new "a" must be gone even if it was moved before "b" was found occupied, and the other
    // program's "b" stays. No original was backed up, so the backup folder can go too.
    EXPECT_EQ(p.destination_files(), (Files{{"b", "appeared"}}));
    EXPECT_TRUE(temporaries_below(p.destination).empty());
}

TEST(IsReachedThroughLink, TellsPathsThatResolveElsewhere) {
    TempFolder folder;
    // Made canonical first, or a link above the temporary folder would turn the expected false
    // into true.
    fs::path root = fs::canonical(folder.path());
    fs::create_directories(root / "real/inner");
    fs::create_directory_symlink(root / "real", root / "link");
    struct Case {
        fs::path path;
        bool expected;
    };
    // The last two paths contain no link but are still reported, because they differ from their
    // resolved form: "real/./inner" resolves to "real/inner". Callers need to pass paths free of
    // "." and "..".
    const Case cases[] = {
        {root / "real/inner", false},  {root / "link", true},
        {root / "link/inner", true},   {root / "real/../real/inner", true},
        {root / "real/./inner", true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.path);
        auto reached = is_reached_through_link(row.path);
        ASSERT_TRUE(reached) << reached.error().message;
        EXPECT_EQ(*reached, row.expected);
    }
    // A path that does not exist gives an error, not false, so callers have to handle it
    // separately.
    auto missing = is_reached_through_link(root / "missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, ErrorKind::not_found);
}

} // namespace
} // namespace kesmo::project
