// The export's resource folder from a small project, read from its loose
// resource folder and from a package.

#include <filesystem>

#include <gtest/gtest.h>

#include <kesmo/export/resources/resource_folder.hpp>
#include <kesmo/json/json_members.hpp>
#include <kesmo/project/storage/containers.hpp>

#include "../project/storage/scripted_file_system.hpp"
#include "image_fixtures.hpp"
#include "support.hpp"
#include "zip_files.hpp"

namespace kesmo::html_export {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The fixture keeps file contents as strings, because zip entries take them so; the bytes go over
// one by one, zeros included.
std::string text_of(const testing::Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A photograph-like JPEG, which a lossy WebP beats.
std::string noisy_jpeg() {
    // Each channel gets its own noise. The 48 by 48 size comes back at the end of the first test,
    // as the size recorded for resource 7.
    return text_of(testing::make_jpeg(
        48, 48, testing::JpegColour::rgb, 95, [](std::uint32_t x, std::uint32_t y) {
            return testing::Sample{testing::noise(x, y, 0), testing::noise(x, y, 1),
                                   testing::noise(x, y, 2), 0};
        }));
}

// The first channel is the column number and the others are zero. The fixture stores these same
// bytes under four names, so only the published names tell the PNGs apart.
std::string small_png() {
    testing::PngSpec spec;
    spec.pixel = [](std::uint32_t x, std::uint32_t) {
        return testing::Sample{std::uint16_t(x), 0, 0, 0};
    };
    return text_of(testing::make_png(spec));
}

// Entries 9 to 12 name files that the fixture does not store, so a copy that tried to read one of
// them would fail. The ids run from 1 to 14 and then jump to 20, which matters wherever a test
// looks an entry up by position.
const char* const document_text = R"({
  "scenes": [{"id": 1, "children": [
    {"id": 10, "type": 3, "useresource": true, "resourceId": 20, "HTMLSelected": "pages/b.html"},
    {"id": 11, "type": 0, "imageType": 2, "resourceId": 8},
    {"id": 12, "type": 0, "imageType": 2, "resourceId": 14}]}],
  "resources": [
    {"id": 1, "type": 1, "name": "Theme.MP3", "fileNames": ["t.mp3"]},
    {"id": 2, "type": 2, "name": "intro", "fileNames": ["a.mp4", "b.webm"]},
    {"id": 3, "type": 0, "name": "logo", "fileName": "l1.png"},
    {"id": 4, "type": 0, "name": "logo", "fileName": "l2.png"},
    {"id": 5, "type": 0, "name": "a/b:c", "fileName": "abc.png"},
    {"id": 6, "type": 0, "name": "photo.PNG", "fileName": "ph.png"},
    {"id": 7, "type": 0, "name": "hero", "fileName": "hero.jpg"},
    {"id": 8, "type": 0, "name": "drawing", "fileName": "d.svg"},
    {"id": 9, "type": 4, "name": "font", "fileName": "f.ttf"},
    {"id": 10, "type": 3, "name": "symbol", "fileName": "s.kesmosym", "symbolData": {"scenes": []}},
    {"id": 11, "type": 5, "name": "remote", "fileName": "https://example.com/x.js", "resourceType": 1},
    {"id": 12, "type": 9, "name": "gone", "fileName": "gone.txt", "deleted": true},
    {"id": 13, "type": 8, "name": "unused.zip", "fileName": "unused.zip"},
    {"id": 14, "type": 0, "name": "shout", "fileName": "s.SVG"},
    {"id": 20, "type": 8, "name": "Site.zip", "fileName": "site.zip"}]})";

// Writes one list of files twice, as a loose folder and as a package, so both runs of each test
// start from equal contents and can share their expected results.
struct Fixture {
    TempDir root;
    fs::path loose;   // the resource folder of Show.kesmo
    fs::path package; // show.kesmopack

    Fixture() {
        loose = root / "Show_res";
        fs::create_directory(loose);
        // One page lies in a subfolder, so unpacking has to create Site/pages and not just Site.
        const testing::ZipEntries site{{"index.html", "<p>i</p>"}, {"pages/b.html", "<p>b</p>"}};
        const std::vector<std::pair<std::string, std::string>> files{
            {"t.mp3", "ID3 sound"},
            {"a.mp4", "mp4 video"},
            {"b.webm", "webm video"},
            {"l1.png", small_png()},
            {"l2.png", small_png()},
            {"abc.png", small_png()},
            {"ph.png", small_png()},
            {"hero.jpg", noisy_jpeg()},
            {"d.svg", "<svg>d</svg>"},
            {"s.SVG", "<svg>s</svg>"},
            {"unused.zip", testing::zip_bytes({{"u.html", "u"}})},
            {"site.zip", testing::zip_bytes(site)}};
        testing::ZipEntries entries;
        // Inside the package the same files sit under kesmo-studio_res/, whatever the loose folder
        // is called; the message expected for a missing package entry repeats that prefix.
        for (const auto& [name, bytes] : files) {
            testing::write_file(loose / name, testing::Bytes(bytes.begin(), bytes.end()));
            entries.emplace_back("kesmo-studio_res/" + name, bytes);
        }
        package = root / "show.kesmopack";
        testing::write_zip(package, entries);
    }
};

