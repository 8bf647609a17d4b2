#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <kesmo/project/resources/media_groups.hpp>

#include "../operation_run.hpp"
#include "resource_test_support.hpp"

namespace kesmo::project {
namespace {

namespace fs = std::filesystem;
using testing::text_of;

constexpr std::uint64_t mib = 1024 * 1024;

struct GroupFixture {
    testing::ProjectFolder folder;
    Project project;
    GroupFixture() {
        project = testing::open_in(folder, R"({"document":{"docVersion":4,"scenes":[],"resources":[
            {"id":1,"uuid":"u1","type":1,"name":"Song","fileNames":["a.mp3","a.wav"],"dataSize":7,
             "speech":{"text":"hello"}},
            {"id":2,"uuid":"u2","type":2,"name":"Clip","fileNames":["v.mp4"]},
            {"id":3,"uuid":"u3","type":0,"name":"Pic","fileName":"p.png"}]}})");
        testing::write_bytes(folder.resource("a.mp3"), "mp3");
        testing::write_bytes(folder.resource("a.wav"), "wave");
        testing::write_bytes(folder.resource("v.mp4"), "video");
    }
    testing::OperationRun change(std::int64_t id, std::optional<std::string> removed,
                                 std::optional<std::pair<std::string, std::string>> added) {
        MediaGroupChange change{std::move(removed), std::nullopt};
        if (added)
            change.added = ResourceFileInput{added->first, FileBytes(added->second)};
        return testing::run_operation(
            project, [&] { return modify_media_group(project, folder.manifest(), id, change); });
    }
    static std::string files(const testing::OperationRun& run, std::size_t at) {
        return text_of(
            *run.document_after.at_pointer("/resources/" + std::to_string(at) + "/fileNames"));
    }
};

