/*
 * Feeds resource tables written as JSON text to describe_resources and compares the records it
 * returns, first from the table alone and then with facts read from real files. The table tests go
 * through the free describe helper, which passes a default project and an empty path. The file
 * tests go through DescribedFolder, which opens a project in a folder, so pictures, media, symbols
 * and packages have to be written there before the call. Facts pass through the process-wide
 * FileFactsCache, and its computed() counter shows whether a file was decoded again or remembered.
 * Some tests run identify, ffmpeg, ffprobe and zip as commands.
 */
#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include <kesmo/project/files/package_writer.hpp>
#include <kesmo/project/model/resources/describe.hpp>
#include <kesmo/project/model/resources/file_facts.hpp>

#include "../../media_prober.hpp"
#include "../../resources/resource_test_support.hpp"
#include "../../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::parse;
using testing::text_of;

// The table is spliced in as raw JSON, so a caller can pass a malformed entry as easily as a good
// one. With a default project and an empty path, the expected records carry values from the table
// and defaults such as a duration of 0.
Result<json::Value> describe(std::string_view resources, const ResourceQuery& query = {}) {
    const json::Value document = parse(R"({"resources":)" + std::string(resources) + "}");
    return describe_resources(Project{}, {}, document, query);
}

// The entries are listed out of id order on purpose, and the expected text fixes both the order of
// the records and the keys each kind has. Entry 4 is deleted and yields no record.
TEST(DescribeResources, DescribesTheTableByKind) {
    auto described = describe(R"([
        {"id":3,"type":1,"name":"Song","fileNames":["song.mp3","song.ogg"],"dataSize":99,
         "mediaW":1,"mediaH":2},
        {"id":1,"type":0,"name":"Logo","fileName":"logo.svg","dataSize":-4},
        {"id":2,"type":5,"name":"Lib","fileName":"https://cdn/x.js","resourceType":1},
        {"id":4,"type":6,"name":"Old","fileName":"old.css","deleted":true},
        {"id":5,"type":6,"name":"Style","fileName":"a.css","includeHeader":true},
        {"id":6,"type":6,"name":"Style2","fileName":"b.css"},
        {"id":7,"type":3,"name":"Sym","fileName":"s.kesmosym"},
        {"id":8,"type":4,"name":"Font","fileName":"f.woff","googlefont":{"family":"Lato"}},
        {"id":9,"type":8,"name":"Pack","fileName":"p.zip"},
        {"type":9,"name":"Loose","fileName":"notes.txt"}])",
                              {.current_symbol = 7});
    // The result is dereferenced next, so a failure has to end the test here, with the error's
    // message as the explanation.
    ASSERT_TRUE(described) << described.error().message;
    // The entry without an id comes first with a null resource_id. The dataSize of -4 and the
    // absent ones become 0, while 99 is kept. The first of the two fileNames is the one shown. The
    // css orders are 0 and 1, because the deleted old.css takes no number. Lib has a web address,
    // so it gets url in place of file_name, and current_symbol 7 makes Sym the current one.
    EXPECT_EQ(text_of(*described), compact(R"([
        {"data_size":0,"file_name":"notes.txt","name":"Loose","resource_id":null,"type":"misc"},
        {"data_size":0,"file_name":"logo.svg","name":"Logo","resource_id":1,"type":"image"},
        {"data_size":0,"included":false,"name":"Lib","order":0,"resource_id":2,
         "type":"javascript","url":"https://cdn/x.js"},
        {"data_size":99,"duration_ms":0,"file_name":"song.mp3","height":2,"name":"Song",
         "resource_id":3,"type":"audio","width":1},
        {"data_size":0,"file_name":"a.css","included":true,"name":"Style","order":0,
         "resource_id":5,"type":"css"},
        {"data_size":0,"file_name":"b.css","included":false,"name":"Style2","order":1,
         "resource_id":6,"type":"css"},
        {"data_size":0,"file_name":"s.kesmosym","is_current":true,"name":"Sym","resource_id":7,
         "type":"symbol"},
        {"data_size":0,"family":"Lato","file_name":"f.woff","name":"Font","resource_id":8,
         "type":"font"},
        {"data_size":0,"entry_points":[],"file_name":"p.zip","name":"Pack","resource_id":9,
         "type":"html_package"}])"));
}

