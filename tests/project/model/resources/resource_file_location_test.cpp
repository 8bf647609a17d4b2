/*
 * Turns a resource id and an optional file name into the file behind it, and reads the path and
 * size that identify a stored file's current state. The first half works on the project's table
 * and its files waiting in memory, the second on the manifest or package path alone. Refusals are
 * compared by message or error kind.
 */
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <kesmo/project/model/resources/resource_file_location.hpp>

#include "../../resources/resource_test_support.hpp"

namespace kesmo::project {
namespace {

TEST(ResourceFileLocation, FilePathsAndStamps) {
    testing::ProjectFolder folder;
    Project project =
        testing::open_in(folder, R"({"document":{"docVersion":4,"scenes":[],"resources":[
        {"id":1,"type":1,"fileNames":["a.mp3","a.ogg"]},
        {"id":2,"type":0,"fileName":"gone.png","deleted":true},
        {"id":3,"type":6,"resourceType":3,"fileName":"https://cdn/a.css"}]}})");
    // Bytes held here make `a.ogg` count as unsaved, while its sibling `a.mp3` has no entry and
    // doesn't.
    project.renamed_files["a.ogg"] = FileBytes(std::string("held"));
    // Without a name the first of `fileNames` is taken.
    auto main = resource_file_path(project, folder.manifest(), 1);
    ASSERT_TRUE(main) << main.error().message;
    EXPECT_EQ(main->file_name, "a.mp3");
    EXPECT_FALSE(main->unsaved);
    EXPECT_TRUE(resource_file_path(project, folder.manifest(), 1, "a.ogg")->unsaved);
    struct Row {
        std::int64_t id;
        std::optional<std::string_view> name;
        const char* message;
    };
    // A deleted entry is reported as if it weren't in the table, and a name is accepted only if
    // the resource itself lists it.
    const Row rows[] = {
        {2, std::nullopt, "Resource not found"},
        {3, std::nullopt, "The resource has an external URL"},
        {1, "b.wav", "Unknown resource file"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(resource_file_path(project, folder.manifest(), row.id, row.name).error().message,
                  row.message);

    testing::write_bytes(folder.resource("a.mp3"), "12345");
    std::filesystem::last_write_time(folder.resource("a.mp3"),
                                     std::filesystem::file_time_type(std::chrono::seconds(3)));
    auto stamp = resource_file_stamp(folder.manifest(), "a.mp3");
    ASSERT_TRUE(stamp) << stamp.error().message;
    EXPECT_EQ(stamp->path, folder.resource("a.mp3").string());
    EXPECT_EQ(stamp->size, 5u);
    EXPECT_EQ(resource_file_stamp(folder.manifest(), "none.mp3").error().kind,
              ErrorKind::not_found);
    EXPECT_EQ(resource_file_stamp(folder.manifest(), "a/b").error().message,
              "Invalid project resource filename");

    // A package stamps its entries with its own size and time.
    const auto package = folder.root() / "Show.KESMOPACK";
    // These 13 bytes are no archive and hold no `a.mp3`, yet the stamp succeeds: it is made from
    // the package file's own size, with the entry name appended to the path. The extension is
    // recognised in upper case too.
    testing::write_bytes(package, "package bytes");
    auto packaged = resource_file_stamp(package, "a.mp3");
    ASSERT_TRUE(packaged) << packaged.error().message;
    EXPECT_EQ(packaged->path, (package / "a.mp3").string());
    EXPECT_EQ(packaged->size, 13u);
}

} // namespace
} // namespace kesmo::project