TEST(MediaGroups, RefusalsChangeNothing) {
    GroupFixture fixture;
    using Added = std::pair<std::string, std::string>;
    const struct {
        const char* name;
        std::int64_t id;
        std::optional<std::string> removed;
        std::optional<Added> added;
        const char* message;
    } rows[] = {
        {"an image", 3, std::nullopt, Added{"x.mp3", "x"}, "Select an audio or video resource"},
        {"no such resource", 9, std::nullopt, Added{"x.mp3", "x"}, "Resource not found"},
        {"a file not in the group", 1, "b.mp3", std::nullopt, "Unknown media format"},
        {"another format to replace", 1, "a.mp3", Added{"b.wav", "x"},
         "Choose the same media format to replace"},
        {"the only file", 2, "v.mp4", std::nullopt, "Keep at least one media format"},
        {"a second MP3", 1, std::nullopt, Added{"b.mp3", "x"}, "Select a missing media format"},
        {"WEBM in audio", 1, std::nullopt, Added{"b.webm", "x"}, "Select a missing media format"},
        {"nothing", 1, std::nullopt, std::nullopt, "Select a media format"},
        {"an empty file", 1, std::nullopt, Added{"b.ogg", ""}, "The media file is empty"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        testing::expect_refusal(fixture.change(row.id, row.removed, row.added), row.message);
    }
}

TEST(MediaGroups, FilesKeepTheKindsOrder) {
    GroupFixture fixture;
    auto m4a =
        fixture.change(1, std::nullopt, std::pair<std::string, std::string>{"c.m4a", "m4a!"});
    testing::expect_changes_below(m4a, {"/resources/0/fileNames", "/resources/0/dataSize",
                                        "/resources/0/uuid", "/resources/0/speech"});
    EXPECT_EQ(GroupFixture::files(m4a, 0), R"(["a.mp3","c.m4a","a.wav"])");
    const json::Value& entry = *m4a.document_after.at_pointer("/resources/0");
    EXPECT_EQ(text_of(*entry.find("dataSize")), "11") << "3 + 4 + 4 bytes";
    EXPECT_EQ(entry.find("uuid")->as_string().size(), 38u);
    EXPECT_EQ(entry.find("uuid")->as_string().front(), '{');
    EXPECT_EQ(entry.find("speech"), nullptr);
    EXPECT_EQ(fixture.project.renamed_files.at("c.m4a"), "m4a!");

    auto ogg = fixture.change(1, std::nullopt, std::pair<std::string, std::string>{"a.OGG", "o"});
    EXPECT_EQ(GroupFixture::files(ogg, 0), R"(["a.mp3","c.m4a","a.wav","a.OGG"])");
    const std::string uuid = ogg.document_after.at_pointer("/resources/0/uuid")->as_string();
    EXPECT_NE(uuid, entry.find("uuid")->as_string()) << "every change a new uuid";

    // Formats compare in lower case; a replacement takes a free name.
    auto capitals = fixture.change(1, "a.mp3", std::pair<std::string, std::string>{"A.MP3", "new"});
    EXPECT_EQ(GroupFixture::files(capitals, 0), R"(["A_1.MP3","c.m4a","a.wav","a.OGG"])");
    auto removed = fixture.change(1, "a.OGG", std::nullopt);
    EXPECT_EQ(GroupFixture::files(removed, 0), R"(["A_1.MP3","c.m4a","a.wav"])");
    EXPECT_EQ(text_of(*removed.document_after.at_pointer("/resources/0/dataSize")), "11");

    // The only file replaced by one of its format.
    auto only = fixture.change(2, "v.mp4", std::pair<std::string, std::string>{"w.mp4", "other"});
    testing::expect_changes_below(
        only, {"/resources/1/fileNames", "/resources/1/dataSize", "/resources/1/uuid"});
    EXPECT_EQ(GroupFixture::files(only, 1), R"(["w.mp4"])");
    EXPECT_EQ(*resource_files_of(fixture.project, 2), std::vector<std::string>{"w.mp4"});
}

// Counts what the reader asks of the system.
class CountingAccess final : public LocalFileAccess {
public:
    Result<int> open(const fs::path& path) override {
        ++opens;
        return LocalFileAccess::open(path);
    }
    int opens = 0;
};

TEST(MediaFormatImport, ReadsInStepsWithProgress) {
    GroupFixture fixture;
    const fs::path chosen = fixture.folder.root() / "b.ogg";
    testing::write_bytes(chosen, std::string(3 * mib + mib / 2, 'o'));
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
    CountingAccess access;
    auto imported = import_media_format_file(
        fixture.project, fixture.folder.manifest(), {1, chosen, std::nullopt},
        [&](std::uint64_t done, std::uint64_t total) {
            reports.emplace_back(done, total);
            return true;
        },
        access);
    ASSERT_TRUE(imported) << imported.error().message;
    ASSERT_TRUE(*imported && (*imported)->changed);
    const std::uint64_t total = 3 * mib + mib / 2;
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> expected = {
        {0, total},       {mib, total},   {2 * mib, total},
        {3 * mib, total}, {total, total}, {total, total}};
    EXPECT_EQ(reports, expected);
    EXPECT_EQ(access.opens, 1);
    EXPECT_EQ((*imported)->changed->renamed_files.at("b.ogg").size(), total);

    // A stop between steps changes nothing.
    int calls = 0;
    auto stopped = import_media_format_file(
        fixture.project, fixture.folder.manifest(), {1, chosen, std::nullopt},
        [&](std::uint64_t, std::uint64_t) { return ++calls < 3; });
    ASSERT_TRUE(stopped) << stopped.error().message;
    EXPECT_FALSE(*stopped);
    EXPECT_EQ(calls, 3);
}

TEST(MediaFormatImport, AGrowingFileIsReadToItsFirstSize) {
    GroupFixture fixture;
    const fs::path chosen = fixture.folder.root() / "b.ogg";
    testing::write_bytes(chosen, std::string(mib + 10, 'o'));
    auto imported = import_media_format_file(
        fixture.project, fixture.folder.manifest(), {1, chosen, std::nullopt},
        [&](std::uint64_t done, std::uint64_t) {
            if (done == 0) {
                std::ofstream grow(chosen, std::ios::binary | std::ios::app);
                grow << std::string(3 * mib, 'x');
            }
            return true;
        });
    ASSERT_TRUE(imported && *imported) << (imported ? "stopped" : imported.error().message);
    EXPECT_EQ((*imported)->changed->renamed_files.at("b.ogg"), std::string(mib + 10, 'o'));
    EXPECT_EQ(
        text_of(*testing::document_of(*(*imported)->changed).at_pointer("/resources/0/dataSize")),
        std::to_string(3 + 4 + mib + 10));
}

TEST(MediaFormatImport, RefusesWhatIsNoRegularFileAtOnce) {
    GroupFixture fixture;
    const fs::path fifo = fixture.folder.root() / "pipe.ogg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path empty = fixture.folder.root() / "empty.ogg";
    testing::write_bytes(empty, "");
    const struct {
        fs::path path;
        const char* message;
    } rows[] = {
        {fifo, "Not a regular file"},
        {fixture.folder.resources(), "Not a regular file"},
        {"/dev/zero", "Not a regular file"},
        {empty, "The media file is empty"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path.string());
        // A FIFO must not hang the task: the answer comes within the time-out
        // or the test fails (the blocked thread is left behind).
        auto answer = std::make_shared<std::promise<std::string>>();
        std::future<std::string> answered = answer->get_future();
        const Project project = fixture.project;
        const fs::path manifest = fixture.folder.manifest();
        std::thread([answer, project, manifest, path = row.path] {
            auto result =
                import_media_format_file(project, manifest, {1, path, std::nullopt},
                                         [](std::uint64_t, std::uint64_t) { return true; });
            answer->set_value(result ? "imported" : result.error().message);
        }).detach();
        ASSERT_EQ(answered.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        EXPECT_EQ(answered.get(), row.message);
    }
}

} // namespace
} // namespace kesmo::project
