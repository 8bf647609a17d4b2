/*
 * Follows a project from its manifest to the document the canvas shows. build_editor_document
 * turns the project into a resource table and writes the media files, and build_canvas_document
 * takes that result and the same project and gives one entry per scene. The tests start from one
 * fixture manifest and vary it by replacing part of its text before parsing; the files it refers
 * to are held in memory. write_canvas_resource_file is also tested directly, with one context
 * reused across modes. Results are mostly compared as compact JSON text, so member order and
 * number spelling count.
 */
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include <kesmo/export/stage/canvas_document.hpp>
#include <kesmo/export/stage/canvas_resources.hpp>
#include <kesmo/json/json_members.hpp>
#include <kesmo/project/document/manifest.hpp>

#include "image_fixtures.hpp"
#include "support.hpp"

namespace kesmo::html_export {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Reads the manifest as text, not as a parsed project, because two tests cut and replace parts of
// it by searching for exact strings. A file that cannot be opened gives an empty text, which shows
// up later in the callers.
std::string fixture_text() {
    std::ifstream file(std::string(KESMO_FIXTURES) + "/export/stage/project.kesmo");
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

constexpr std::string_view svg_text =
    "<svg xmlns='http://www.w3.org/2000/svg'><text>Hi</text></svg>";
// Also handed to the shell's printf to compute the expected digest, so it has to stay plain text
// without zero bytes.
constexpr std::string_view video_bytes = "not really a video";

// The default argument is evaluated at each call, so calls without a text read the fixture file
// again and share nothing.
project::Project fixture_project(std::string text = fixture_text()) {
    auto parsed = project::parse_manifest(std::move(text));
    EXPECT_TRUE(parsed) << parsed.error().message;
    // ASSERT macros cannot be used in a function that returns a value. A failed parse is therefore
    // recorded by the EXPECT above, and the caller goes on with an empty project.
    project::Project project = parsed ? std::move(*parsed) : project::Project{};
    auto add = [&](const std::string& name, std::string_view bytes) {
        project.renamed_files[name] = project::FileBytes(std::string(bytes));
    };
    add("pic.svg", svg_text);
    add("LOUD.SVG", svg_text);
    add("clip.mp4", video_bytes);
    add("open sans.ttf", "font bytes");
    add("upload.ttf", "font bytes");
    // The sidecar carries a click event and its own list with a stale resource, which the first
    // test expects to be gone after conversion. The video inside refers to resource 2 of the
    // project.
    add("sym.kesmosym",
        R"({"scenes": [{"id": 1, "type": 8, "tsType": 0, "tsDuration": 0, "tsEasing": 0, "tsDirection": 0, "children": [
        {"id": 2, "type": 2, "name": "v", "resourceId": 2, "events": [{"type": "click"}],
         "respProps": [{"hLayoutId": 0, "vLayoutId": 0, "values": {"path":
             {"l": 0, "t": 0, "w": 1, "h": 1, "unitX": 0, "unitY": 0, "unitW": 0, "unitH": 0}}}]}],
        "timelines": {"current_timeline": 1, "timelines": [{"id": 1, "name": "Main", "duration": 1000,
            "current_time": 0, "respAnims": [{"hLayoutId": 0, "vLayoutId": 0, "animations": []}]}]}}],
        "resources": [{"id": 99, "type": 0, "name": "stale", "fileName": "stale.png"}]})");
    return project;
}

std::string text_of(const json::Value& value) {
    return json::write_compact(value);
}

// The converted element of `id` anywhere below `elems`.
const json::Value* find_element(const json::Value& element, std::int64_t id) {
    // Searches depth first and tests an element before its children, so the first match in
    // document order wins. The pointer leads into the caller's tree and is valid only as long as
    // that tree is neither changed nor destroyed.
    if (json::integer_at(element, "id") == id)
        return &element;
    for (const json::Value& child : json::array_at_key(&element, "elems"))
        if (const json::Value* found = find_element(child, id))
            return found;
    return nullptr;
}

// GoogleTest makes a new fixture object for each test, so files written to out and changes to
// project do not carry over.
class Stage : public ::testing::Test {
protected:
    // Writes below a nested folder that does not exist at the start of a test, so the builder has
    // to create it.
    Result<EditorResources> editor(const project::ProjectState& state) {
        return build_editor_document(state, {}, out / "session/resources");
    }

    TempDir out;
    project::Project project = fixture_project();
};