// A kind filter does not map one to one to the type number: a picture whose name ends in .svg, in
// either case, answers to both "image" and "html_widget".
TEST(DescribeResources, FiltersByKindAndId) {
    constexpr std::string_view table = R"([
        {"id":1,"type":0,"fileName":"logo.SVG"},{"id":2,"type":0,"fileName":"photo.png"},
        {"id":3,"type":7,"fileName":"page.html"},{"id":4,"type":8,"fileName":"p.zip"},
        {"id":5,"type":0,"fileName":"gone.svg","deleted":true}])";
    // Joins the ids of the records into text such as "1 3 4 ", so one comparison covers both which
    // entries pass and their order. EXPECT is used because ASSERT cannot appear in a function that
    // returns a value.
    auto ids = [&](const ResourceQuery& query) {
        auto described = describe(table, query);
        EXPECT_TRUE(described);
        std::string list;
        for (const json::Value& record : described->as_array())
            list += text_of(*record.find("resource_id")) + " ";
        return list;
    };
    // Entry 1 passes as an SVG picture, 3 by type 7 and 4 by type 8; the PNG of entry 2 does not.
    EXPECT_EQ(ids({.kind = "html_widget"}), "1 3 4 ");
    EXPECT_EQ(ids({.kind = "image"}), "1 2 ");
    EXPECT_EQ(ids({.only_id = 2}), "2 ");
    // Asking for a deleted entry by its id gives an empty list, not an error.
    EXPECT_EQ(ids({.only_id = 5}), "");
}

// A bad table or a bad type fails the whole call instead of dropping one entry. The last two
// checks mark the limits of that rule.
TEST(DescribeResources, Failures) {
    // The table is present but is an object, not an array, and this is reported in the same way as
    // a missing one.
    const json::Value no_table = parse(R"({"resources":{}})");
    auto missing = describe_resources(Project{}, {}, no_table, {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "Missing resource table");
    // The four rows are a number above the known types, a number written as text, a negative
    // number and no type at all.
    for (std::string_view table : {R"([{"id":1,"type":12}])", R"([{"id":1,"type":"0"}])",
                                   R"([{"id":1,"type":-1}])", R"([{"id":1}])"}) {
        // Even a kind filter that would skip the entry does not pass over it.
        auto invalid = describe(table, {.kind = "image"});
        ASSERT_FALSE(invalid) << table;
        EXPECT_EQ(invalid.error().message, "Invalid resource type");
    }
    // Deleted entries are passed over before their type is judged, so the unknown type 12 does no
    // harm here.
    EXPECT_TRUE(describe(R"([{"id":1,"type":12,"deleted":true}])"));
    // An id filter also skips the entry before its type is judged, unlike the kind filter above.
    EXPECT_TRUE(describe(R"([{"id":1,"type":12}])", {.only_id = 2}));
}

TEST(DescribeResources, OrdersByIdAndCountsLiveEntriesOfAKind) {
    // Letters name the records by table position. Without a numeric id are c and d, then come b
    // and f with id 1, e with 2 and a with 3, which gives "cdbfea". The sort has to be stable to
    // keep c before d and b before f.
    json::Array records = parse(R"([{"resource_id":3,"n":"a"},{"resource_id":1,"n":"b"},{"n":"c"},
        {"resource_id":"0","n":"d"},{"resource_id":2,"n":"e"},{"resource_id":1,"n":"f"}])")
                              .as_array();
    sort_by_resource_id(records);
    std::string order;
    for (const json::Value& record : records)
        order += record.find("n")->as_string();
    EXPECT_EQ(order, "cdbfea") << "none first (a text is none), ties in table order";

    // Order numbers run separately for css and javascript. The records are css 1, javascript 3 and
    // css 4, so the orders read 0, 0, 1: the deleted css entry 2 leaves no gap, and the javascript
    // entry starts its own count.
    auto described = describe(R"([{"id":1,"type":6,"fileName":"a.css"},
        {"id":2,"type":6,"fileName":"b.css","deleted":true},{"id":3,"type":5,"fileName":"c.js"},
        {"id":4,"type":6,"fileName":"d.css"}])");
    ASSERT_TRUE(described);
    std::string orders;
    for (const json::Value& record : described->as_array())
        orders += text_of(*record.find("order")) + " ";
    EXPECT_EQ(orders, "0 0 1 ");
}

