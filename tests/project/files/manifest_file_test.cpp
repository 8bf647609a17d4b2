/*
 * Tests the steps that prepare a manifest for saving: cutting deleted resources out of its text,
 * and writing new text to a temporary file that is later moved into place. The text tests compare
 * whole strings, because what is not deleted has to come through unchanged. The file tests follow
 * a temporary file from creation through write and sync to persist, and check that it disappears
 * when it is not moved. A ScriptedFileSystem supplies failures and a log where the order of
 * operations matters.
 */
#include <regex>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/files/live_manifest.hpp>
#include <kesmo/project/storage/temp_file.hpp>

#include "../storage/files_test_support.hpp"
#include "../storage/scripted_file_system.hpp"

namespace kesmo::project {
namespace {

using namespace testing;

// The mask can only be read by setting another one, so it is set to 0 and put back at once. In
// between it is 0 for the whole process, so no other thread should be creating files during the
// call.
unsigned process_umask() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// The mask 07777 drops the file type bits and keeps the permissions with the setuid, setgid and
// sticky bits. If stat fails, the expectation is recorded and the zeroed struct gives 0.
unsigned permissions_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// The kept entries are joined by bare commas, so the line breaks between them go, while the text
// inside each entry and outside the list stays as it was. An entry may also be an array, whose
// first element acts as the flag: [null, 4] stays and [true, 5] is dropped.
TEST(LiveManifestText, DropsDeletedResourcesAndKeepsEveryOtherByte) {
    const std::string before = "{ \"document\": {\n  \"docVersion\": 4,\n  \"resources\": [\n"
                               "    {\"id\": 1, \"fileName\": \"a.png\"},\n"
                               "    {\"id\": 2, \"deleted\": true, \"fileName\": \"b.png\"},\n"
                               "    {\"id\": 3, \"deleted\": false},\n"
                               "    [null, 4],\n    [true, 5]\n  ],\n  \"scenes\": []\n} }\n";
    auto live = drop_deleted_resources(before);
    ASSERT_TRUE(live) << live.error().message;
    EXPECT_EQ(*live, "{ \"document\": {\n  \"docVersion\": 4,\n  \"resources\": "
                     "[{\"id\": 1, \"fileName\": \"a.png\"},{\"id\": 3, \"deleted\": false},"
                     "[null, 4]],\n  \"scenes\": []\n} }\n");
}

// With nothing to drop, the list is not rebuilt, so even the space in "[ ]" survives. A missing
// document, resources or deleted key is accepted and is no error.
TEST(LiveManifestText, LeavesTextsWithoutDeletedResourcesAsTheyAre) {
    for (std::string text : {"{\"other\": 1}", "{\"document\": {\"scenes\": []}}",
                             "{\"document\": {\"resources\": [ ]}}",
                             "{\"document\": {\"resources\": [{\"deleted\":false}, {}]}}"}) {
        SCOPED_TRACE(text);
        auto live = drop_deleted_resources(text);
        ASSERT_TRUE(live) << live.error().message;
        EXPECT_EQ(*live, text);
    }
}

// A key may be missing, but one that is present must have the right type. A repeated flag fails
// even when both values agree. Only the start of each message is compared, which leaves the rest
// of its wording open.
TEST(LiveManifestText, FailsOnDeletedFlagsThatAreNoBooleans) {
    struct Case {
        const char* text;
        const char* message_start;
    };
    const Case cases[] = {
        {R"({"document":{"resources":[{"deleted":"yes"}]}})", "invalid type: string \"yes\""},
        {R"({"document":{"resources":[{"deleted":1}]}})", "invalid type: integer `1`"},
        {R"({"document":{"resources":[{"deleted":true,"deleted":true}]}})",
         "duplicate field `deleted`"},
        {R"({"document":{"resources":[7]}})", "invalid type: integer `7`, expected a map"},
        {R"({"document":{"resources":{}}})", "invalid type: map, expected a sequence"},
        {R"({"document":[]})", "invalid type: sequence, expected a map"},
        {R"([])", "invalid type: sequence, expected a map"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.text);
        auto live = drop_deleted_resources(row.text);
        ASSERT_FALSE(live);
        EXPECT_TRUE(live.error().message.starts_with(row.message_start)) << live.error().message;
    }
}

TEST(LiveManifestText, IsTheCurrentTextOfTheProject) {
    const std::string text = R"({"document":{"docVersion":4,"scenes":[],"resources":[)"
                             R"({"id":1,"type":0,"fileName":"a.png","deleted":true}]}})";
    auto project = parse_manifest(text);
    ASSERT_TRUE(project) << project.error().message;
    auto live = live_manifest_text(*project);
    ASSERT_TRUE(live) << live.error().message;
    EXPECT_EQ(*live, R"({"document":{"docVersion":4,"scenes":[],"resources":[]}})");
    EXPECT_EQ(project->text, text) << "the project is not changed";
}

// The inner scope ends the lives of both files before the folder is listed. The one that was
// persisted remains under its final name, and the other is removed by its destructor.
TEST(NewTempFile, CreatesARandomlyNamedFileThatIsRemovedUnlessMoved) {
    TempFolder folder;
    {
        auto kept = new_temp_file(folder.path());
        ASSERT_TRUE(kept) << kept.error().message;
        auto dropped = new_temp_file(folder.path());
        ASSERT_TRUE(dropped) << dropped.error().message;
        EXPECT_NE(kept->path(), dropped->path());
        for (const fs::path& path : {kept->path(), dropped->path()}) {
            EXPECT_EQ(path.parent_path(), folder.path());
            EXPECT_TRUE(
                std::regex_match(path.filename().string(), std::regex(R"(\.tmp[A-Za-z0-9]{6})")))
                << path;
            // The mode follows the process umask: 022 leaves 0644, and 077 leaves 0600.
            EXPECT_EQ(permissions_of(path), 0644u & ~process_umask());
        }
        ASSERT_TRUE(kept->write("new"));
        ASSERT_TRUE(kept->sync());
        ASSERT_TRUE(kept->persist(folder / "final", Replace::Refuse));
    }
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"final"});
    EXPECT_EQ(read_file(folder / "final"), "new");
}