TEST_F(Stage, EditorResourcesListWhatThePageShowsWithItsAddresses) {
    auto resources = editor(project);
    ASSERT_TRUE(resources) << resources.error().message;
    const json::Array& table = resources->resources;
    // Fatal, because the lines below index the table up to 6.
    ASSERT_EQ(table.size(), 7u) << text_of(json::Value(table));

    const std::string digest = "?v=" + std::string(16, '0'); // replaced below
    EXPECT_EQ(
        text_of(table[0]),
        text_of(json::Array{json::Value::integer(1), json::Value::integer(0), json::Value("pic"),
                            json::Value("resources/pic.svg"), json::Value(std::string(svg_text))}));
    // The video's address changes with its bytes: the digest's first 16 digits.
    const auto sum = testing::run_command("printf %s " + testing::quoted(std::string(video_bytes)) +
                                          " | sha256sum");
    // printf %s adds no line break, so the sum covers exactly video_bytes. sha256sum prints the
    // hex digits first, which makes its first 16 characters the expected version in the address.
    ASSERT_EQ(sum.status, 0);
    EXPECT_EQ(text_of(table[1]),
              R"([2,2,"clip",["resources/clip.mp4?v=)" + sum.output.substr(0, 16) + R"("]])");
    EXPECT_EQ(text_of(table[2]), R"([3,4,"Open Sans","Open+Sans:400,700i",1])");
    // The missing sidecar's symbol is left out; the one found is converted,
    // without the list of resources of its own that older sidecars carry.
    EXPECT_EQ(text_of(table[3].as_array()[0]), "5");
    // The size is tested before index 3 is read, so a short entry fails with its text printed
    // instead of reading past the end.
    ASSERT_TRUE(table[3].as_array().size() >= 4 && table[3].as_array()[3].is_object())
        << text_of(table[3]);
    // The upload keeps its place in the table, but it is missing from local_fonts below, which
    // lists only font 3.
    EXPECT_EQ(text_of(table[4]), R"([6,4,"upload","",1])");
    // Upper-case SVG gets no text.
    EXPECT_EQ(text_of(table[5]), R"([9,0,"loud","resources/LOUD.SVG"])");
    // A sound the project lacks keeps its address.
    EXPECT_EQ(text_of(table[6]), R"([20,1,"beat",["resources/beat.mp3"]])");

    EXPECT_EQ(text_of(json::Value(resources->local_fonts)),
              R"([{"family":"Open Sans","id":3,"url":"resources/open sans.ttf"}])");
    // Thirty characters reach just into the second entry. That fixes the video's entry and the
    // order of the two, while the long symbol data is checked piece by piece below.
    EXPECT_EQ(text_of(json::Value(resources->conversion_resources)).substr(0, 30),
              R"([{"duration":1500,"id":2},{"id)");

    const json::Value& symbol_entry = resources->conversion_resources[1];
    // Fatal, since the next line follows this pointer.
    ASSERT_NE(symbol_entry.find("symbolData"), nullptr) << text_of(symbol_entry);
    EXPECT_EQ(symbol_entry.find("symbolData")->find("resources"), nullptr);
    // Looks through the whole entry as text, so a leftover at any depth would be found.
    EXPECT_EQ(text_of(table[3]).find("stale"), std::string::npos);

    // Symbol media hold still and lose their handlers.
    const std::string symbol = text_of(table[3]);
    EXPECT_EQ(symbol.find("events"), std::string::npos) << symbol;
    EXPECT_NE(symbol.find(R"("ap":false)"), std::string::npos) << symbol;
    EXPECT_NE(symbol.find(R"("pl":true)"), std::string::npos) << symbol;

    // The page's files, under their stored names; the upload is not given.
    for (const char* name : {"pic.svg", "LOUD.SVG", "clip.mp4", "open sans.ttf"})
        EXPECT_TRUE(fs::exists(out / "session/resources" / name)) << name;
    EXPECT_FALSE(fs::exists(out / "session/resources/code.js"));
    // At least four files were written above, yet three digests are kept: a file in the folder
    // does not imply a digest.
    EXPECT_EQ(resources->digests->size(), 3u);
}