// ---------------------------------------------------------------------------
// Facts of files

namespace fs = std::filesystem;

// A loose project whose table lists `resources`, described whole.
struct DescribedFolder {
    // Declared before project, so it is destroyed after it.
    testing::ProjectFolder folder;
    // Opens the project anew on each call, which discards changes a test made to the previous one,
    // while the files already written to the folder stay. Write the files a table names before
    // calling this.
    Result<json::Value> describe(std::string_view resources, ResourceQuery query = {}) {
        project = testing::open_in(folder, std::string(R"({"document":{"docVersion":4,"scenes":[],
            "resources":)") + std::string(resources) +
                                               "}}");
        // The same table text goes into the project and into the document passed alongside it, so
        // the two cannot disagree.
        const json::Value document = parse(R"({"resources":)" + std::string(resources) + "}");
        return describe_resources(project, folder.manifest(), document, query);
    }
    // The one record of a described table.
    json::Value only(std::string_view resources, ResourceQuery query = {}) {
        // Any count other than one is reported with the whole table or the error as explanation.
        // The function returns a value and so cannot use ASSERT; it falls back to an empty value
        // when there is no record to hand out.
        auto described = describe(resources, query);
        EXPECT_TRUE(described && described->as_array().size() == 1)
            << (described ? text_of(*described) : described.error().message);
        return described && !described->as_array().empty() ? described->as_array().front()
                                                           : json::Value();
    }
    // Replaced by each describe call; a test may also set it directly to hold unsaved file
    // contents.
    Project project;
};

// Gives "none" when either side is absent, so half a size counts as no size. The numbers keep
// their JSON spelling, which lets a test tell 3.0 from 3.
std::string size_of(const json::Value& record) {
    const json::Value* width = record.find("width");
    const json::Value* height = record.find("height");
    if (!width || !height)
        return "none";
    return text_of(*width) + "x" + text_of(*height);
}

