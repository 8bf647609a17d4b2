// Sprite sheets: reading the sheet for the dialog and writing its animation.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/resources/sprite_sheet.hpp>

#include "../operation_run.hpp"
#include "resource_test_support.hpp"

namespace kesmo::project {
namespace {

namespace fs = std::filesystem;
using testing::compact;
using testing::expect_changes_below;
using testing::expect_refusal;
using testing::OperationRun;
using testing::parse;
using testing::ProjectFolder;
using testing::quoted;
using testing::run_operation;
using testing::text_of;

// An image element in two layouts using the sheet FILE, a locked image, an
// image of the img kind, an across-scene image and a text; the timeline
// already animates the first image's opacity.
constexpr std::string_view manifest = R"({"document":{"docVersion":4,"width":800,"height":600,
  "layoutBreakpoints":{"responsiveMode":false,"hCurrentId":0,"vCurrentId":0,"nextId":2,"h":[[1,0]],"v":[]},
  "resources":[{"id":5,"type":0,"fileName":FILE},{"id":6,"type":0,"fileName":"gone.png","deleted":true},
               {"id":7,"type":1,"fileName":"song.mp3"}],
  "scenes":[{"id":1,"name":"Intro","nextChildId":1010,"children":[
      {"id":1001,"type":0,"name":"Sheet","resourceId":5,"respProps":[
        {"hLayoutId":0,"vLayoutId":0,"values":{"path":{"unitX":0,"unitY":0,"l":0,"t":0,"w":50,"h":50,"unitW":1}}},
        {"hLayoutId":1,"vLayoutId":0,"values":{"path":{"unitX":0,"unitY":0,"l":5,"t":5,"w":60,"h":60}}}]},
      {"id":1002,"type":0,"name":"Locked","resourceId":5,"isLocked":true},
      {"id":1003,"type":0,"name":"Tag","resourceId":5,"imageType":1},
      {"id":1004,"type":4,"name":"Words"},
      {"id":1005,"type":0,"name":"Deleted","resourceId":6},
      {"id":1006,"type":0,"name":"Sound","resourceId":7},
      {"id":1007,"type":0,"name":"Unlinked"}],
    "timelines":{"current_timeline":1,"timelines":[{"id":1,"name":"Main","duration":0,"current_time":120,
      "respAnims":[{"hLayoutId":0,"vLayoutId":0,"animations":[
        {"element_id":1001,"keyframes":[{"type":12,"keyValues":[]}],"preset_anims":[]}]}]}]}}],
  "acrossScenes":[{"id":100,"type":8,"name":"Across","nextChildId":2002,
    "children":[{"id":2001,"type":0,"name":"Over","resourceId":5}]}]},
  "locations":{}})";

// The placeholder FILE stands in the manifest without quotes, so json::quote supplies them along
// with any escaping: sheet.png goes in as a complete JSON string. The four replaced characters are
// the first match, in resource 5; resources 6 and 7 have fixed names.
std::string with_file(std::string_view file_name) {
    std::string text(manifest);
    text.replace(text.find("FILE"), 4, json::quote(file_name));
    return text;
}

// Defaults to element 1001, the unlocked image with two layouts and an existing opacity track. The
// leading 1 is the scene id; the unknown-scene row further down puts 9 in its place.
SpriteTarget target(std::int64_t element = 1001, LayerKind layer = LayerKind::Main) {
    return SpriteTarget{1, element, layer, 1};
}

// Builds the arguments for a sheet cut into equal tiles. The image size is derived from the grid,
// so it matches the real file only when the tiles fill it exactly: 4 columns and 2 rows of 100 by
// 150 declare [400,300]. A caller with a different sheet is refused for its size.
std::string grid_args(const std::string& signature, int columns, int rows, int width, int height,
                      double fps = 24) {
    std::string frames;
    // Rows are the outer loop, so frames run left to right and then down. For the 4 by 2 grid the
    // fifth tile is [0,150,100,150], and the expected key values in the grid test depend on that
    // order.
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            frames += (frames.empty() ? "" : ",") + std::string("[") +
                      std::to_string(column * width) + "," + std::to_string(row * height) + "," +
                      std::to_string(width) + "," + std::to_string(height) + "]";
    return R"({"revision":3,"timeline_id":1,"image_size":[)" + std::to_string(columns * width) +
           "," + std::to_string(rows * height) + R"(],"signature":)" + json::quote(signature) +
           R"(,"custom":false,"fps":)" + json::number_text(fps) + R"(,"frames":[)" + frames + "]}";
}

