// The export's temporary folder, its move into place, the listing of a
// finished output and the ad platforms' package checks.

#include <fstream>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <kesmo/export/publish/output_folder.hpp>
#include <kesmo/project/storage/exclusive_rename.hpp>

#include "../../project/storage/scripted_file_system.hpp"
#include "../support.hpp"

namespace kesmo::html_export {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using Clock = std::chrono::system_clock;

const Clock::time_point now = Clock::from_time_t(1'800'000'000);

void set_modified(const fs::path& path, Clock::time_point when) {
    const timeval times[2] = {{Clock::to_time_t(when), 0}, {Clock::to_time_t(when), 0}};
    ASSERT_EQ(::lutimes(path.c_str(), times), 0) << path;
}

void write(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

TEST(ExportTempFolder, RemovesOnlyFoldersOlderThanADay) {
    TempDir parent;
    fs::create_directory(parent / ".kesmo-export-old");
    write(parent / ".kesmo-export-old/inner.txt", "x");
    fs::create_directory(parent / ".kesmo-export-new");
    write(parent / ".kesmo-export-file", "x");
    fs::create_directory(parent / "target");
    fs::create_directory_symlink(parent / "target", parent / ".kesmo-export-link");
    fs::create_directory(parent / "kesmo-export-other");
    set_modified(parent / ".kesmo-export-old", now - std::chrono::hours(25));
    set_modified(parent / ".kesmo-export-new", now - std::chrono::hours(23));
    set_modified(parent / ".kesmo-export-file", now - std::chrono::hours(25));
    set_modified(parent / ".kesmo-export-link", now - std::chrono::hours(25));
    set_modified(parent / "kesmo-export-other", now - std::chrono::hours(25));

    auto made = create_export_temp_folder(project::system_file_system(), parent.path(), now);
    ASSERT_TRUE(made) << made.error().message;
    const std::string name = made->filename().string();
    ASSERT_EQ(name.size(), 20u);
    EXPECT_TRUE(name.starts_with(".kesmo-export-"));
    EXPECT_TRUE(fs::is_directory(*made));
    EXPECT_FALSE(fs::exists(parent / ".kesmo-export-old"));
    for (const char* kept : {".kesmo-export-new", ".kesmo-export-file", ".kesmo-export-link",
                             "kesmo-export-other", "target"})
        EXPECT_TRUE(fs::exists(fs::symlink_status(parent / kept))) << kept;
}

TEST(ExportTempFolder, FailsWithTheSystemsErrorInAnUnwritableParent) {
    TempDir parent;
    project::testing::ScriptedFileSystem files;
    files.before = [](const project::testing::Operation&) -> std::optional<Error> {
        return Error("Permission denied", ErrorKind::permission_denied);
    };
    auto made = create_export_temp_folder(files, parent.path(), now);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().message, parent.path().string() + ": Permission denied");
}

TEST(MoveExportIntoPlace, NeverReplacesWhatAppearedMeanwhile) {
    TempDir parent;
    const fs::path from = parent / ".kesmo-export-abcdef";
    write(from / "show.html", "new");
    ASSERT_TRUE(move_export_into_place(project::system_file_system(), from, parent / "out"));
    EXPECT_TRUE(fs::exists(parent / "out/show.html"));

    // Made by someone else between the destination check and the move.
    write(from / "show.html", "newer");
    fs::create_directory(parent / "empty");
    auto moved = move_export_into_place(project::system_file_system(), from, parent / "empty");
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().kind, ErrorKind::already_exists);
    EXPECT_TRUE(fs::is_empty(parent / "empty"));
    EXPECT_TRUE(fs::exists(from / "show.html"));

    // The same where the exclusive move is missing.
    auto fallback = project::rename_examining_first(from, parent / "empty");
    ASSERT_FALSE(fallback);
    EXPECT_TRUE(fs::is_empty(parent / "empty"));
    ASSERT_TRUE(project::rename_examining_first(from, parent / "fresh"));
    EXPECT_TRUE(fs::exists(parent / "fresh/show.html"));
    EXPECT_FALSE(fs::exists(from));
}

TEST(CheckOutputFolder, ListsFilesByTheirBytesWithoutFileManagerLeftovers) {
    TempDir out;
    write(out / ".DS_Store", "x");
    write(out / "._show.html", "x");
    write(out / "_a.txt", "12");
    write(out / ".b", "1");
    write(out / "Zebra.js", "123");
    write(out / "res/x.png", "1234");
    write(out / "res/sub/._x", "1");
    write(out / "rez.txt", "");
    fs::create_directories(out / "empty/inner");
    auto listing = check_output_folder(out.path());
    ASSERT_TRUE(listing) << listing.error().message;
    EXPECT_EQ(*listing,
              (std::vector<OutputFile>{
                  {".b", 1}, {"Zebra.js", 3}, {"_a.txt", 2}, {"res/x.png", 4}, {"rez.txt", 0}}));

    TempDir only;
    write(only / ".DS_Store", "x");
    EXPECT_EQ(check_output_folder(only.path())->size(), 0u);
    EXPECT_FALSE(check_output_folder(out / "missing"));
}

std::vector<OutputFile> numbered_files(std::size_t count) {
    std::vector<OutputFile> files;
    for (std::size_t i = 0; i < count; ++i)
        files.push_back({"f" + std::to_string(100 + i) + ".js", 10});
    return files;
}

TEST(CheckAdPackage, SizesCountsNamesTypesAndStorage) {
    TempDir out;
    write(out / "MAIN.JS", "window.localStorage.x = 1;");
    write(out / "a.htm", "sessionStorage");
    write(out / "page.html", "indexedDB");
    write(out / "notes.txt", "openDatabase");
    const std::vector<OutputFile> storage_files{
        {"MAIN.JS", 1}, {"a.htm", 1}, {"page.html", 1}, {"notes.txt", 1}, {"gone.js", 1}};

    const auto checks = [&](HtmlTarget target, const std::vector<OutputFile>& files,
                            std::uint64_t zip) {
        std::vector<CheckFinding> found;
        check_ad_package(target, out.path(), files, zip, found);
        return found;
    };
    EXPECT_TRUE(checks(HtmlTarget::web, numbered_files(500), 1u << 30).empty());
    EXPECT_TRUE(checks(HtmlTarget::google_ads, numbered_files(40), 600000).empty());
    EXPECT_EQ(checks(HtmlTarget::google_ads, numbered_files(41), 600001),
              (std::vector<CheckFinding>{{CheckRule::zip_size, false, 600000, 600001, {}},
                                         {CheckRule::file_count, false, 40, 41, {}}}));
    EXPECT_EQ(checks(HtmlTarget::google_ad_manager, numbered_files(51), 10),
              (std::vector<CheckFinding>{{CheckRule::file_count, true, 50, 51, {}}}));
    EXPECT_EQ(
        checks(HtmlTarget::google_ad_manager, {{"a.js", 1000001}}, 10),
        (std::vector<CheckFinding>{{CheckRule::extracted_size, false, 1000000, 1000001, {}}}));
    EXPECT_EQ(
        checks(HtmlTarget::google_ads,
               {{"img/Photo 1.png", 1}, {"data.json", 1}, {"Été.png", 1}, {"noext", 1}}, 10),
        (std::vector<CheckFinding>{
            {CheckRule::file_name,
             false,
             std::nullopt,
             std::nullopt,
             {"img/Photo 1.png", "Été.png"}},
            {CheckRule::file_type, false, std::nullopt, std::nullopt, {"data.json", "noext"}}}));
    EXPECT_EQ(checks(HtmlTarget::campaign_manager_360, storage_files, 9500001),
              (std::vector<CheckFinding>{{CheckRule::zip_size, false, 9500000, 9500001, {}},
                                         {CheckRule::storage,
                                          false,
                                          std::nullopt,
                                          std::nullopt,
                                          {"MAIN.JS", "a.htm", "page.html"}}}));
    EXPECT_EQ(checks(HtmlTarget::campaign_manager_360, {{"a%20b.png", 1}}, 1),
              (std::vector<CheckFinding>{
                  {CheckRule::file_name, false, std::nullopt, std::nullopt, {"a%20b.png"}}}));
}

} // namespace
} // namespace kesmo::html_export