// The expected size comes from the identify command instead of a constant, so two independent
// readers have to agree on each format. Sides of 37 and 23 differ, so a swap of width and height
// would show.
TEST(ResourceFacts, ImageSizesAreThoseIdentifyReads) {
    DescribedFolder described;
    for (const char* name : {"a.png", "b.jpg", "c.gif", "d.bmp", "e.webp"}) {
        SCOPED_TRACE(name);
        const fs::path file = described.folder.resource(name);
        testing::make_image(file, 37, 23);
        const std::string identified =
            testing::command_output("identify -format '%wx%h' " + testing::quoted(file));
        const json::Value record =
            described.only(std::string(R"([{"id":1,"type":0,"fileName":")") + name + R"("}])");
        EXPECT_EQ(size_of(record), identified);
    }
}

// SVG sizes are numbers, written as the program writes every double.
TEST(ResourceFacts, SvgSizesFromAttributesAndViewBox) {
    struct Row {
        const char* svg;
        const char* size;
    };
    // One given side is completed from the viewBox ratio: width 200 with a box of 100 by 50 gives
    // 200 * 50 / 100 = 100 high, and height 25px gives 25 * 100 / 50 = 50 wide. A percentage
    // counts as no side, which leaves the box itself. Tag and attribute names match in either
    // case, a ">" inside quotes does not end the tag, an svg inside a comment is skipped, and a
    // negative box side gives no size.
    const Row rows[] = {
        {R"(<svg width="200" viewBox="0 0 100 50"/>)", "200.0x100.0"},
        {R"(<svg width="50%" viewBox="0 0 100 50"/>)", "100.0x50.0"},
        {R"(<svg height="25px" viewBox="0,0,100,50"/>)", "50.0x25.0"},
        {R"(<svg width="3" height="4.5" viewBox="0 0 100 50"/>)", "3.0x4.5"},
        {R"(<?xml version="1.0"?><!-- a --><svg viewbox="0 0 8 6"/>)", "8.0x6.0"},
        {R"(<svg data-a=">" width="3" height="3"><g>)", "3.0x3.0"},
        {R"(<!-- <svg width="1" height="1"> --><SVG width="4" height="2"/>)", "4.0x2.0"},
        {R"(<svg width="auto" viewBox="0 0 -1 50"/>)", "none"},
        {R"(<svg/>)", "none"},
        {R"(<html/>)", "none"},
    };
    DescribedFolder described;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.svg);
        // The rows share one path, so they need distinct stamps: 1 second for the first row, 2 for
        // the second and so on. With an equal stamp a row could be answered with the size of the
        // row before it.
        testing::write_bytes(described.folder.resource("a.svg"), row.svg);
        // Each text is a new file, so the cache sees a new stamp.
        fs::last_write_time(described.folder.resource("a.svg"),
                            fs::file_time_type(std::chrono::seconds(&row - rows + 1)));
        EXPECT_EQ(size_of(described.only(R"([{"id":1,"type":0,"fileName":"a.svg"}])")), row.size);
    }
}

// Covers the two sources of media facts: the probe, which wins when details are asked for, and the
// sizes stored in the table otherwise.
TEST(ResourceFacts, MediaFactsOfProbedFiles) {
    DescribedFolder described;
    // The upright clip goes to the folder's root, as it is just the source for the rotated copy
    // that the table names.
    const fs::path encoded = described.folder.root() / "plain.mp4";
    testing::command_output(
        "ffmpeg -loglevel error -f lavfi -i testsrc=duration=2:size=320x240:rate=25 "
        "-c:v libx264 -pix_fmt yuv420p " +
        testing::quoted(encoded));
    // Copies the streams without encoding them again and adds a rotation of 90 degrees, so the
    // stored frame stays 320 by 240 while the shown picture is 240 by 320.
    testing::command_output("ffmpeg -loglevel error -i " + testing::quoted(encoded) +
                            " -c copy -metadata:s:v:0 rotate=90 " +
                            testing::quoted(described.folder.resource("clip.mp4")));
    const fs::path mp3 = described.folder.resource("beep.mp3");
    testing::command_output("ffmpeg -loglevel error -f lavfi -i sine=frequency=440:duration=1.3 "
                            "-c:a libmp3lame " +
                            testing::quoted(mp3));
    // MP3 sound is stored in whole frames, so the length need not be exactly the 1.3 seconds asked
    // for. The expected value is therefore measured from the finished file.
    const double probed = std::stod(testing::command_output(
        "ffprobe -v error -show_entries format=duration -of csv=p=0 " + testing::quoted(mp3)));

    // Both fields are set: media_details asks for the probe and prober supplies it.
    const ResourceQuery probing{.media_details = true, .prober = testing::test_prober()};
    const json::Value video = described.only(
        R"([{"id":1,"type":2,"fileNames":["clip.mp4"],"mediaW":1,"mediaH":1}])", probing);
    // Two seconds become 2000 ms. The size has its sides swapped for the rotation, and the stored
    // 1 by 1 is overridden.
    EXPECT_EQ(text_of(*video.find("duration_ms")), "2000");
    EXPECT_EQ(size_of(video), "240x320");
    const json::Value audio =
        described.only(R"([{"id":2,"type":1,"fileNames":["beep.mp3"]}])", probing);
    // Seconds are rounded to the nearest millisecond, not cut off: 1.3326 seconds would be 1333.
    EXPECT_EQ(audio.find("duration_ms")->as_integer(), std::llround(probed * 1000));
    // Sound has no picture, so the record lacks a width and a height.
    EXPECT_EQ(size_of(audio), "none");

    // Without probing: 0, and the stored size only.
    const json::Value stored =
        described.only(R"([{"id":1,"type":2,"fileNames":["clip.mp4"],"mediaW":1,"mediaH":2}])");
    EXPECT_EQ(text_of(*stored.find("duration_ms")), "0");
    EXPECT_EQ(size_of(stored), "1x2");
}

