// Every file operation of a save made to fail in turn: the project on disk is
// always the old version or the new one, byte for byte, and no temporary
// file is left behind.

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include <kesmo/project/files/loose_writer.hpp>
#include <kesmo/project/files/package_writer.hpp>

#include "../storage/save_test_support.hpp"
#include "../storage/scripted_file_system.hpp"

namespace kesmo::project {
namespace {

using namespace testing;

// The regular files below a folder with their bytes, outside temporary
// folders.
Files project_files(const fs::path& folder) {
    Files files;
    for (auto it = fs::recursive_directory_iterator(folder);
         it != fs::recursive_directory_iterator(); ++it) {
        if (is_temporary_entry(it->path())) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file())
            files[fs::relative(it->path(), folder).string()] = read_file(it->path());
    }
    return files;
}

struct Scenario {
    const char* name;
    // Prepares the target folder as the old version is.
    std::function<void(const fs::path& target)> prepare;
    // Saves into the target folder.
    std::function<Result<void>(const Project&, const fs::path& source, const fs::path& target,
                               FileSystem&)>
        save;
};

// Runs a scenario once without faults to learn the new version, then once
// per file operation with that operation failing.
void fail_each_operation(const Scenario& scenario) {
    SCOPED_TRACE(scenario.name);
    const std::string text = manifest_with("[" + image(1, "a.png") + "," + image(2, "b.png") + "," +
                                           image(3, "c.png", ",\"deleted\":true") + "]");
    const Files sources{{"a.png", sample_bytes(2'500'000, 3)}, {"b.png", "new b"}, {"c.png", "C"}};
    Project project = parsed(text);

    auto run = [&](std::optional<std::size_t> fault, Files& after, ScriptedFileSystem& files) {
        TempFolder folder;
        fs::path source = write_loose_project_files(folder / "source", "Show", text, sources);
        fs::path target = folder / "target";
        fs::create_directories(target);
        scenario.prepare(target);
        if (fault)
            files.fail_at(*fault);
        Result<void> saved = scenario.save(project, source, target, files);
        after = project_files(target);
        std::vector<std::string> left = temporaries_below(target);
        if (files.failed && files.failed->is_removal()) {
            // Only what could not be removed stays: that path and the
            // folders that hold it.
            for (const std::string& name : left) {
                fs::path path = target / name;
                fs::path failed = files.failed->path;
                EXPECT_TRUE(failed == path || failed.string().starts_with(path.string() + "/"))
                    << "left behind: " << name << " after failing to remove " << failed;
            }
        } else {
            EXPECT_TRUE(left.empty()) << "left behind: " << left.front();
        }
        return saved;
    };

    Files old_version;
    {
        TempFolder folder;
        scenario.prepare(folder.path());
        old_version = project_files(folder.path());
    }
    Files new_version;
    ScriptedFileSystem clean;
    Result<void> clean_save = run(std::nullopt, new_version, clean);
    ASSERT_TRUE(clean_save) << clean_save.error().message;
    ASSERT_NE(new_version, old_version);
    const std::size_t operations = clean.log.size();
    ASSERT_GT(operations, 5u);
    // Once a recovery journal's commit mark is synced, only clean-up is
    // left, whose failures are settled at the next lock.
    std::size_t committed_at = operations + 1;
    for (std::size_t n = 1; n <= operations; ++n)
        if (clean.log[n - 1].kind == "sync" && clean.log[n - 1].path.filename() == "record")
            committed_at = n;

    for (std::size_t n = 1; n <= operations; ++n) {
        SCOPED_TRACE("failing operation " + std::to_string(n) + ", " + clean.log[n - 1].kind + " " +
                     clean.log[n - 1].path.string());
        ScriptedFileSystem files;
        Files after;
        Result<void> saved = run(n, after, files);
        ASSERT_TRUE(files.failed) << "the same save asks for the same operations";
        if (saved)
            EXPECT_EQ(after, new_version) << "a save that succeeds leaves the new version";
        else if (files.failed->kind == "sync_directory")
            // The last rename is made but not known to be durable: the save
            // fails with either version in place.
            EXPECT_TRUE(after == old_version || after == new_version) << saved.error().message;
        else
            EXPECT_EQ(after, old_version)
                << "a save that fails leaves the old version: " << saved.error().message;
        // Only the removal of something no longer needed, or the clean-up
        // after the commit, may fail unnoticed.
        if (saved) {
            EXPECT_TRUE(files.failed->is_removal() || n > committed_at) << files.failed->kind;
        }
    }
}

TEST(SaveCrashSafety, APackageReplacingAnOldOne) {
    fail_each_operation(
        {"package over a package",
         [](const fs::path& target) { write_file(target / "Show.kesmopack", "old package"); },
         [](const Project& project, const fs::path& source, const fs::path& target,
            FileSystem& files) {
             PackageProgress progress = [](std::uint64_t, std::uint64_t) { return true; };
             return save_package(project, source, target / "Show.kesmopack", Replace::Allow,
                                 progress, files);
         }});
}

TEST(SaveCrashSafety, ALooseProjectInANewPlace) {
    fail_each_operation(
        {"loose, direct", [](const fs::path& target) { write_file(target / "other.txt", "other"); },
         [](const Project& project, const fs::path& source, const fs::path& target,
            FileSystem& files) {
             return write_loose_project(project, source, target / "Show.kesmo", {}, files);
         }});
}

TEST(SaveCrashSafety, ALooseProjectOverAnExistingResourceFolder) {
    fail_each_operation({"loose, staged and published",
                         [](const fs::path& target) {
                             write_file(target / "Show_res/b.png", "old b");
                             write_file(target / "Show_res/mine.txt", "kept");
                         },
                         [](const Project& project, const fs::path& source, const fs::path& target,
                            FileSystem& files) {
                             return write_loose_project(project, source, target / "Show.kesmo", {},
                                                        files);
                         }});
}

} // namespace
} // namespace kesmo::project