// Checks signature, size and bytes against independent command line tools instead of the project's
// own code, so sha256sum, identify, base64 and cmp must be installed where the test runs. The list
// mixes letter case in the extension to show that .JPG counts like .jpg.
TEST(SpriteSource, MatchesWhatTheShellToolsSayOfTheFile) {
    for (const char* name :
         {"sheet.png", "sheet.JPG", "sheet.jpeg", "sheet.gif", "sheet.bmp", "sheet.webp"}) {
        SCOPED_TRACE(name);
        ProjectFolder folder;
        const fs::path file = folder.resource(name);
        testing::make_image(file, 37, 23);
        Project project = testing::open_in(folder, with_file(name));
        auto source = list_sprite_source(project, target());
        ASSERT_TRUE(source) << source.error().message;

        // sha256sum prints the digest followed by the file name, so only the first 64 characters,
        // the hexadecimal digest, are kept. The 5 in front equals the id of the sheet's resource
        // in the manifest.
        const std::string digest = testing::command_output("sha256sum " + quoted(file));
        EXPECT_EQ(source->find("signature")->as_string(), "5:" + digest.substr(0, 64));
        // The format string makes identify print the pair as JSON text, here [37,23], which can be
        // compared directly with the serialised size. Unequal sides would expose a swapped width
        // and height.
        const std::string identify =
            testing::command_output("identify -format '[%w,%h]' " + quoted(file));
        EXPECT_EQ(text_of(*source->find("size")), identify);
        EXPECT_EQ(text_of(*source->find("replaces")), "true");

        // The source holds the image as base64 text. It goes through files so that the shell's
        // base64 can decode it, and the && lets cmp run only after a decode that succeeded.
        const fs::path encoded = folder.root() / "bytes.b64";
        const fs::path decoded = folder.root() / "bytes.bin";
        testing::write_bytes(encoded, source->find("bytes")->as_string());
        testing::command_output("base64 -d " + quoted(encoded) + " > " + quoted(decoded) +
                                " && cmp " + quoted(decoded) + " " + quoted(file));
    }
}

// An SVG is accepted as a source but comes back with a null size, so a caller has to handle null
// there. Both extensions are in upper case while the expected media types are in lower case.
TEST(SpriteSource, NamesTheMediaTypeAndLeavesSvgToThePage) {
    ProjectFolder folder;
    testing::write_bytes(folder.resource("frames.SVG"),
                         "<svg xmlns='http://www.w3.org/2000/svg'/>");
    Project project = testing::open_in(folder, with_file("frames.SVG"));
    auto source = list_sprite_source(project, target());
    ASSERT_TRUE(source) << source.error().message;
    EXPECT_EQ(source->find("mime")->as_string(), "image/svg+xml");
    EXPECT_TRUE(source->find("size")->is_null());

    testing::make_image(folder.resource("a.PNG"), 16, 16);
    Project png = testing::open_in(folder, with_file("a.PNG"));
    auto png_source = list_sprite_source(png, target());
    ASSERT_TRUE(png_source) << png_source.error().message;
    EXPECT_EQ(png_source->find("mime")->as_string(), "image/png");
}

