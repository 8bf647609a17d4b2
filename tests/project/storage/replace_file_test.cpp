#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <kesmo/project/storage/temp_file.hpp>

#include "files_test_support.hpp"
#include "scripted_file_system.hpp"

namespace kesmo::project {
namespace {

using namespace testing;

unsigned mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

TEST(ReplaceFile, WritesTheFileWholeWithItsModeAndLeavesNoTemporary) {
    TempFolder folder;
    const fs::path target = folder / "token.json";
    write_file(target, "old");
    fs::permissions(target, fs::perms(0644), fs::perm_options::replace);
    ASSERT_TRUE(replace_file(target, std::string("new\0text", 8), 0600));
    EXPECT_EQ(read_file(target), std::string("new\0text", 8));
    EXPECT_EQ(mode_of(target), 0600u);
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"token.json"});

    // A file that is not there yet is created.
    ASSERT_TRUE(replace_file(folder / "fresh", "x", 0600));
    EXPECT_EQ(read_file(folder / "fresh"), "x");

    // A folder that is not there: nothing is made, nothing is left behind.
    const auto missing = replace_file(folder / "none" / "f", "x", 0600);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message.rfind("Cannot create a temporary file ", 0), 0u)
        << missing.error().message;
    EXPECT_FALSE(fs::exists(folder / "none"));
}

// A crash or a failure at any step before the move leaves the old file
// whole and no temporary file beside it; once the move is done, a folder
// that cannot be synced still fails the call but keeps the new file.
TEST(ReplaceFile, AFailureAtAnyStepKeepsTheOldFile) {
    TempFolder folder;
    const fs::path target = folder / "settings.ini";
    write_file(target, "old");
    std::vector<std::string> steps;
    {
        ScriptedFileSystem files;
        std::vector<std::string> before_move;
        ASSERT_TRUE(replace_file(target, "new", 0600, files, [&] { before_move = files.kinds(); }));
        steps = files.kinds();
        // The hold comes after the sync and before the move.
        EXPECT_EQ(before_move, (std::vector<std::string>{"create_file", "write_at", "sync"}));
        EXPECT_EQ(steps, (std::vector<std::string>{"create_file", "write_at", "sync", "close",
                                                   "rename", "sync_directory"}));
    }
    for (std::size_t n = 1; n <= steps.size(); ++n) {
        write_file(target, "old");
        ScriptedFileSystem files;
        files.fail_at(n);
        const auto replaced = replace_file(target, "new", 0600, files);
        ASSERT_FALSE(replaced) << steps[n - 1];
        const std::string& message = replaced.error().message;
        const char* expected = n == 1   ? "Cannot create a temporary file "
                               : n <= 3 ? "Cannot write "
                                        : "Cannot replace ";
        EXPECT_EQ(message.rfind(expected, 0), 0u) << steps[n - 1] << ": " << message;
        const bool moved = steps[n - 1] == "sync_directory";
        EXPECT_EQ(read_file(target), moved ? "new" : "old") << steps[n - 1];
        EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"settings.ini"})
            << steps[n - 1];
    }
}

} // namespace
} // namespace kesmo::project