// Follows the counter through the test: +1 for the first decode, +2 after the new stamp, +4 after
// two looks at unsaved bytes and +5 for a file that is no picture.
TEST(ResourceFacts, FactsAreCachedByTheFilesStamp) {
    DescribedFolder described;
    testing::make_image(described.folder.resource("a.png"), 5, 4);
    FileFactsCache& cache = FileFactsCache::shared();
    constexpr std::string_view table = R"([{"id":1,"type":0,"fileName":"a.png"}])";
    // The cache is shared with the other tests in the process, so its count is compared with this
    // starting value and never with a fixed number.
    const std::uint64_t before = cache.computed();
    EXPECT_EQ(size_of(described.only(table)), "5x4");
    EXPECT_EQ(size_of(described.only(table)), "5x4");
    EXPECT_EQ(cache.computed(), before + 1) << "described twice, decoded once";

    // A new modification time is a new file.
    testing::make_image(described.folder.resource("a.png"), 6, 4);
    // The time is set by hand because two writes in quick succession can get the same time from
    // the file system.
    fs::last_write_time(described.folder.resource("a.png"),
                        fs::file_time_type(std::chrono::seconds(7)));
    EXPECT_EQ(size_of(described.only(table)), "6x4");
    EXPECT_EQ(cache.computed(), before + 2);

    // Unsaved bytes are decoded every time and never stored.
    testing::make_image(described.folder.root() / "held.png", 9, 8);
    // Opens a project whose own table is empty, then holds bytes for a.png in renamed_files. They
    // take the place of the 6 by 4 picture on disk under the same name, so 9 by 8 proves which one
    // was read.
    auto with_held = [&] {
        described.project = testing::open_in(described.folder, R"({"document":{"docVersion":4,
            "scenes":[],"resources":[]}})");
        described.project.renamed_files["a.png"] =
            FileBytes(testing::read_bytes(described.folder.root() / "held.png"));
        return describe_resources(described.project, described.folder.manifest(),
                                  parse(std::string(R"({"resources":)") + std::string(table) + "}"),
                                  {});
    };
    EXPECT_EQ(size_of(with_held()->as_array().front()), "9x8");
    EXPECT_EQ(size_of(with_held()->as_array().front()), "9x8");
    // Two calls raise the count by two, from +2 to +4.
    EXPECT_EQ(cache.computed(), before + 4);
    // The only helper opens the project again without the held bytes, so the disk file is seen
    // once more, and its entry was not overwritten by them.
    EXPECT_EQ(size_of(described.only(table)), "6x4") << "the file on disk is still cached";
    EXPECT_EQ(cache.computed(), before + 4);

    // An image whose bytes give no size is remembered as such.
    testing::write_bytes(described.folder.resource("b.png"), "no image");
    EXPECT_EQ(size_of(described.only(R"([{"id":1,"type":0,"fileName":"b.png"}])")), "none");
    EXPECT_EQ(size_of(described.only(R"([{"id":1,"type":0,"fileName":"b.png"}])")), "none");
    // Two descriptions add one to the count, so the failed decode is remembered and not tried
    // again.
    EXPECT_EQ(cache.computed(), before + 5);
    // A missing file has no stamp and no fact.
    EXPECT_EQ(size_of(described.only(R"([{"id":1,"type":0,"fileName":"gone.png"}])")), "none");
}