// The rows cover faults in the file name, then in the file itself, then in the chosen element.
// Both listing and creating must refuse with the same exact message, so a changed wording or a
// changed order of checks shows up here.
TEST(SpriteSource, RefusesWhatItCannotCutIntoTiles) {
    ProjectFolder folder;
    testing::make_image(folder.resource("sheet.png"), 40, 40);
    testing::make_image(folder.resource("photo.jpg"), 40, 40);
    testing::write_bytes(folder.resource("text.png"), "This is no picture at all.");
    // Twenty bytes hold the PNG signature (8), the length and type of the first chunk (8) and the
    // width (4), but not the height. The file is therefore still recognised as PNG and fails one
    // step later than text.png, with a message about its header.
    testing::write_bytes(folder.resource("cut.png"),
                         testing::read_bytes(folder.resource("sheet.png")).substr(0, 20));
    // The content is JPEG and the name says PNG. Each is supported by itself, so only a comparison
    // of the two can refuse this file.
    fs::copy_file(folder.resource("photo.jpg"), folder.resource("renamed.png"));
    testing::make_image(folder.resource("scan.tiff"), 40, 40);
    // A valid image, placed outside the resource folder. It serves two rows: the symlink, whose
    // own name is harmless but which leads out, and the absolute path, which is refused as a name.
    const fs::path outside = folder.root() / "outside.png";
    testing::make_image(outside, 40, 40);
    fs::create_symlink(outside, folder.resource("link.png"));
    // Larger than a sheet may be, without a byte written.
    testing::write_bytes(folder.resource("huge.png"), "");
    // The cap is 67108864 bytes and the file has one more. Its content is zeros, which is no image
    // format, so getting the size message shows that the size is checked before the content.
    fs::resize_file(folder.resource("huge.png"), 64ull * 1024 * 1024 + 1);

    // The files for "sheet" and "../x.png" are never created, so those refusals must come from the
    // name alone. The element rows use the valid sheet.png for the opposite reason: nothing but
    // the target can then be at fault.
    const struct {
        const char* name;
        std::string file;
        SpriteTarget target;
        const char* message;
    } rows[] = {
        {"tiff", "scan.tiff", target(), "Unsupported sprite image"},
        {"no extension", "sheet", target(), "Unsupported sprite image"},
        {"parent folder", "../x.png", target(), "Invalid project resource filename"},
        {"absolute", (folder.root() / "outside.png").string(), target(),
         "Invalid project resource filename"},
        {"symlink out", "link.png", target(), "Resource outside project"},
        {"not an image", "text.png", target(), "Unrecognised image format"},
        {"cut short", "cut.png", target(), "Cannot read the PNG image header"},
        {"JPEG named PNG", "renamed.png", target(), "The image file does not match its extension"},
        {"too large", "huge.png", target(), "Resource file is too large"},
        {"locked", "sheet.png", target(1002), "Select an unlocked image"},
        {"unknown element", "sheet.png", target(4444), "Select an unlocked image"},
        {"unknown scene", "sheet.png", SpriteTarget{9, 1001, LayerKind::Main, 1},
         "Select an unlocked image"},
        {"img kind", "sheet.png", target(1003), "Select a background image"},
        {"text", "sheet.png", target(1004), "Select a background image"},
        {"deleted resource", "sheet.png", target(1005), "Missing image resource"},
        {"sound resource", "sheet.png", target(1006), "Missing image resource"},
        {"no resource", "sheet.png", target(1007), "Missing image resource"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A project is opened afresh for each row because the file name is part of the manifest
        // text.
        Project project = testing::open_in(folder, with_file(row.file));
        auto source = list_sprite_source(project, row.target);
        ASSERT_FALSE(source);
        EXPECT_EQ(source.error().message, row.message);
        // The animation is refused on the same grounds, the manifest untouched.
        expect_refusal(run_operation(project,
                                     [&] {
                                         // The signature 5:x matches no file and would by itself
                                         // give "The sprite image changed". Expecting the row's
                                         // message instead fixes the order: target and file are
                                         // checked before the signature is compared.
                                         return create_sprite_animation(
                                             project, row.target, grid_args("5:x", 1, 1, 40, 40));
                                     }),
                       row.message);
    }
}

// Contents held in file_set count as the sheet although new.png does not exist on disk. They must
// obey the same limit as a file, otherwise a sheet could be used before saving and be refused
// afterwards.
TEST(SpriteSource, HoldsAnUnsavedSheetToTheSameCap) {
    ProjectFolder folder;
    Project project = testing::open_in(folder, with_file("new.png"));
    project.file_set["new.png"].contents = std::string(64ull * 1024 * 1024 + 1, 'x');
    auto source = list_sprite_source(project, target());
    ASSERT_FALSE(source);
    EXPECT_EQ(source.error().message, "Resource file is too large");

    testing::make_image(folder.resource("disk.png"), 8, 8);
    // The bytes come from disk.png but are held under the name new.png, which has no file. A size
    // of [8,8] can therefore only have been read from the held contents.
    project.file_set["new.png"].contents = testing::read_bytes(folder.resource("disk.png"));
    auto held = list_sprite_source(project, target());
    ASSERT_TRUE(held) << held.error().message;
    EXPECT_EQ(text_of(*held->find("size")), "[8,8]");
}

// The same source is read from a zip package instead of a folder. Neither image is put in the
// project's resource folder, so a successful read proves that the package was opened.
TEST(SpriteSource, ReadsAPackageEntryAndRefusesAHugeOneByItsDeclaredSize) {
    ProjectFolder folder;
    const fs::path staging = folder.root() / "staging";
    fs::create_directories(staging / "kesmo-studio_res");
    testing::make_image(staging / "kesmo-studio_res" / "sheet.gif", 24, 12);
    testing::write_bytes(staging / "kesmo-studio_res" / "huge.png", "");
    // The added zeros compress to a tiny fraction of their length, so the compressed size says
    // nothing about the memory needed. The entry has to be refused by its uncompressed size, one
    // byte over the cap.
    fs::resize_file(staging / "kesmo-studio_res" / "huge.png", 64ull * 1024 * 1024 + 1);
    const fs::path package = folder.root() / "Show.kesmopack";
    // zip runs inside the staging folder so that entry names begin with kesmo-studio_res/ and not
    // with a temporary path. The refusal at the end of the test quotes that entry name.
    testing::command_output("cd " + quoted(staging) + " && zip -q -r " + quoted(package) +
                            " kesmo-studio_res");

    Project project = testing::open_in(folder, with_file("sheet.gif"));
    // Pointing file_path at the package after opening is what switches the lookup from the folder
    // to the package entries.
    project.file_path = package;
    auto source = list_sprite_source(project, target());
    ASSERT_TRUE(source) << source.error().message;
    EXPECT_EQ(text_of(*source->find("size")), "[24,12]");
    EXPECT_EQ(source->find("mime")->as_string(), "image/gif");

    Project huge = testing::open_in(folder, with_file("huge.png"));
    huge.file_path = package;
    auto refused = list_sprite_source(huge, target());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Package entry kesmo-studio_res/huge.png is too large");
}

// Shares one project with a 400 by 300 sheet among the tests of creating an animation. The
// signature is read in SetUp just as a dialog would get it, and has to be passed back on creation;
// a test that invents one is refused.
class SpriteAnimation : public ::testing::Test {
protected:
    void SetUp() override {
        testing::make_image(folder.resource("sheet.png"), 400, 300);
        project = testing::open_in(folder, with_file("sheet.png"));
        auto source = list_sprite_source(project, target());
        ASSERT_TRUE(source) << source.error().message;
        signature = source->find("signature")->as_string();
        // The opacity track counts as animation, however empty.
        EXPECT_EQ(text_of(*source->find("replaces")), "true");
    }

    // Runs the creation through run_operation, which lets a test compare the manifest before and
    // after and count undo steps. Calling create_sprite_animation directly gives only its result.
    OperationRun create(const std::string& args, SpriteTarget to = target()) {
        return run_operation(project, [&] { return create_sprite_animation(project, to, args); });
    }

    // Declared before the project, and members are destroyed in reverse order, so the folder
    // outlives the project opened in it.
    ProjectFolder folder;
    Project project;
    std::string signature;
};

// The box becomes a window of one tile, and the sheet behind it is shifted by the negated tile
// offset. Each tile gets a key on two position tracks, and a closing key repeats the last tile so
// that it stays visible for a full frame: 8 tiles, 9 keys.
TEST_F(SpriteAnimation, AGridStepsThroughItsTilesWithJumpingKeys) {
    const OperationRun run = create(grid_args(signature, 4, 2, 100, 150));
    // These are the places that may change. Both layouts are listed because the box and the tracks
    // are written for each of them, not just for the current one.
    expect_changes_below(run, {"/scenes/0/children/0/respProps/0/values",
                               "/scenes/0/children/0/respProps/1/values",
                               "/scenes/0/timelines/timelines/0/duration",
                               "/scenes/0/timelines/timelines/0/current_time",
                               "/scenes/0/timelines/timelines/0/respAnims"});
    const json::Value& after = run.document_after;
    for (const char* values :
         {"/scenes/0/children/0/respProps/0/values", "/scenes/0/children/0/respProps/1/values"}) {
        SCOPED_TRACE(values);
        const json::Value* box = after.at_pointer(values);
        ASSERT_NE(box, nullptr);
        // The background takes the size of the whole sheet, not of a tile. At another size the
        // pixel offsets in the keys would no longer land on tile borders.
        EXPECT_EQ(text_of(*box->find("bgImgWidth")) + " " + text_of(*box->find("bgImgHeight")) +
                      " " + text_of(*box->find("bgImgX")) + " " + text_of(*box->find("bgImgY")),
                  "400 300 0 0");
        // The three zeros are unitW, unitH and bgImgXUnit. The first layout starts with unitW 1
        // and the second has none, so the units must be written and not left as found; 100 read in
        // another unit would give a wrong box.
        EXPECT_EQ(text_of(*box->at_pointer("/path/w")) + "x" +
                      text_of(*box->at_pointer("/path/h")) + " units " +
                      text_of(*box->at_pointer("/path/unitW")) +
                      text_of(*box->at_pointer("/path/unitH")) + text_of(*box->find("bgImgXUnit")),
                  "100x150 units 000");
    }
    const json::Value* tracks =
        after.at_pointer("/scenes/0/timelines/timelines/0/respAnims/0/animations/0/keyframes");
    ASSERT_NE(tracks, nullptr);
    ASSERT_EQ(tracks->as_array().size(), 2u);
    // Each time is the frame index times 1000 / 24, rounded down: frame 2 gives 83.3, so 83, and
    // frame 8 gives 333.3, so 333. Adding up a rounded step of 41 would drift and end at 328.
    const std::vector<std::int64_t> times = {0, 41, 83, 125, 166, 208, 250, 291, 333};
    // Tile 4 starts the second row, so x returns to 0 while y moves to -150. The ninth entry
    // repeats tile 7, at -300 and -150.
    const std::vector<std::int64_t> xs = {0, -100, -200, -300, 0, -100, -200, -300, -300};
    const std::vector<std::int64_t> ys = {0, 0, 0, 0, -150, -150, -150, -150, -150};
    for (std::size_t t = 0; t < 2; ++t) {
        const json::Value& track = tracks->as_array()[t];
        EXPECT_EQ(text_of(*track.find("type")), t == 0 ? "30" : "31");
        EXPECT_EQ(text_of(*track.find("unit")), "\"px\"");
        const json::Array& keys = track.find("keyValues")->as_array();
        ASSERT_EQ(keys.size(), times.size());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const std::int64_t v = t == 0 ? xs[i] : ys[i];
            // The same number stands in value and valueMinus, and the whole key is compared as
            // text, so an additional or reordered member fails as well.
            EXPECT_EQ(text_of(keys[i]),
                      compact(R"({"time":)" + std::to_string(times[i]) +
                              R"(,"type":6,"value":{"val":)" + std::to_string(v) +
                              R"(},"valueMinus":{"val":)" + std::to_string(v) + "}}"));
        }
        // Segments lie between keys, so 9 keys have 8 of them. hasTransition is false, which keeps
        // the sheet from sliding between two tiles.
        const json::Array& segments = track.find("keyframeSegments")->as_array();
        ASSERT_EQ(segments.size(), 8u);
        EXPECT_EQ(text_of(segments.back()), R"({"easingCurve":0,"hasTransition":false})");
    }
    // The opacity track that was there is replaced; layout 1 gets its own entry.
    EXPECT_EQ(text_of(*after.at_pointer("/scenes/0/timelines/timelines/0/respAnims/1/animations/0/"
                                        "element_id")),
              "1001");
    // The duration grows from 0 to the time of the last key, and current_time goes back from 120
    // to 0.
    EXPECT_EQ(text_of(*after.at_pointer("/scenes/0/timelines/timelines/0/duration")), "333");
    EXPECT_EQ(text_of(*after.at_pointer("/scenes/0/timelines/timelines/0/current_time")), "0");

    auto again = list_sprite_source(project, target());
    ASSERT_TRUE(again);
    EXPECT_EQ(text_of(*again->find("replaces")), "true");
    // The same sprite once more changes nothing.
    expect_changes_below(create(grid_args(signature, 4, 2, 100, 150)), {});
}

