#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/files/open_project.hpp>
#include <kesmo/project/storage/containers.hpp>
#include <kesmo/project/storage/digest.hpp>

#include "../media_prober.hpp"
#include "../storage/files_test_support.hpp"
#include "../storage/zip_builder.hpp"

namespace kesmo::project {
namespace {

using namespace testing;

const fs::path fixtures = fs::path(KESMO_FIXTURES) / "project" / "open";

// A package or symbol file with the layout of a loose project folder.
void pack_loose_project(const fs::path& manifest, const fs::path& package) {
    ZipBuilder builder;
    builder.add("kesmo-studio.kesmo", read_file(manifest));
    fs::path resources = manifest.parent_path() / (manifest.stem().string() + "_res");
    for (const auto& entry : fs::directory_iterator(resources))
        builder.add("kesmo-studio_res/" + entry.path().filename().string(),
                    read_file(entry.path()));
    write_file(package, builder.build());
}

// What an opened project shows a reader: its document (without the version)
// and each resource file as read through the project.
struct OpenedView {
    json::Value document;
    std::map<std::string, std::string> files;

    friend bool operator==(const OpenedView&, const OpenedView&) = default;
};

OpenedView view_of(const Project& project, const fs::path& path) {
    OpenedView view;
    json::Value manifest = json::parse(write_manifest_text(project).value()).value();
    view.document = *manifest.find("document");
    view.document.as_object().erase("docVersion");
    ResourceSource source = open_resource_source(path).value();
    for (const char* name : {"photo.png", "beep.wav", "notes", "star.kesmosym"}) {
        auto bytes = read_project_file(project, source, name);
        EXPECT_TRUE(bytes) << name << ": " << bytes.error().message;
        if (!bytes)
            continue;
        // Sidecars compare as documents: a migrated one is spliced text.
        view.files[name] = std::string(name).ends_with(".kesmosym")
                               ? json::write_compact(json::parse(*bytes).value())
                               : *bytes;
    }
    return view;
}

TEST(OpenProjectFile, EveryContainerAndVersionOpensLikeTheCurrentLooseProject) {
    TempFolder folder;
    fs::copy(fixtures, folder.path(), fs::copy_options::recursive);
    std::vector<fs::path> paths;
    for (const char* version : {"v1", "v2", "v3", "v4"}) {
        fs::path loose = folder / version / "Show.kesmo";
        paths.push_back(loose);
        for (const char* extension : {".kesmopack", ".kesmosym"}) {
            fs::path package = folder / (std::string(version) + "-packed") / "Show";
            package += extension;
            pack_loose_project(loose, package);
            paths.push_back(package);
        }
    }
    auto before = tree_snapshot(folder.path());

    auto reference = open_project_file(folder / "v4" / "Show.kesmo", test_prober());
    ASSERT_TRUE(reference) << reference.error().message;
    OpenedView expected = view_of(*reference, folder / "v4" / "Show.kesmo");
    // The audio element got its probed length, and its playback and the
    // symbol's playback their durations.
    const json::Value& scene = expected.document.find("scenes")->as_array()[0];
    EXPECT_EQ(*scene.at_pointer("/children/1/duration"), json::Value::integer(250));
    const json::Value* animations =
        scene.at_pointer("/timelines/timelines/0/respAnims/0/animations");
    ASSERT_NE(animations, nullptr);
    EXPECT_EQ(*animations->at_pointer("/0/playback/0/action_data/duration"),
              json::Value::integer(250));
    EXPECT_EQ(*animations->at_pointer("/1/playback/0/action_data/duration"),
              json::Value::integer(2000));
    EXPECT_EQ(*scene.at_pointer("/timelines/timelines/0/duration"), json::Value::integer(2500));

    for (const fs::path& path : paths) {
        SCOPED_TRACE(fs::relative(path, folder.path()).string());
        auto project = open_project_file(path, test_prober());
        ASSERT_TRUE(project) << project.error().message;
        EXPECT_TRUE(project->undo_list.empty());
        EXPECT_TRUE(project->redo_list.empty());
        // Kept through the edits the migrations made.
        EXPECT_EQ(project->file_path, path);
        OpenedView view = view_of(*project, path);
        EXPECT_EQ(json::write_compact(view.document), json::write_compact(expected.document));
        EXPECT_EQ(view.files, expected.files);
    }
    EXPECT_EQ(tree_snapshot(folder.path()), before);
}

TEST(OpenProjectFile, KeepsTheStepsErrorsAndSkipsWhatItCannotRead) {
    TempFolder folder;
    // Version 2 or later without its resource folder still opens.
    write_file(folder / "bare.kesmo", read_file(fixtures / "v3" / "Show.kesmo"));
    auto bare = open_project_file(folder / "bare.kesmo", test_prober());
    ASSERT_TRUE(bare) << bare.error().message;
    EXPECT_TRUE(bare->file_set.empty());
    // Version 1 reads its files under their stored names, so it fails.
    write_file(folder / "old.kesmo", read_file(fixtures / "v1" / "Show.kesmo"));
    auto old = open_project_file(folder / "old.kesmo", test_prober());
    ASSERT_FALSE(old);
    EXPECT_EQ(old.error().kind, ErrorKind::not_found);
    // A version 7 document opens; only the header probe calls it incompatible.
    write_file(folder / "future.kesmo", R"({"document":{"docVersion":7,"scenes":[]}})");
    EXPECT_TRUE(open_project_file(folder / "future.kesmo", test_prober()));
    write_file(folder / "broken.kesmo", R"({"document":{"docVersion":"2","scenes":[]}})");
    EXPECT_EQ(
        open_project_file(folder / "broken.kesmo", test_prober()).error().message.substr(0, 23),
        "Invalid project version");
}

TEST(OpenProjectFile, WithoutAProberOpensAsIfNoMediaCouldBeProbed) {
    TempFolder folder;
    fs::copy(fixtures / "v4", folder / "v4", fs::copy_options::recursive);
    fs::copy(fixtures / "v4", folder / "unreadable", fs::copy_options::recursive);
    write_file(folder / "unreadable" / "Show_res" / "beep.wav", "not a sound");

    auto unprobed = open_project_file(folder / "v4" / "Show.kesmo", nullptr);
    ASSERT_TRUE(unprobed) << unprobed.error().message;
    auto failed = open_project_file(folder / "unreadable" / "Show.kesmo", test_prober());
    ASSERT_TRUE(failed) << failed.error().message;
    EXPECT_EQ(write_manifest_text(*unprobed).value(), write_manifest_text(*failed).value());
    OpenedView view = view_of(*unprobed, folder / "v4" / "Show.kesmo");
    const json::Value& scene = view.document.find("scenes")->as_array()[0];
    EXPECT_EQ(scene.at_pointer("/children/1/duration"), nullptr) << "the length stays unknown";
}

TEST(ReadResourceManifest, DigestsOriginalSvgFilesLineByLine) {
    TempFolder folder;
    // A byte-order mark at the start of a line is dropped, invalid UTF-8
    // becomes U+FFFD; the marks inside a line stay.
    write_file(folder / "art.svg", "\xEF\xBB\xBF<svg>\r\n\xEF\xBB\xBFx\xff\xEF\xBB\xBF\n\xC3");
    const std::string normalised = "<svg>\r\nx\xEF\xBF\xBD\xEF\xBB\xBF\n\xEF\xBF\xBD";
    std::string original = (folder / "art.svg").string();
    std::string text = R"({"document":{"docVersion":4,"scenes":[],"resources":[)"
                       R"({"id":1,"type":0,"fileName":"a.SVG","originalResource":")" +
                       original +
                       R"("},)"
                       R"({"id":2,"type":0,"fileName":"b.svg","originalResource":"relative.svg"},)"
                       R"({"id":3,"type":0,"fileName":"c.svg","originalResource":")" +
                       original +
                       R"(","deleted":true},)"
                       R"({"id":4,"type":0,"fileName":"d.png","originalResource":")" +
                       original +
                       R"("},)"
                       R"({"id":5,"type":0,"fileNames":["e.svg"],"originalResource":")" +
                       (folder / "missing.svg").string() +
                       R"("},)"
                       R"({"id":6,"type":0,"fileName":"f.svg","originalResource":")" +
                       folder.path().string() +
                       R"(/.svg"},)"
                       R"({"id":5,"type":0,"fileName":"g.svg","originalResource":")" +
                       original + R"("}]}})";
    auto project = read_resource_manifest(parse_manifest(text).value());
    ASSERT_TRUE(project) << project.error().message;
    std::map<std::int64_t, SvgOriginal> expected{
        {1, {original, md5_hex(normalised)}},
        {2, {"relative.svg", md5_hex("")}},
        {5, {original, md5_hex(normalised)}},
    };
    ASSERT_EQ(project->svg_originals.size(), expected.size());
    for (const auto& [id, svg] : expected) {
        SCOPED_TRACE(id);
        EXPECT_EQ(project->svg_originals.at(id).path, svg.path);
        EXPECT_EQ(project->svg_originals.at(id).digest, svg.digest);
    }
}

// Only a regular file is read: a pipe with no writer would block the open
// for good, a folder has no bytes.
TEST(ReadResourceManifest, DigestsNothingButRegularFiles) {
    TempFolder folder;
    std::string pipe = (folder / "pipe.svg").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::create_directory(folder / "folder.svg");
    std::string sub = (folder / "folder.svg").string();
    std::string text = R"({"document":{"docVersion":4,"scenes":[],"resources":[)"
                       R"({"id":1,"type":0,"fileName":"a.svg","originalResource":")" +
                       pipe + R"("},{"id":2,"type":0,"fileName":"b.svg","originalResource":")" +
                       sub + R"("}]}})";
    auto project = read_resource_manifest(parse_manifest(text).value());
    ASSERT_TRUE(project) << project.error().message;
    ASSERT_EQ(project->svg_originals.size(), 2u);
    EXPECT_EQ(project->svg_originals.at(1).digest, md5_hex(""));
    EXPECT_EQ(project->svg_originals.at(2).digest, md5_hex(""));
}

} // namespace
} // namespace kesmo::project