TEST_F(Stage, ResourceRefusals) {
    // resources is raw JSON that takes the place of the manifest's whole resource array; message
    // is the exact error expected.
    struct Row {
        const char* name;
        const char* resources;
        const char* message;
    };
    const Row rows[] = {
        {"type past the last kind", R"([{"id": 1, "type": 10}])",
         "Unsupported Canvas resource type 10"},
        {"no id", R"([{"type": 0, "fileName": "pic.svg"}])", "Missing integer id"},
        {"web font without family", R"([{"id": 1, "type": 4, "googlefont": {"family": 2}}])",
         "Missing Google font family"},
        {"sidecar without scenes", R"([{"id": 1, "type": 3, "fileName": "full.kesmosym"}])",
         "Invalid symbol sidecar full.kesmosym"},
        {"package without file", R"([{"id": 1, "type": 8, "name": "p"}])",
         "Missing HTML package filename"},
        {"name leaving the folder", R"([{"id": 1, "type": 9, "fileName": "../outside.txt"}])",
         "Invalid resource name"},
        {"leaving after a good one",
         R"([{"id": 1, "type": 0, "fileName": "pic.svg"}, {"id": 2, "type": 1, "fileNames": ["a/../../x.mp3"]}])",
         "Invalid resource name"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string text = fixture_text();
        const std::size_t from = text.find("\"resources\": [");
        const std::size_t to = text.find("],\n    \"scenes\"");
        // to points at the closing bracket, so the + 1 replaces the bracket too and leaves the
        // comma before the scenes. Both searches rely on the fixture's exact spacing and member
        // order, so reformatting that file breaks this test.
        text.replace(from, to + 1 - from, std::string("\"resources\": ") + row.resources);
        project::Project broken = fixture_project(text);
        // Has resources but no scenes. It is added for every row, though only the sidecar row
        // names it.
        broken.renamed_files["full.kesmosym"] = project::FileBytes(R"({"resources": [{}]})");
        // A new folder for each row, so the check for an empty folder cannot be upset by files
        // from an earlier row.
        TempDir folder;
        auto resources = build_editor_document(broken, {}, folder / "resources");
        ASSERT_FALSE(resources);
        EXPECT_EQ(resources.error().message, row.message);
        // A stored name that would leave the folder is refused before anything is written.
        if (std::string_view(row.message) == "Invalid resource name") {
            EXPECT_FALSE(fs::exists(folder / "outside.txt"));
            // Matters most for the last row, where the valid pic.svg comes before the bad name:
            // names must be checked for the whole list before the first file is written. Either no
            // folder was made or it is empty.
            EXPECT_TRUE(!fs::exists(folder / "resources") || fs::is_empty(folder / "resources"));
        }
    }
}

TEST(CanvasResourceFiles, AddressesAndWhatEachModeRecords) {
    project::Project project;
    auto add = [&](const std::string& name, std::string_view bytes) {
        project.renamed_files[name] = project::FileBytes(std::string(bytes));
    };
    testing::PngSpec spec;
    // Unequal sides, so that a mix-up of width and height would show in the size table.
    spec.width = 5;
    spec.height = 7;
    spec.pixel = [](std::uint32_t, std::uint32_t) { return testing::Sample{}; };
    const testing::Bytes png_bytes = testing::make_png(spec);
    const std::string png(png_bytes.begin(), png_bytes.end());
    add("a#b?.png", png);
    add("100%.txt", "text");
    add("clip.mp4", "one");
    TempDir out;
    ImageSizeTable sizes;
    FileDigests digests;
    project::ResourceSource source = project::FolderSource{};
    // The context points at these locals, so they must outlive it. It also sees later changes to
    // them, which the replaced video below depends on.
    CanvasFileContext context{&project, &source,   CanvasFileMode::image, 7, &sizes,
                              &digests, out.path()};

    // In an address # starts a fragment and ? starts a query, so both are escaped. The digest
    // table is keyed by the stored name, without escapes.
    EXPECT_EQ(write_canvas_resource_file(context, json::Value("a#b?.png")).value_or(""),
              "resources/a%23b%3F.png");
    ASSERT_TRUE(sizes.contains(7));
    EXPECT_EQ(sizes.at(7).width, 5u);
    EXPECT_EQ(sizes.at(7).height, 7u);
    EXPECT_TRUE(digests.contains("a#b?.png"));

    // A text in the image mode: a digest and no size.
    context.resource_id = 8;
    // A bare percent sign would be read as the start of an escape, so it becomes %25.
    EXPECT_EQ(write_canvas_resource_file(context, json::Value("100%.txt")).value_or(""),
              "resources/100%25.txt");
    EXPECT_FALSE(sizes.contains(8));
    EXPECT_TRUE(digests.contains("100%.txt"));

    // Plain: the file and its address, nothing recorded.
    digests.clear();
    context.mode = CanvasFileMode::plain;
    EXPECT_EQ(write_canvas_resource_file(context, json::Value("100%.txt")).value_or(""),
              "resources/100%25.txt");
    // The table was cleared before the mode changed; otherwise the entries from the image mode
    // would still be here.
    EXPECT_TRUE(digests.empty());
    EXPECT_TRUE(fs::exists(out / "100%.txt"));

    // Video: the address follows the bytes.
    context.mode = CanvasFileMode::video;
    const std::string first =
        write_canvas_resource_file(context, json::Value("clip.mp4")).value_or("");
    // Writing the same bytes a second time must give the same address, so the version cannot come
    // from a time or a counter.
    EXPECT_EQ(first, write_canvas_resource_file(context, json::Value("clip.mp4")).value_or(""));
    // Replaces the bytes under the same name. The context reaches the project through its pointer
    // and needs no update.
    add("clip.mp4", "two");
    const std::string second =
        write_canvas_resource_file(context, json::Value("clip.mp4")).value_or("");
    EXPECT_TRUE(first.starts_with("resources/clip.mp4?v=")) << first;
    // Sixteen digits follow the equals sign, as in the editor's resource table.
    EXPECT_EQ(first.size(), std::string("resources/clip.mp4?v=").size() + 16);
    EXPECT_NE(first, second);

    // A missing file keeps its address and writes nothing; no name is refused.
    EXPECT_EQ(write_canvas_resource_file(context, json::Value("absent.mp4")).value_or(""),
              "resources/absent.mp4");
    EXPECT_FALSE(fs::exists(out / "absent.mp4"));
    EXPECT_EQ(write_canvas_resource_file(context, json::Value()).error().message,
              "Missing resource name");
    // The first .. only undoes a, but the second climbs out of the folder. Resolved, the name is
    // ../x.
    EXPECT_EQ(write_canvas_resource_file(context, json::Value("a/../../x")).error().message,
              "Invalid resource name");
}

TEST_F(Stage, CanvasDocumentShowsOneLayoutAndOneTimelinePerScene) {
    auto resources = editor(project);
    ASSERT_TRUE(resources) << resources.error().message;
    // Needs the editor's result first: the resource table and the font list found in each entry
    // come from there.
    auto document = build_canvas_document(*resources, project);
    ASSERT_TRUE(document) << document.error().message;
    ASSERT_TRUE(document->is_array());
    ASSERT_EQ(document->as_array().size(), 2u);
    const json::Value& first = document->as_array()[0];
    const json::Value& second = document->as_array()[1];

    EXPECT_EQ(text_of(*first.find("outputCss")), R"("a{}b{}")");
    EXPECT_EQ(json::integer_at(first, "symbolResourceId"), -1);
    EXPECT_EQ(json::integer_at(first, "docAlign"), 1);
    EXPECT_TRUE(first.find("autoAddKeyframe")->is_true());
    EXPECT_FALSE(first.find("autoKeyRange")->is_true());
    EXPECT_EQ(text_of(*first.find("resources")), text_of(json::Value(resources->resources)));
    EXPECT_EQ(text_of(*first.find("localFonts")), text_of(json::Value(resources->local_fonts)));
    EXPECT_EQ(text_of(*first.find("containerW")), "800");

    const json::Value& scene = *first.find("scene");
    const std::string scene_text = text_of(scene);
    EXPECT_EQ(scene.find("st"), nullptr);
    // Searching the text covers nested elements too. The quotes around rp limit that search to a
    // whole string and not any word containing the letters.
    for (const char* key : {"events", "triggers", "\"rp\""})
        EXPECT_EQ(scene_text.find(key), std::string::npos) << key << " in " << scene_text;

    struct Row {
        std::int64_t id;
        bool selected, locked, visible;
    };
    // The ids refer to elements of the fixture. Selection, lock and visibility vary separately: 10
    // is selected, 11 and 12 are locked, 13 and 14 are hidden and 17 has none of these.
    const Row flags[] = {{10, true, false, true},   {11, false, true, true},
                         {12, false, true, true},   {13, false, false, false},
                         {14, false, false, false}, {17, false, false, true}};
    for (const Row& row : flags) {
        SCOPED_TRACE(row.id);
        const json::Value* element = find_element(scene, row.id);
        // Fatal, because the checks below follow the pointer; find_element gives null for an id
        // that is not there.
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->find("selected")->is_true(), row.selected);
        EXPECT_EQ(element->find("locked")->is_true(), row.locked);
        EXPECT_EQ(element->find("visible")->is_true(), row.visible);
        for (const char* key : {"c", "e", "tb", "tl", "rp"})
            EXPECT_EQ(element->find(key), nullptr) << key;
    }
    EXPECT_TRUE(find_element(scene, 10)->find("aspectRatioLocked")->is_true());
    // Layout (2, 0) is current: its values are merged in.
    EXPECT_EQ(text_of(*find_element(scene, 10)->find("r")), "[200,20,100,50,null]");
    const json::Value* video = find_element(scene, 15);
    EXPECT_EQ(text_of(*video->find("ap")), "false");
    EXPECT_EQ(text_of(*video->find("pl")), "true");
    const json::Value* symbol = find_element(scene, 16);
    EXPECT_EQ(text_of(*symbol->find("ap")), "false");
    // Unlike the video, a symbol gets no pl member at all.
    EXPECT_EQ(symbol->find("pl"), nullptr);

    // One timeline, its anims and the mover's anchors on the control points.
    const auto& timelines = json::array_at_key(&scene, "timelines");
    // The one timeline is read by index below, so any other count ends the test here.
    ASSERT_EQ(timelines.size(), 1u) << scene_text;
    const json::Value& timeline = timelines[0];
    EXPECT_EQ(timeline.find("ra"), nullptr);
    EXPECT_EQ(text_of(*timeline.find("motionElems")), "[17]");
    // The last two numbers of each control point hold the link: 0,0 is anchor 0 at time 0, 1,-1 is
    // anchor 1 without a time and 2,1000 is anchor 2 at 1000.
    const std::string anims = text_of(*timeline.find("anims"));
    // Each control point names its anchor and the anchor's time (-1: none).
    EXPECT_NE(
        anims.find(
            R"("cp":[[0,0,0,0,20,30,0,0],[60,80,40,80,80,80,1,-1],[100,50,90,60,110,40,2,1000]])"),
        std::string::npos)
        << anims;

    // The first scene's preview is its current, first timeline's; the
    // second's current timeline is its second: no preview.
    EXPECT_EQ(text_of(*first.find("audioPreview")),
              R"({"duration":2000,"tracks":[[18,[{"a":[1,0,1.0],"d":2000,"t":0}]]]})");
    // The member is present with a null value, not left out, so find must still return something
    // to follow.
    EXPECT_TRUE(second.find("audioPreview")->is_null());
    EXPECT_EQ(json::array_at_key(second.find("scene"), "timelines").size(), 1u);

    // No across-scene layer: the default one, selected, without a transition.
    const json::Value& across = *first.find("acrossScene");
    EXPECT_TRUE(across.find("selected")->is_true());
    EXPECT_EQ(across.find("st"), nullptr);
    // Both scenes get the same default layer.
    EXPECT_EQ(text_of(across), text_of(*second.find("acrossScene")));
}