// Custom tiles may differ in size, so width and height need tracks of their own: type 4 carries
// the widths and type 5 the heights, next to 30 and 31 for the position. A grid has only the last
// two.
TEST_F(SpriteAnimation, CustomFramesKeyTheBoxToo) {
    // Arguments may also come as a plain array, in the order image size, signature, custom, fps,
    // frames. At 10 fps the keys are 100 ms apart.
    const std::string args =
        R"([[400,300],)" + json::quote(signature) + R"(,true,10,[[0,0,100,150],[100,0,200,100]]])";
    const OperationRun run = create(args);
    ASSERT_TRUE(run.result) << run.result.error().message;
    const json::Value* tracks = run.document_after.at_pointer(
        "/scenes/0/timelines/timelines/0/respAnims/0/animations/0/keyframes");
    ASSERT_NE(tracks, nullptr);
    std::string summary;
    for (const json::Value& track : tracks->as_array()) {
        summary += text_of(*track.find("type")) + ":";
        for (const json::Value& key : track.find("keyValues")->as_array())
            summary +=
                " " + text_of(*key.find("time")) + "=" + text_of(*key.at_pointer("/value/val"));
        summary += "; ";
    }
    // Two frames give three keys, the third repeating the second. The offset of -100 belongs to
    // the second tile's x of 100; its size goes from 100 by 150 to 200 by 100.
    EXPECT_EQ(summary, "30: 0=0 100=-100 200=-100; 31: 0=0 100=0 200=0; "
                       "4: 0=100 100=200 200=200; 5: 0=150 100=100 200=100; ");
    // The box at rest takes the width of the first frame, not of the widest.
    EXPECT_EQ(
        text_of(*run.document_after.at_pointer("/scenes/0/children/0/respProps/0/values/path/w")),
        "100");
}