TEST(NewTempFile, MovesOntoAFinalNameReplacingOrRefusing) {
    TempFolder folder;
    write_file(folder / "final", "old");
    {
        auto refused = new_temp_file(folder.path());
        ASSERT_TRUE(refused);
        ASSERT_TRUE(refused->write("new"));
        // A refused move must leave the old file alone and name the final path in its error, since
        // the random temporary name would tell the user nothing.
        auto moved = refused->persist(folder / "final", Replace::Refuse);
        ASSERT_FALSE(moved);
        EXPECT_EQ(moved.error().kind, ErrorKind::already_exists);
        EXPECT_NE(moved.error().message.find((folder / "final").string()), std::string::npos);
    }
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"final"}) << "temporary removed";
    EXPECT_EQ(read_file(folder / "final"), "old");

    auto replacing = new_temp_file(folder.path());
    ASSERT_TRUE(replacing);
    ASSERT_TRUE(replacing->write("new"));
    ASSERT_TRUE(replacing->persist(folder / "final", Replace::Allow));
    EXPECT_EQ(read_file(folder / "final"), "new");
}

TEST(NewTempFile, TakesARelativeFolderFromTheCurrentOne) {
    TempFolder folder;
    fs::path was = fs::current_path();
    fs::current_path(folder.path());
    auto file = new_temp_file(".");
    // The old folder is restored before the first assertion, so a failure cannot leave later tests
    // in the wrong place. It also shows that the path was made absolute at creation: a stored "."
    // would now resolve to the old folder.
    fs::current_path(was);
    ASSERT_TRUE(file) << file.error().message;
    EXPECT_EQ(fs::canonical(file->path().parent_path()), fs::canonical(folder.path()));
}

TEST(NewTempFile, GivesUpWhenEveryNameIsTaken) {
    TempFolder folder;
    ScriptedFileSystem files;
    // Every operation fails as if the name were taken, the one error that calls for another random
    // name. The retries are bounded, so the call ends with an error about the folder instead of
    // looping forever.
    files.before = [](const Operation&) -> std::optional<Error> {
        return Error("File exists", ErrorKind::already_exists);
    };
    auto file = new_temp_file(folder.path(), files);
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().kind, ErrorKind::already_exists);
    EXPECT_EQ(file.error().message,
              fs::absolute(folder.path()).string() + ": too many temporary files exist");
    EXPECT_GT(files.log.size(), 1000u) << "names are drawn again";

    auto missing = new_temp_file(folder / "missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, ErrorKind::not_found);
    EXPECT_NE(missing.error().message.find((folder / "missing").string()), std::string::npos);
}

TEST(WriteNewFileSynced, CarriesTheExistingFilesPermissions) {
    TempFolder folder;
    write_file(folder / "project.kesmo", "old");
    // With a umask of 022 a new file would get 0644, so finding 0640 shows that the mode came from
    // the existing file.
    ASSERT_EQ(::chmod((folder / "project.kesmo").c_str(), 0640), 0);
    ScriptedFileSystem files;
    auto file = write_new_file_synced(folder / "project.kesmo", "new text", files);
    ASSERT_TRUE(file) << file.error().message;
    EXPECT_EQ(permissions_of(file->path()), 0640u);
    EXPECT_EQ(read_file(file->path()), "new text");
    EXPECT_EQ(read_file(folder / "project.kesmo"), "old") << "the caller moves it into place";
    // The mode is set before the text is written, so the new content is never on disk under wider
    // permissions than the old file had. No rename appears, because the returned file still has
    // its temporary name.
    EXPECT_EQ(files.kinds(),
              (std::vector<std::string>{"create_file", "set_mode", "write_at", "sync"}));
}

TEST(WriteNewFileSynced, FailsForAMissingFileBeforeWritingAnything) {
    TempFolder folder;
    ScriptedFileSystem files;
    auto file = write_new_file_synced(folder / "missing.kesmo", "new", files);
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().kind, ErrorKind::not_found);
    // The temporary file is created before the missing original is noticed, so the failure has to
    // close and remove it. No write_at appears in between, and the folder ends up empty.
    EXPECT_EQ(files.kinds(), (std::vector<std::string>{"create_file", "close", "remove_file"}));
    EXPECT_TRUE(names_in(folder.path()).empty());
}

} // namespace
} // namespace kesmo::project