// The parameter chooses where resources are read from: false for the loose folder, true for the
// package.
class ResourceFolder : public ::testing::TestWithParam<bool> {
protected:
    project::ResourceSource source() {
        if (!GetParam())
            return project::FolderSource{fixture.loose};
        auto opened = project::open_resource_source(fixture.package);
        EXPECT_TRUE(opened) << opened.error().message;
        return std::move(*opened);
    }

    // Copies the fixture's resources into out/resources.
    Result<ImageSizeTable> copy(json::Value& document, const fs::path& out, KeepNames keep,
                                project::FileSystem& files = project::system_file_system()) {
        // Made directly and not through the file system passed in, so these folders are not among
        // the operations that the failure test counts. It also creates an output folder that does
        // not exist yet.
        fs::create_directories(out / "resources");
        project::ResourceSource opened = source();
        ProjectResourceReader reader(state, opened);
        // Set on each copy, because report paths are relative to this folder and a test may have
        // just replaced the context with an empty one.
        context.export_folder = out;
        ResourceCopy copy{out / "resources", keep, &usage, &context, &reader, &files};
        return copy_export_resources(document, copy);
    }

    Fixture fixture;
    project::ProjectState state;
    // WebP versions, but not of the PNGs, which a text names.
    ExportUsage usage{std::nullopt, {3, 4, 5, 6}, true, 80};
    // A member, so that a test can read the WebP report after copy() returns. Tests that repeat
    // the run of the whole document assign a fresh one first.
    PublishContext context;
};

std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(entry.path(), folder).generic_string());
    // Directory iteration has no fixed order. Sorting is by byte value, so capitals come first:
    // Theme.MP3 stands before a_b_c.png.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_P(ResourceFolder, PublishesEveryFileUnderItsNameAndRewritesTheEntries) {
    TempDir out;
    // The copy rewrites this document in place, so the checks below read the new names from it.
    json::Value document = *json::parse(document_text);
    auto sizes = copy(document, out.path(), KeepNames::No);
    ASSERT_TRUE(sizes) << sizes.error().message;

    // The second logo gets _1, and the slash and colon of a/b:c become underscores. Both intro
    // files share a stem and keep their own extensions. Site.zip, whose page an element shows,
    // becomes a folder, while unused.zip, which no element shows, is copied whole.
    EXPECT_EQ(listing(out / "resources"),
              (std::vector<std::string>{
                  "Site", "Site/index.html", "Site/pages", "Site/pages/b.html", "Theme.MP3",
                  "a_b_c.png", "drawing.svg", "hero.jpg", "hero.webp", "intro.mp4", "intro.webm",
                  "logo.png", "logo_1.png", "photo.PNG.png", "shout.SVG", "unused.zip"}));
    const json::Value& resources = *document.find("resources");
    // Takes the position in the list, not the id: 6 is the entry with id 7, and 14 is the one with
    // id 20. Strings come back with their JSON quotes, so the bare word absent cannot be mistaken
    // for a value.
    auto member = [&](std::size_t index, std::string_view key) {
        const json::Value* value = resources.as_array()[index].find(key);
        return value != nullptr ? json::write_compact(*value) : std::string("absent");
    };
    EXPECT_EQ(member(0, "fileNames"), R"(["Theme.MP3"])");
    EXPECT_EQ(member(1, "fileNames"), R"(["intro.mp4","intro.webm"])");
    EXPECT_EQ(member(2, "fileName"), R"("logo.png")");
    EXPECT_EQ(member(3, "fileName"), R"("logo_1.png")");
    EXPECT_EQ(member(4, "fileName"), R"("a_b_c.png")");
    EXPECT_EQ(member(5, "fileName"), R"("photo.PNG.png")");
    EXPECT_EQ(member(6, "webpFileName"), R"("hero.webp")");
    EXPECT_EQ(member(7, "inlineSvg"), R"("<svg>d</svg>")");
    EXPECT_EQ(member(13, "inlineSvg"), "absent"); // .SVG is not ".svg"
    // The font and the deleted entry keep their old file names, and neither appears in the listing
    // above.
    EXPECT_EQ(member(8, "fileName"), R"("f.ttf")");
    EXPECT_EQ(member(11, "fileName"), R"("gone.txt")");
    EXPECT_EQ(member(12, "packageEntries"), "absent");
    // The first page keeps the archive's id 20 and the second gets 21, an id that no entry of the
    // document had. The element that selected pages/b.html must then point to 21.
    EXPECT_EQ(
        member(14, "packageEntries"),
        R"([[20,7,"index.html","Site/index.html"],[21,7,"pages/b.html","Site/pages/b.html"]])");
    // The widget shows the page's own resource now.
    EXPECT_EQ(json::integer_at(*document.at_pointer("/scenes/0/children/0"), "resourceId"), 21);
    // No waiting room is left, and the WebP is in the report.
    ASSERT_EQ(context.webp.size(), 1u);
    EXPECT_EQ(context.webp[0].path, "resources/hero.webp");
    EXPECT_EQ(sizes->size(), 5u); // the PNGs and the JPEG; SVGs have no header size
    EXPECT_EQ(sizes->at(7), (ImageSize{48, 48}));

    // A second run writes the same bytes.
    TempDir again;
    // Parsed anew, since the first document already carries the published names.
    json::Value second = *json::parse(document_text);
    context = PublishContext{};
    ASSERT_TRUE(copy(second, again.path(), KeepNames::No));
    // With -r, diff compares the names and the contents of both trees, and status 0 means that it
    // found no difference.
    const auto diff = testing::run_command("diff -r " + testing::quoted(out / "resources") + " " +
                                           testing::quoted(again / "resources"));
    EXPECT_EQ(diff.status, 0) << diff.output;
    EXPECT_EQ(document, second);
}