// Element 2001 has no animation yet, so nothing is replaced and its entry is appended after that
// of 1001, at index 1. Its id is written as [2001], whereas a main layer element has a bare
// number. It also has no respProps, so the background size goes directly on the element.
TEST_F(SpriteAnimation, AnAcrossLayerImageIsNamedByAnArray) {
    auto source = list_sprite_source(project, target(2001, LayerKind::Across));
    ASSERT_TRUE(source) << source.error().message;
    EXPECT_EQ(text_of(*source->find("replaces")), "false");
    const OperationRun run =
        create(grid_args(signature, 2, 1, 200, 300), target(2001, LayerKind::Across));
    ASSERT_TRUE(run.result) << run.result.error().message;
    EXPECT_EQ(text_of(*run.document_after.at_pointer(
                  "/scenes/0/timelines/timelines/0/respAnims/0/animations/1/element_id")),
              "[2001]");
    EXPECT_EQ(text_of(*run.document_after.at_pointer("/acrossScenes/0/children/0/bgImgWidth")),
              "400");
}

// Each refused row must leave the manifest text as it was. The rows with a null message mark the
// accepted side of a limit, so that a check made too strict fails too.
TEST_F(SpriteAnimation, RefusesTilesThatDoNotFitTheSheet) {
    const std::string sig = json::quote(signature);
    const auto args = [&](std::string size, std::string fps, std::string frames,
                          std::string custom = "false") {
        return R"({"image_size":)" + size + R"(,"signature":)" + sig + R"(,"custom":)" + custom +
               R"(,"fps":)" + fps + R"(,"frames":)" + frames + "}";
    };
    // At 0.5 fps these last 40000 seconds and are refused. The 10000 frames below last about 33333
    // seconds at 0.3 fps and are accepted, so the total length decides and not the low rate.
    std::string many_frames = "[";
    for (int i = 0; i < 20000; ++i)
        many_frames += std::string(i ? "," : "") + "[0,0,8,8]";
    many_frames += "]";
    std::string enough_frames = "[";
    for (int i = 0; i < 10000; ++i)
        enough_frames += std::string(i ? "," : "") + "[0,0,8,8]";
    enough_frames += "]";
    // The tile rows sit right at the limits: 7 is one below the smallest side, 393 + 8 is 401 on a
    // sheet 400 wide, and the largest 64-bit integer plus 8 would overflow if the sum were formed
    // unchecked. A second tile 9 wide is refused in a grid but accepted as custom.
    const struct {
        const char* name;
        std::string args;
        const char* message; // nullptr: accepted
    } rows[] = {
        {"other file", grid_args("5:0000", 1, 1, 400, 300), "The sprite image changed"},
        {"other size", args("[400,301]", "24", "[[0,0,400,300]]"), "The sprite image changed"},
        {"fps too low", args("[400,300]", "0.005", "[[0,0,8,8]]"),
         "Invalid sprite dimensions or timing"},
        {"fps too high", args("[400,300]", "600", "[[0,0,8,8]]"),
         "Invalid sprite dimensions or timing"},
        {"no frames", args("[400,300]", "24", "[]"), "Invalid sprite dimensions or timing"},
        {"too long", args("[400,300]", "0.5", many_frames), "Invalid sprite dimensions or timing"},
        {"long enough", args("[400,300]", "0.3", enough_frames), nullptr},
        {"narrow tile", args("[400,300]", "24", "[[0,0,7,8]]"), "Sprite tile outside image"},
        {"past the edge", args("[400,300]", "24", "[[393,0,8,8]]"), "Sprite tile outside image"},
        {"overflowing sum", args("[400,300]", "24", "[[9223372036854775807,0,8,8]]"),
         "Sprite tile outside image"},
        {"grid of mixed tiles", args("[400,300]", "24", "[[0,0,8,8],[8,0,9,8]]"),
         "Sprite tile outside image"},
        {"custom mixed tiles", args("[400,300]", "24", "[[0,0,8,8],[8,0,9,8]]", "true"), nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Taken anew for each row: an accepted row stands in the middle of the table, so a text
        // saved before the loop might not fit the rows after it.
        const std::string before = testing::manifest_text(project);
        auto outcome = create_sprite_animation(project, target(), row.args);
        if (row.message == nullptr) {
            EXPECT_TRUE(outcome) << outcome.error().message;
            continue;
        }
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().message, row.message);
        EXPECT_EQ(testing::manifest_text(project), before);
    }
}

