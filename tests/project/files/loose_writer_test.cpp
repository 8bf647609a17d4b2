/*
 * Saves small projects through write_loose_project, stage_loose_project and save_package and
 * compares the files left on disk byte for byte. SourceProject sets up a source project and an
 * empty target inside one temporary folder, and files_below reads a result back as a map to hold
 * against the expected files. Progress callbacks record or stop a save, and a ScriptedFileSystem
 * logs the operations or makes one fail, so the order of steps is tested as well as the outcome.
 * The round trips chain saves and opens, feeding the project read from a package back into the
 * loose writer.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/files/loose_writer.hpp>
#include <kesmo/project/files/open_project.hpp>
#include <kesmo/project/files/package_writer.hpp>
#include <kesmo/project/storage/containers.hpp>

#include "../media_prober.hpp"
#include "../storage/save_test_support.hpp"
#include "../storage/scripted_file_system.hpp"

namespace kesmo::project {
namespace {

using namespace testing;

// Every file below a folder with its bytes.
Files files_below(const fs::path& folder) {
    // Keys are relative to the folder, such as "Copy_res/a.png", so trees in different places can
    // compare equal. Folders get no entry, so a leftover empty folder goes unnoticed here; tests
    // that care about one use fs::is_empty or temporaries_below.
    Files files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = read_file(entry.path());
    return files;
}

// A loose project Show in "source" with three live resources (the last of
// three chunks) and a deleted one, to be saved into "target".
struct SourceProject {
    // Members are initialised in declaration order, and the order matters: path needs folder, text
    // and files, and project needs text. With folder declared first, it is also destroyed last,
    // after the members that refer to paths inside it.
    TempFolder folder;
    std::string text =
        manifest_with("[" + image(1, "a.png") + "," + image(2, "b.png") + "," + image(3, "c.png") +
                      "," + image(4, "gone.png", ",\"deleted\":true") + "]");
    // Built with the same helpers as text but without the fourth entry, the remaining ones joined
    // by bare commas. Saved manifests are compared with this string exactly, so a changed space
    // would already fail a test.
    std::string live_text = manifest_with("[" + image(1, "a.png") + "," + image(2, "b.png") + "," +
                                          image(3, "c.png") + "]");
    // The 150,000 bytes of c.png are copied as 65,536 + 65,536 + 18,928, which covers full chunks
    // as well as a short last one.
    Files files{{"a.png", "A"},
                {"b.png", "B"},
                {"c.png", sample_bytes(150'000, 2)},
                {"gone.png", "deleted but copied"}};
    fs::path path = write_loose_project_files(folder / "source", "Show", text, files);
    fs::path target = folder / "target";
    Project project = parsed(text);

    // Initialising target only builds a path. The folder itself is made here, so each test starts
    // with an existing, empty target.
    SourceProject() { fs::create_directories(target); }
};

TEST(WriteLooseProject, WritesTheManifestAndEveryResourceFile) {
    SourceProject show;
    std::vector<std::uint64_t> calls;
    // The argument is the size of one step, not a running total: a.png and b.png report 1 and 1,
    // not 1 and 2. Returning true lets the save go on.
    WriteProgress progress = [&](std::uint64_t written) {
        calls.push_back(written);
        return true;
    };
    auto saved = write_loose_project(show.project, show.path, show.target / "Copy.kesmo", progress);
    ASSERT_TRUE(saved) << saved.error().message;

    // The manifest lists only live resources; the folder has every file.
    Files expected = {{"Copy.kesmo", show.live_text}};
    // The resource folder takes its name from the new file, so saving as Copy.kesmo gives Copy_res
    // although the source project is called Show.
    for (const auto& [name, bytes] : show.files)
        expected["Copy_res/" + name] = bytes;
    EXPECT_EQ(files_below(show.target), expected);
    // The manifest's length, each chunk in copy order, then 0.
    EXPECT_EQ(calls, (std::vector<std::uint64_t>{show.live_text.size(), 1, 1, 65'536, 65'536,
                                                 18'928, 18, 0}));
}

TEST(WriteLooseProject, NeverOverwritesAProjectFile) {
    SourceProject show;
    write_file(show.target / "Copy.kesmo", "old");
    auto before = tree_snapshot(show.target);
    ScriptedFileSystem files;
    auto saved =
        write_loose_project(show.project, show.path, show.target / "Copy.kesmo", {}, files);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message, "Choose a new project name");
    EXPECT_EQ(saved.error().kind, ErrorKind::already_exists);
    // An empty log shows that the refusal comes before the first file operation. Comparing the
    // tree before and after could not tell this from a save that created a journal and removed it
    // again.
    EXPECT_TRUE(files.log.empty());
    EXPECT_EQ(tree_snapshot(show.target), before);

    // A path ending in a slash has an empty filename, so there is no stem from which to name the
    // manifest and its resource folder.
    auto no_stem = write_loose_project(show.project, show.path, show.target / "new/");
    ASSERT_FALSE(no_stem);
    EXPECT_EQ(no_stem.error().message, "Missing project filename");
}

TEST(WriteLooseProject, RefusesAResourceFolderPathTakenByAFileOrALink) {
    SourceProject show;
    write_file(show.target / "File_res", "a file");
    fs::create_directories(show.folder / "elsewhere");
    // The link leads to a real, empty folder outside the target. A check that follows links would
    // take Link_res for an ordinary resource folder and write the resources there.
    fs::create_directory_symlink(show.folder / "elsewhere", show.target / "Link_res");
    for (const char* name : {"File.kesmo", "Link.kesmo"}) {
        SCOPED_TRACE(name);
        auto saved = write_loose_project(show.project, show.path, show.target / name);
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error().kind, ErrorKind::already_exists);
        EXPECT_FALSE(fs::exists(show.target / name));
        EXPECT_TRUE(temporaries_below(show.target).empty());
    }
    EXPECT_TRUE(fs::is_empty(show.folder / "elsewhere")) << "a linked folder is not merged into";
}

// To a new path as into an existing resource folder, the whole project is
// written into a staging folder in the project's recovery journal, then
// moved into place with the manifest last; the journal goes afterwards.
TEST(WriteLooseProject, PublishesFromAStagingFolderInTheJournal) {
    const struct {
        const char* name;
        Files there; // in the target folder before the save
    } rows[] = {
        {"a new path", {}},
        {"an existing resource folder",
         {{"Show_res/b.png", "old b"}, {"Show_res/mine.txt", "kept"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SourceProject show;
        for (const auto& [name, bytes] : row.there)
            write_file(show.target / name, bytes);
        ScriptedFileSystem files;
        auto saved =
            write_loose_project(show.project, show.path, show.target / "Show.kesmo", {}, files);
        ASSERT_TRUE(saved) << saved.error().message;

        Files expected = {{"Show.kesmo", show.live_text}};
        // An existing resource folder is merged into, not replaced. In the second row mine.txt has
        // no counterpart in the source and survives, while the loop below expects "old b" to have
        // become "B".
        if (row.there.contains("Show_res/mine.txt"))
            expected["Show_res/mine.txt"] = "kept";
        for (const auto& [name, bytes] : show.files)
            expected["Show_res/" + name] = bytes;
        EXPECT_EQ(files_below(show.target), expected);
        EXPECT_TRUE(temporaries_below(show.target).empty()) << "staging and backup folders removed";
        ASSERT_EQ(files.log.front().kind, "make_directory");
        // The journal has to be the first thing made, because the staging folder is created inside
        // it. The expected path uses the canonical target, since a temporary folder may itself be
        // reached through a link.
        const fs::path journal = files.log.front().path;
        EXPECT_EQ(journal, fs::canonical(show.target) / ".Show.kesmo.journal");
        EXPECT_FALSE(fs::exists(journal)) << "the journal is removed after the save";
        // The search skips the first entry, which is the journal, so the next folder made is taken
        // as the staging folder.
        auto made = std::find_if(files.log.begin() + 1, files.log.end(),
                                 [](const Operation& op) { return op.kind == "make_directory"; });
        ASSERT_NE(made, files.log.end());
        fs::path staging = made->path;
        EXPECT_EQ(staging.parent_path(), journal);
        // Nothing is created outside the journal but the resource folder
        // the publication makes.
        for (const Operation& op : files.log) {
            if (op.kind == "create_file" || op.kind == "make_directory") {
                EXPECT_TRUE(op.path.string().starts_with(journal.string() + "/") ||
                            op.path == journal ||
                            op.path == fs::canonical(show.target) / "Show_res")
                    << op.kind << " " << op.path;
            }
        }
        std::vector<Operation> moves;
        // Moves out of the staged resource folder are left aside: staging/Show_res/b.png has
        // staging as its grandparent. The manifest at staging/Show.kesmo has the journal as its
        // grandparent and is kept, so it can be checked as the final move.
        for (const Operation& op : files.log)
            if (op.kind == "rename" && op.path.parent_path().parent_path() != staging)
                moves.push_back(op);
        ASSERT_FALSE(moves.empty());
        EXPECT_EQ(moves.back().path, staging / "Show.kesmo");
        EXPECT_EQ(moves.back().target, fs::canonical(show.target) / "Show.kesmo");
    }
}

TEST(WriteLooseProject, ACancelledSaveRemovesEverythingItCreated) {
    SourceProject show;
    // Stop after the second chunk of c.png, the third file copied.
    std::size_t calls = 0;
    // The calls come for the manifest, a.png, b.png and the first two chunks of c.png. The fifth
    // makes 5 < 5 false, so the save is stopped with one file only partly copied.
    WriteProgress progress = [&](std::uint64_t) { return ++calls < 5; };
    auto saved = write_loose_project(show.project, show.path, show.target / "Copy.kesmo", progress);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, ErrorKind::interrupted);
    EXPECT_TRUE(fs::is_empty(show.target)) << "files, folder and temporary manifest removed";
}

// The direct writer of a staging folder removes what it made when it fails.
TEST(StageLooseProject, NamesWhatTheUndoCouldNotRemove) {
    SourceProject show;
    fs::path resource_folder = show.target / "Copy_res";
    ScriptedFileSystem files;
    // Something puts a file into the new folder; then a copy fails.
    files.before = [&](const Operation& op) -> std::optional<Error> {
        // The stray file is written straight to disk rather than through the scripted file system,
        // so the writer has no record of having made it. Returning an error makes this operation
        // fail; returning nullopt lets the others run.
        if (op.kind == "create_file" && op.path.filename() == "gone.png") {
            write_file(resource_folder / "theirs.txt", "theirs");
            return Error("No space left on device", ErrorKind::io);
        }
        return std::nullopt;
    };
    auto saved =
        stage_loose_project(show.project, show.path, show.target / "Copy.kesmo", {}, files);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, ErrorKind::io);
    // The message keeps the cause first and adds the failed cleanup after it, and the error kind
    // stays that of the cause. Only the stray file remains: the undo deletes the copies it made
    // but must not empty the folder of things it did not create.
    EXPECT_EQ(saved.error().message, (resource_folder / "gone.png").string() +
                                         ": No space left on device. Could not remove " +
                                         resource_folder.string() + ": Directory not empty");
    EXPECT_EQ(files_below(show.target), (Files{{"Copy_res/theirs.txt", "theirs"}}));
}

TEST(WriteLooseProject, CarriesTheCustomPreloaderAndReportsItsBytes) {
    TempFolder folder;
    std::string preloader = manifest_with("[" + image(1, "p.png") + "]");
    // No resource is deleted here, so the saved manifest is as long as text, and text.size() can
    // be expected as the first progress count.
    std::string text = manifest_with("[" + image(1, "a.png") + "]", "\"hasCustomLoader\":true,");
    Files files{{"a.png", "AAAA"},
                {"preloader/preloader.kesmo", preloader},
                {"preloader/preloader_res/p.png", "PP"}};
    fs::path path = write_loose_project_files(folder / "source", "Show", text, files);
    std::vector<std::uint64_t> calls;
    WriteProgress progress = [&](std::uint64_t written) {
        calls.push_back(written);
        return true;
    };
    auto saved = write_loose_project(parsed(text), path, folder / "Copy.kesmo", progress);
    ASSERT_TRUE(saved) << saved.error().message;
    // The count rules out extra files, which the loop below would miss because it looks up only
    // the expected names.
    EXPECT_EQ(files_below(folder / "Copy_res").size(), 3u);
    for (const auto& [name, bytes] : files)
        EXPECT_EQ(read_file(folder / "Copy_res" / name), bytes) << name;
    // The folder writer counts the preloader's manifest like any file.
    EXPECT_EQ(calls, (std::vector<std::uint64_t>{text.size(), 4, preloader.size(), 2, 0}));
}

TEST(SaveRoundTrip, KeepsTheManifestTextByteForByte) {
    SourceProject show;
    auto opened = open_project_file(show.path, test_prober());
    ASSERT_TRUE(opened) << opened.error().message;
    fs::path package = show.target / "Show.kesmopack";
    auto packaged = save_package(*opened, show.path, package, Replace::Refuse);
    ASSERT_TRUE(packaged) << packaged.error().message;

    auto reopened = open_project_file(package, test_prober());
    ASSERT_TRUE(reopened) << reopened.error().message;
    // The package was saved from a manifest that still had the deleted entry, so its text has to
    // match live_text rather than the source text.
    EXPECT_EQ(reopened->text, show.live_text);
    auto saved = write_loose_project(*reopened, package, show.target / "Again.kesmo");
    ASSERT_TRUE(saved) << saved.error().message;
    EXPECT_EQ(read_file(show.target / "Again.kesmo"), show.live_text);
    for (const char* name : {"a.png", "b.png", "c.png"})
        EXPECT_EQ(read_file(show.target / "Again_res" / name), show.files[name]) << name;
    EXPECT_FALSE(fs::exists(show.target / "Again_res/gone.png")) << "left out of the package";
}

TEST(SaveRoundTrip, KeepsAHandMadeProjectOfEachVersion) {
    // The hand-made projects of the open tests: migrated in memory at open,
    // saved, and opened again to the same text.
    for (const char* version : {"v1", "v2", "v3", "v4"}) {
        SCOPED_TRACE(version);
        TempFolder folder;
        // The fixture is copied first because the package and the second loose project are written
        // beside it, and the shared fixture folder must stay unchanged.
        fs::copy(fs::path(KESMO_FIXTURES) / "project/open" / version, folder.path(),
                 fs::copy_options::recursive);
        auto opened = open_project_file(folder / "Show.kesmo", test_prober());
        ASSERT_TRUE(opened) << opened.error().message;
        // This is the text after migration, taken before anything is saved. Comparing with the
        // fixture's own file would fail wherever opening had migrated it.
        auto text = write_manifest_text(*opened);
        ASSERT_TRUE(text);
        auto packaged = save_package(*opened, folder / "Show.kesmo", folder / "Show.kesmopack",
                                     Replace::Refuse);
        ASSERT_TRUE(packaged) << packaged.error().message;
        auto reopened = open_project_file(folder / "Show.kesmopack", test_prober());
        ASSERT_TRUE(reopened) << reopened.error().message;
        EXPECT_EQ(reopened->text, *text);
        auto saved =
            write_loose_project(*reopened, folder / "Show.kesmopack", folder / "Out.kesmo");
        ASSERT_TRUE(saved) << saved.error().message;
        auto again = open_project_file(folder / "Out.kesmo", test_prober());
        ASSERT_TRUE(again) << again.error().message;
        // The file is compared as well as the opened text, because a migration at open could
        // otherwise hide a difference on disk.
        EXPECT_EQ(read_file(folder / "Out.kesmo"), reopened->text);
        EXPECT_EQ(again->text, reopened->text) << "nothing left to migrate";
        EXPECT_TRUE(again->renamed_files.empty() && again->file_set.empty());
    }
}

} // namespace
} // namespace kesmo::project