TEST_P(ResourceFolder, KeptNamesAndRefusedEntries) {
    {
        TempDir out;
        json::Value document = *json::parse(
            R"({"resources": [{"id": 1, "type": 2, "name": "Film", "fileNames": ["a.mp4"]}]})");
        ASSERT_TRUE(copy(document, out.path(), KeepNames::Yes));
        // The published name is the stored a.mp4, not Film.mp4, which the entry's name would have
        // given.
        EXPECT_EQ(listing(out / "resources"), (std::vector<std::string>{"a.mp4"}));
        json::Value bad = *json::parse(
            R"({"resources": [{"id": 1, "type": 9, "name": "x", "fileName": "a:b.bin"}]})");
        // The fixture has no a:b.bin, so this message also shows that the name is refused before
        // the file is looked for.
        auto refused = copy(bad, out.path() / "again", KeepNames::Yes);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, "Invalid resource name");
    }
    // A null message means that only the failure is checked, not its text.
    struct Row {
        const char* name;
        const char* resources;
        const char* message;
    };
    // The files named in the other rows are not in the fixture either, so their messages show that
    // an entry is checked before its file is read. For the last row only the package gives a fixed
    // text.
    const Row rows[] = {
        {"no extension", R"([{"id": 1, "type": 9, "name": "n", "fileName": "noext"}])",
         "Missing resource extension"},
        {"type 12", R"([{"id": 1, "type": 12, "name": "n", "fileName": "x.bin"}])",
         "Unsupported resource type 12"},
        {"no name", R"([{"id": 1, "type": 9, "fileName": "x.bin"}])", "Missing resource name"},
        {"no file", R"([{"id": 1, "type": 9, "name": "x"}])", "Missing resource filename"},
        {"files of another kind", R"([{"id": 1, "type": 1, "name": "x", "fileNames": "a"}])",
         "Expected an array"},
        {"id as text", R"([{"id": "1", "type": 9, "name": "x", "fileName": "a.b"}])",
         "Missing integer id"},
        {"a file the project lacks",
         R"([{"id": 1, "type": 9, "name": "x", "fileName": "none.bin"}])",
         GetParam() ? "Missing package entry kesmo-studio_res/none.bin" : nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir out;
        json::Value document = *json::parse(std::string(R"({"resources": )") + row.resources + "}");
        auto copied = copy(document, out.path(), KeepNames::No);
        ASSERT_FALSE(copied);
        if (row.message != nullptr) {
            EXPECT_EQ(copied.error().message, row.message);
        }
    }
}

TEST_P(ResourceFolder, AFailingFileOperationFailsTheCopyWithIt) {
    // Count the operations of a good run, then fail each in turn.
    std::size_t operations = 0;
    {
        TempDir out;
        json::Value document = *json::parse(document_text);
        project::testing::ScriptedFileSystem files;
        ASSERT_TRUE(copy(document, out.path(), KeepNames::No, files));
        operations = files.log.size();
    }
    // Without a lower bound, a log that stayed empty would let the loop below pass without testing
    // anything.
    ASSERT_GT(operations, 30u);
    // This relies on each run doing the same operations in the same number. If a run did fewer,
    // the last n would never be reached and the copy would succeed, which the assertion below
    // reports.
    for (std::size_t n = 1; n <= operations; ++n) {
        SCOPED_TRACE(n);
        TempDir out;
        json::Value document = *json::parse(document_text);
        project::testing::ScriptedFileSystem files;
        files.fail_at(n);
        context = PublishContext{};
        auto copied = copy(document, out.path(), KeepNames::No, files);
        ASSERT_FALSE(copied);
        // The text of the injected error must reach the caller, so a copy that swallowed it or put
        // another message in its place fails here.
        EXPECT_NE(copied.error().message.find("Input/output error"), std::string::npos)
            << copied.error().message;
    }
}

// Each test runs twice, and the suffix Loose or Package in its name tells which source failed.
INSTANTIATE_TEST_SUITE_P(Sources, ResourceFolder, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Package" : "Loose"; });

} // namespace
} // namespace kesmo::html_export