// At 500 fps a million frames last 2000 seconds, well inside the length accepted above. Two tracks
// in two layouts with 1000001 keys each make 4000004 keys, so this limit has to be checked
// separately from the timing.
TEST_F(SpriteAnimation, RefusesMoreKeysThanAManifestThatOpensCanHold) {
    // A million frames fit the timing limits at 500 fps; in two layouts
    // their keys would pass the manifest cap, so the saved project would
    // no longer open. Refused before a key is built.
    std::string frames = "[";
    // Repeating one small valid tile keeps the tile checks satisfied; repeated frames still count
    // one by one.
    for (int i = 0; i < 1'000'000; ++i)
        frames += i ? ",[0,0,8,8]" : "[0,0,8,8]";
    frames += "]";
    const std::string args = R"({"image_size":[400,300],"signature":)" + json::quote(signature) +
                             R"(,"custom":false,"fps":500,"frames":)" + frames + "}";
    expect_refusal(create(args), "The sprite animation is too large for the project");
}

// A side of 7 is refused on the 400 wide sheet but accepted here, because a strip 7 wide could
// otherwise not be cut at all. Five tiles of 8 fill its height of 40 exactly.
TEST(SpriteSheetEdges, ANarrowSheetTakesTilesAsNarrowAsItself) {
    ProjectFolder folder;
    testing::make_image(folder.resource("strip.png"), 7, 40);
    std::string text = with_file("strip.png");
    // A timeline longer than its content keeps its length.
    text.replace(text.find(R"("duration":0)"), 12, R"("duration":5000)");
    Project project = testing::open_in(folder, text);
    auto source = list_sprite_source(project, target());
    ASSERT_TRUE(source) << source.error().message;
    const std::string signature = source->find("signature")->as_string();
    const OperationRun run = run_operation(project, [&] {
        return create_sprite_animation(project, target(), grid_args(signature, 1, 5, 7, 8));
    });
    ASSERT_TRUE(run.result) << run.result.error().message;
    // Five frames at 24 fps end at 208 ms, well before 5000, so the duration is only ever raised
    // here and not cut to the sprite.
    EXPECT_EQ(text_of(*run.document_after.at_pointer("/scenes/0/timelines/timelines/0/duration")),
              "5000");
}