// Damaged files must not fail the description: their records are still returned, with fewer facts
// or an empty list.
TEST(ResourceFacts, SymbolsAndPackages) {
    DescribedFolder described;
    // The width is given and the height is not, and there are two scenes, the second of them
    // empty. The record shows 300, null and a scene_count of 2.
    testing::write_bytes(described.folder.resource("s.kesmosym"),
                         R"({"width":300,"scenes":[{"children":[{"resourceId":4}]},{}]})");
    testing::write_bytes(described.folder.resource("bad.kesmosym"), "{");
    const fs::path site = described.folder.root() / "site";
    fs::create_directories(site / "__MACOSX");
    // Of these three pages just index.html is expected among the entry points; the one under
    // __MACOSX and b.htm are left out.
    for (const char* page : {"index.html", "__MACOSX/._index.html", "b.htm"})
        testing::write_bytes(site / page, "<p>");
    // Changing into the folder first makes the entry names relative to it, so the page is stored
    // as index.html without leading folders. The target path must be absolute for the same reason.
    testing::command_output("cd " + testing::quoted(site) + " && zip -q -r " +
                            testing::quoted(described.folder.resource("site.zip")) + " .");
    // The space ends the hex escape; without it the d and a of "damaged" would be read as further
    // hex digits.
    testing::write_bytes(described.folder.resource("broken.zip"), "PK\x03\x04 damaged");

    auto described_table = described.describe(R"([
        {"id":1,"type":3,"fileName":"s.kesmosym"},
        {"id":2,"type":3,"fileName":"bad.kesmosym"},
        {"id":3,"type":8,"fileName":"site.zip"},
        {"id":4,"type":8,"fileName":"broken.zip"}])");
    ASSERT_TRUE(described_table) << described_table.error().message;
    // The unreadable symbol lacks the keys width, height and scene_count altogether, whereas the
    // readable one has its unknown height as null. The damaged package has an empty entry_points
    // list.
    EXPECT_EQ(text_of(*described_table), compact(R"([
        {"data_size":0,"file_name":"s.kesmosym","height":null,"is_current":false,"name":null,
         "resource_id":1,"scene_count":2,"type":"symbol","width":300},
        {"data_size":0,"file_name":"bad.kesmosym","is_current":false,"name":null,"resource_id":2,
         "type":"symbol"},
        {"data_size":0,"entry_points":["index.html"],"file_name":"site.zip","name":null,
         "resource_id":3,"type":"html_package"},
        {"data_size":0,"entry_points":[],"file_name":"broken.zip","name":null,"resource_id":4,
         "type":"html_package"}])"));
}

// A packaged project's facts come from its entries, stamped by the package.
TEST(ResourceFacts, PackagedProjectsReadTheirEntries) {
    DescribedFolder described;
    testing::make_image(described.folder.resource("a.png"), 12, 10);
    testing::write_bytes(described.folder.manifest(), R"({"document":{"docVersion":4,"scenes":[],
        "resources":[{"id":1,"type":0,"fileName":"a.png"}]}})");
    Project loose =
        testing::open_in(described.folder, testing::read_bytes(described.folder.manifest()));
    const fs::path package = described.folder.root() / "Show.kesmopack";
    // The package must be saved before the resources folder is removed below, since the picture is
    // still in that folder.
    ASSERT_TRUE(save_package(loose, described.folder.manifest(), package, Replace::Refuse));
    // With the loose files gone, the size can come from the package alone.
    fs::remove_all(described.folder.resources());

    const std::uint64_t before = FileFactsCache::shared().computed();
    const json::Value document = parse(R"({"resources":[{"id":1,"type":0,"fileName":"a.png"}]})");
    // The second pass must be answered from the cache, so two passes add one to the count. The
    // path given is the package, not the manifest.
    for (int pass = 0; pass < 2; ++pass) {
        auto records = describe_resources(loose, package, document, {});
        ASSERT_TRUE(records) << records.error().message;
        EXPECT_EQ(size_of(records->as_array().front()), "12x10");
    }
    EXPECT_EQ(FileFactsCache::shared().computed(), before + 1);
}

} // namespace
} // namespace kesmo::project