TEST_F(Stage, LayoutsFollowTheResponsiveMode) {
    struct Row {
        const char* breakpoints;
        const char* left;
    };
    // Element 10 has a left of 10 in the base layout and 200 in layout 2. With the mode off, the
    // current id 2 is ignored and 10 stays. With it on, id 3 brings no other value and 10 stays,
    // while id 2 gives 200.
    const Row rows[] = {
        {R"("layoutBreakpoints": {"responsiveMode": false, "hCurrentId": 2, "vCurrentId": 0)",
         "10"},
        {R"("layoutBreakpoints": {"responsiveMode": true, "hCurrentId": 3, "vCurrentId": 0)", "10"},
        {R"("layoutBreakpoints": {"responsiveMode": true, "hCurrentId": 2, "vCurrentId": 0)",
         "200"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.breakpoints);
        std::string text = fixture_text();
        const std::size_t from = text.find("\"layoutBreakpoints\"");
        const std::size_t to = text.find(", \"nextId\"");
        // The replacement ends before nextId and leaves its brace open on purpose: nextId is a
        // member of the same object, and the text that remains closes it.
        text.replace(from, to - from, row.breakpoints);
        project::Project changed = fixture_project(text);
        auto resources = editor(changed);
        ASSERT_TRUE(resources) << resources.error().message;
        auto document = build_canvas_document(*resources, changed);
        ASSERT_TRUE(document) << document.error().message;
        const json::Value* box = find_element(*document->as_array()[0].find("scene"), 10);
        ASSERT_NE(box, nullptr);
        // Only the left value may differ between the rows; top, width and height stay 20, 100 and
        // 50.
        EXPECT_EQ(text_of(*box->find("r")), std::string("[") + row.left + ",20,100,50,null]");
    }
}

} // namespace
} // namespace kesmo::html_export