// Each row has a single fault next to otherwise valid values and the real signature, so the
// message can be traced to that fault. Both fps values in the "twice" row are valid alone; the
// repetition is what is refused.
TEST_F(SpriteAnimation, ReadsItsArgumentsStrictly) {
    const std::string sig = json::quote(signature);
    const struct {
        const char* name;
        std::string args;
        const char* starts_with;
    } rows[] = {
        {"missing fps",
         R"({"image_size":[400,300],"signature":)" + sig +
             R"(,"custom":false,"frames":[[0,0,8,8]]})",
         "missing field `fps`"},
        {"twice",
         R"({"fps":24,"fps":25,"image_size":[400,300],"signature":)" + sig +
             R"(,"custom":false,"frames":[[0,0,8,8]]})",
         "duplicate field `fps`"},
        {"short size",
         R"({"image_size":[400],"signature":)" + sig +
             R"(,"custom":false,"fps":24,"frames":[[0,0,8,8]]})",
         "invalid length 1, expected an array of length 2"},
        {"short tile",
         R"({"image_size":[400,300],"signature":)" + sig +
             R"(,"custom":false,"fps":24,"frames":[[0,0,8]]})",
         "invalid length 3, expected an array of length 4"},
        {"negative",
         R"({"image_size":[400,-300],"signature":)" + sig +
             R"(,"custom":false,"fps":24,"frames":[[0,0,8,8]]})",
         "invalid value: integer `-300`"},
        {"text fps",
         R"({"image_size":[400,300],"signature":)" + sig +
             R"(,"custom":false,"fps":"24","frames":[[0,0,8,8]]})",
         "invalid type"},
        {"short list", R"([[400,300],)" + sig + "]", "invalid length 2, expected struct Tiles"},
        {"number", "24", "invalid type: expected struct Tiles"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const OperationRun run = create(row.args);
        ASSERT_FALSE(run.result);
        // Only the beginning is compared, so a message may go on with further detail without
        // breaking the test.
        EXPECT_TRUE(run.result.error().message.starts_with(row.starts_with))
            << run.result.error().message;
        // Arguments that cannot be read must leave neither a change in the text nor an empty step
        // in the undo list.
        EXPECT_EQ(run.text_after, run.text_before);
        EXPECT_EQ(run.undo_steps, 0u);
    }
}

} // namespace
} // namespace kesmo::project
