/*
 * Converts elements of one small in-memory project into symbol resources and checks the manifest,
 * the stored symbol document and the refusals that result. project_of builds the project from
 * base_document, after an optional change to its JSON, and convert runs the operation and takes
 * snapshots on both sides of it. The tests then read single places of those snapshots as text
 * through at, names and Conversion::symbol. Several run as tables of rows, where each row starts
 * from a fresh project so that no conversion sees the result of another. One test goes through the
 * disk, and the last asks only for the dialog's defaults and converts nothing.
 */
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/files/loose_writer.hpp>
#include <kesmo/project/files/open_project.hpp>
#include <kesmo/project/organisation/symbol_conversion.hpp>
#include <kesmo/project/storage/containers.hpp>

#include "../operation_run.hpp"
#include "../storage/files_test_support.hpp"

namespace kesmo::project {
namespace {

namespace fs = std::filesystem;
using testing::compact;
using testing::OperationRun;
using testing::parse;
using testing::text_of;

// Writes the element as JSON text for splicing into a larger literal. Its one layout entry is the
// base layout 0/0 with all units 0, which the fitting tests treat as pixels. more lands between
// the respProps list and the closing brace, so it must begin with a comma; name is put in without
// escaping.
std::string rect(int id, const std::string& name, int l, int t, int w, int h,
                 const std::string& more = "") {
    return R"({"id":)" + std::to_string(id) + R"(,"type":5,"name":")" + name +
           R"(","respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"path":{"l":)" +
           std::to_string(l) + R"(,"t":)" + std::to_string(t) + R"(,"w":)" + std::to_string(w) +
           R"(,"h":)" + std::to_string(h) +
           R"(,"unitX":0,"unitY":0,"unitW":0,"unitH":0,"coordinateType":0}}}])" + more + "}";
}

// Scene 1 holds A, B, C, D and a hidden group G around E; B's actions name
// C (which stays) and D (which moves with it), C's names B. The across
// layer holds X, animated in both scenes.
json::Value base_document() {
    // No scene here has id 7, so the scene_id 1 found in the symbol's copy of B later must have
    // been written by the conversion.
    const std::string b_events =
        R"(,"isLocked":false,"events":[{"action":61,"event":0,"action_data":{"element_id":1003}},
            {"action":61,"event":0,"action_data":{"element_id":1004}}],
          "speechSource":{"element_id":1004,"scene_id":7})";
    const std::string c_events =
        R"(,"events":[{"action":61,"event":0,"action_data":{"element_id":1002}}])";
    // E is locked, and a locked element is refused, so a test that wants to convert E must first
    // set isLocked to false. The hidden state of G matters as well: converting E switches G to
    // visible.
    const std::string group =
        R"({"id":1010,"type":6,"name":"G","isVisible":false,"respProps":[{"hLayoutId":0,"vLayoutId":0,
          "values":{"path":{"l":100,"t":100,"w":400,"h":300,"unitX":0,"unitY":0,"unitW":0,"unitH":0,"coordinateType":0}}}],
          "children":[)" +
        rect(1011, "E", 10, 10, 50, 50, R"(,"isLocked":true)") + "]}";
    // Scene 1 states a nextChildId of 1000 although ids up to 1011 are in use, so the conversion
    // has to look past the counter: the new element gets 1012. The across layer's counter of 1000
    // is above its only id 1, and there the counter decides. An element_id in a list, such as [1],
    // names an element of the across layer, a plain number one of the scene. The first timeline's
    // records are A, B, D and X in that order; later tests address them by index.
    return parse(
        R"({"document":{"docVersion":4,"width":800,"height":600,
      "layoutBreakpoints":{"responsiveMode":false,"hCurrentId":0,"vCurrentId":0,"nextId":1},
      "resources":[{"id":3,"type":0,"name":"logo","fileName":"logo.png"}],
      "events":[{"action":61,"event":0,"action_data":{"element_id":[1]}}],
      "scenes":[{"id":1,"name":"S","type":8,"nextChildId":1000,
        "respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{}}],
        "children":[)" +
        rect(1001, "A", 0, 0, 10, 10) + "," + rect(1002, "B", 10, 20, 100, 50, b_events) + "," +
        rect(1003, "C", 300, 300, 10, 10, c_events) + "," +
        rect(1004, "D", 200, 40, 50, 50, R"(,"speechSource":{"element_id":1003})") + "," + group +
        R"(],
        "timelines":{"current_timeline":1,"timelines":[
          {"id":1,"name":"Main","duration":2000,"respAnims":[{"hLayoutId":0,"vLayoutId":0,"animations":[
            {"element_id":1001,"inherit":[],"keyframes":[]},
            {"element_id":1002,"inherit":[],"keyframes":[{"type":0,"unit":"px","keyValues":[
              {"time":0,"value":{"val":10}},{"time":1000,"value":{"val":60}}]}]},
            {"element_id":1004,"inherit":[],"keyframes":[]},
            {"element_id":[1],"inherit":[],"keyframes":[{"type":0,"unit":"px","keyValues":[
              {"time":0,"value":{"val":0}},{"time":500,"value":{"val":5}}]}]}]}]},
          {"id":2,"name":"Other","duration":0,"respAnims":[{"hLayoutId":0,"vLayoutId":0,"animations":[
            {"element_id":1001,"inherit":[],"keyframes":[]}]}]}]}},
       {"id":2,"name":"T","type":8,"nextChildId":1000,
        "respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{}}],"children":[],
        "timelines":{"current_timeline":1,"timelines":[{"id":1,"name":"Main","duration":500,"respAnims":[
          {"hLayoutId":0,"vLayoutId":0,"animations":[{"element_id":[1],"inherit":[],"keyframes":[]}]}]}]}}],
      "acrossScenes":[{"id":0,"type":8,"name":"Across","nextChildId":1000,"children":[)" +
        rect(1, "X", 0, 0, 20, 20) + "]}]}}");
}

using Change = std::function<void(json::Value& document)>;

// The project of the base document after a change.
Project project_of(const Change& change = {}) {
    json::Value manifest = base_document();
    // The change receives the inner document object, so its pointers begin at "/scenes" or
    // "/resources" without a "/document" prefix. It runs before the text is parsed, so the project
    // takes in the altered JSON as if it had been stored that way.
    if (change)
        change(*manifest.find("document"));
    auto project = parse_manifest(json::write_compact(manifest));
    EXPECT_TRUE(project) << project.error().message;
    // After a failed parse there is no project to move from, so an empty one is returned and the
    // test goes on with the failure recorded.
    return project ? std::move(*project) : Project{};
}

// Replaces a value that is already there. ASSERT_NE needs a void function and returns from set
// alone when the pointer finds nothing; the calling test goes on with the failure recorded. To add
// a new member or list entry the tests use as_object().set or push_back instead.
void set(json::Value& document, std::string_view pointer, std::string_view value) {
    json::Value* at = document.at_pointer(pointer);
    ASSERT_NE(at, nullptr) << pointer;
    *at = parse(value);
}

// What one call of convert leaves for the checks: the run with its manifest text, document, result
// and undo count, plus the project's files on both sides. The symbol's text lives in the files and
// the manifest only refers to it, so the two are looked at separately.
struct Conversion {
    OperationRun run;
    std::map<std::string, FileSetEntry> files_before;
    std::map<std::string, FileSetEntry> files_after;

    // The symbol document stored with the project.
    json::Value symbol(const std::string& file = "Sym.kesmosym") const {
        // The default file name fits the tests that call their symbol "Sym". A missing file
        // records a failure and gives an empty value, so the end iterator is not dereferenced.
        const auto found = files_after.find(file);
        EXPECT_NE(found, files_after.end()) << file;
        return found == files_after.end() ? json::Value() : parse(found->second.contents);
    }
};

// Runs the conversion as its caller does, committing a change under one
// undo step.
Conversion convert(Project& project, std::string_view arguments) {
    Conversion conversion;
    OperationRun& run = conversion.run;
    // The state before must be read ahead of the commit below, which changes project in place. The
    // undo count is taken as a difference, so steps the project already has do not count.
    run.text_before = testing::manifest_text(project);
    run.document_before = testing::document_of(project);
    conversion.files_before = project.file_set;
    const std::size_t steps = project.undo_list.size();
    auto outcome = convert_to_symbol_resource(project, project.file_path, parse(arguments));
    // An error goes into run.result and skips the commit. The snapshots after it are taken in both
    // cases, so a refusal can be checked for leaving the project as it was.
    if (!outcome) {
        run.result = fail(outcome.error());
    } else {
        run.result = outcome->result;
        commit_undoable(project, *outcome, undo_record({}, "Convert to Symbol"));
    }
    run.text_after = testing::manifest_text(project);
    run.document_after = testing::document_of(project);
    run.undo_steps = project.undo_list.size() - steps;
    conversion.files_after = project.file_set;
    return conversion;
}

// Needs a node with a children list and keeps its order, so one comparison covers both which
// elements are there and where they stand.
std::vector<std::string> names(const json::Value* node) {
    std::vector<std::string> out;
    for (const json::Value& child : node->find("children")->as_array())
        out.push_back(child.find("name")->as_string());
    return out;
}

// A pointer that finds nothing gives a text starting with "<missing", so the comparison fails with
// the pointer in its message instead of reading through null. The results are plain text, so tests
// join several with + and compare them at once: 4, false and [] become "4false[]".
std::string at(const json::Value& value, std::string_view pointer) {
    const json::Value* found = value.at_pointer(pointer);
    return found ? text_of(*found) : "<missing " + std::string(pointer) + ">";
}

// Unit 1 makes a number a share of the parent, as the row with a width of 0.25 on the 800 stage
// shows, so w and h of 1 with l and t of 0 cover the parent entirely. Both the unfitted symbol
// element and the symbol's own scene carry this path.
std::string full_path() {
    return compact(
        R"({"coordinateType":0,"h":1,"l":0,"t":0,"unitH":1,"unitW":1,"unitX":1,"unitY":1,"w":1})");
}

// What converting top-level elements of scene 1 changes in the manifest.
const std::vector<std::string> top_level_members{"/scenes/0/children", "/scenes/0/nextChildId",
                                                 "/scenes/0/timelines", "/resources"};

// The ids are given as D, B, against document order. The symbol nevertheless takes the place of B,
// the first of them in the scene, and the copies come out as B, D. Without fit_content the symbol
// keeps the 800x600 stage and its element fills the scene, so the copies' paths need no change.
TEST(SymbolConversion, ReplacesTheSelectionWhereTheFirstStood) {
    Project project = project_of();
    const Conversion done =
        convert(project, R"({"scene_id":1,"element_ids":[1004,1002],"name":"Sym"})");
    const OperationRun& run = done.run;
    expect_changes_below(run, top_level_members);
    EXPECT_EQ(project.undo_list.back().label, "Convert to Symbol");
    // New ids are one past the highest in use. That is 1011 for E, nested inside G, so the element
    // gets 1012; the logo resource has 3, so the symbol resource gets 4.
    EXPECT_EQ(text_of(*run.result),
              compact(R"({"changed":true,"element_id":1012,"layer":"main","name":"Sym",
                          "resource_id":4,"scene_id":1})"));

    // [A, B, C, D, G] converting B and D leaves [A, S, C, G].
    const json::Value& scene = *run.document_after.at_pointer("/scenes/0");
    EXPECT_EQ(names(&scene), (std::vector<std::string>{"A", "Sym", "C", "G"}));
    EXPECT_EQ(at(scene, "/children/1"),
              compact(R"({"children":[],"events":[],"id":1012,"isLocked":false,"isVisible":true,
                "name":"Sym","resourceId":4,"respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{
                "background":{"fillStyle":0},"display":1,"inherit":[],"opacity":1,"path":)" +
                      full_path() + "}}],\"type\":7}"));
    // The counter is moved behind the id just given, from the stored 1000 to 1013.
    EXPECT_EQ(at(scene, "/nextChildId"), "1013");
    // C's action named B, which left the scene.
    EXPECT_EQ(at(scene, "/children/2/events/0/action_data/element_id"), "-20");

    // Every layout entry of every timeline plays the symbol; the chosen one
    // starts it.
    const std::string start =
        R"({"action":20,"action_data":{"duration":1000,"element_id":1012,"speed":100},"event":201,"event_value":{"action_time":0}})";
    // The records of B and D are gone, and the symbol's record is appended after those that stay.
    // The playback's duration of 1000 is the time of B's last key, not the 2000 of the scene's
    // timeline.
    EXPECT_EQ(at(scene, "/timelines/timelines/0/respAnims/0/animations"),
              compact(R"([{"element_id":1001,"inherit":[],"keyframes":[]},
                {"element_id":[1],"inherit":[],"keyframes":[{"type":0,"unit":"px","keyValues":[
                  {"time":0,"value":{"val":0}},{"time":500,"value":{"val":5}}]}]},
                {"element_id":1012,"inherit":[],"keyframes":[],"playback":[)" +
                      start + R"(],"preset_anims":[]}])"));
    EXPECT_EQ(at(scene, "/timelines/timelines/0/duration"), "2000");
    // The second timeline animated neither B nor D but still receives a record. Its playback is
    // empty because the first timeline is the current one and the arguments name no other.
    EXPECT_EQ(
        at(scene, "/timelines/timelines/1/respAnims/0/animations/1"),
        compact(
            R"({"element_id":1012,"inherit":[],"keyframes":[],"playback":[],"preset_anims":[]})"));

    // The symbol: the project's stage and breakpoints, B and D in document
    // order with their places, and the one timeline that animates them.
    const json::Value symbol = done.symbol();
    EXPECT_EQ(at(symbol, "/width"), "800");
    EXPECT_EQ(at(symbol, "/height"), "600");
    EXPECT_EQ(at(symbol, "/layoutBreakpoints"),
              compact(R"({"responsiveMode":false,"hCurrentId":0,"vCurrentId":0,"nextId":1})"));
    EXPECT_EQ(at(symbol, "/align") + at(symbol, "/autofit") + at(symbol, "/events"), "4false[]");
    const json::Value& symbol_scene = *symbol.at_pointer("/scenes/0");
    EXPECT_EQ(at(symbol_scene, "/name") + at(symbol_scene, "/id"), "\"Scene_1\"1");
    EXPECT_EQ(names(&symbol_scene), (std::vector<std::string>{"B", "D"}));
    // The copies keep their ids, and the counter is worked out from them alone: 1004 for D plus 1.
    EXPECT_EQ(at(symbol_scene, "/nextChildId"), "1005");
    EXPECT_EQ(at(symbol_scene, "/respProps/0/values/path"), full_path());
    EXPECT_EQ(at(symbol_scene, "/children/0/respProps"),
              at(run.document_before, "/scenes/0/children/1/respProps"));
    // B stores isLocked but no isVisible; the copy has both spelled out.
    EXPECT_EQ(at(symbol_scene, "/children/0/isLocked") + at(symbol_scene, "/children/0/isVisible"),
              "falsetrue");
    // B's action on C points nowhere; the one on D still names D.
    EXPECT_EQ(at(symbol_scene, "/children/0/events/0/action_data/element_id"), "-20");
    EXPECT_EQ(at(symbol_scene, "/children/0/events/1/action_data/element_id"), "1004");
    // Speech read from D plays in the symbol's scene; speech read from C is
    // gone.
    EXPECT_EQ(at(symbol_scene, "/children/0/speechSource"),
              compact(R"({"element_id":1004,"scene_id":1})"));
    // A speech source outside the selection is dropped as a whole, unlike an action's target,
    // which stays in place as -20.
    EXPECT_EQ(symbol_scene.at_pointer("/children/1/speechSource"), nullptr);
    EXPECT_EQ(at(symbol_scene, "/timelines/current_timeline"), "1");
    const json::Value& timelines = *symbol_scene.at_pointer("/timelines/timelines");
    ASSERT_EQ(timelines.as_array().size(), 1u);
    // The symbol's timeline ends at the last key of the copies, B's at 1000. D's record has no
    // keys and adds nothing to the length.
    EXPECT_EQ(at(timelines, "/0/name") + at(timelines, "/0/duration"), "\"Main\"1000");
    // Indexes 1 and 2 are the records of B and D in the document before the conversion. Without
    // fitting they must arrive unchanged and in the same order.
    const std::string moved_animations =
        "[" + at(run.document_before, "/scenes/0/timelines/timelines/0/respAnims/0/animations/1") +
        "," + at(run.document_before, "/scenes/0/timelines/timelines/0/respAnims/0/animations/2") +
        "]";
    EXPECT_EQ(at(timelines, "/0/respAnims/0/animations"), moved_animations);
    EXPECT_EQ(at(symbol, "/acrossScenes/0/name"), "\"Across-Scene Layer\"");
    EXPECT_EQ(at(symbol, "/acrossScenes/0/children"), "[]");

    // The new entry names its file, whose text is the symbol in compact form.
    json::Value entry = *run.document_after.at_pointer("/resources/1");
    // The uuid is erased before the comparison, as the test has no expected value for it.
    entry.as_object().erase("uuid");
    // dataSize must match the length of the stored text, so the expected number is taken from the
    // file itself and follows any change to the symbol's layout.
    const std::string& stored = done.files_after.at("Sym.kesmosym").contents.str();
    EXPECT_EQ(text_of(entry), compact(R"({"dataSize":)" + std::to_string(stored.size()) +
                                      R"(,"deleted":false,"fileName":"Sym.kesmosym","id":4,
                                        "name":"Sym","type":3})"));
    EXPECT_EQ(stored, json::write_compact(symbol));
}

// Content boxes: the corners of the transformed border boxes.
TEST(SymbolConversion, FitsTheSymbolToItsContent) {
    // The expected numbers are compared as text, so their form counts as well as their value: the
    // fitted paths print as 10.0, the symbol's width and height as 240.
    struct Row {
        const char* name;
        Change change;
        const char* selection;
        const char* box;        // the symbol element's path: l, t, w, h
        const char* size;       // the symbol's width x height
        const char* first_path; // the first copy's l, t, w, h
        // Where the symbol element stands after the conversion. B and whatever replaces it are at
        // index 1 of the scene; only the row that converts E inside the group needs another
        // pointer.
        const char* instance = "/scenes/0/children/1";
    };
    // In the first row B covers 10 to 110 across and 20 to 70 down, D 200 to 250 and 40 to 90, so
    // the box starts at 10,20 and measures 240 by 70. In the percent row B takes 0.25 x 800 = 200
    // pixels and D ends at 250; B's share becomes 200 / 250 = 0.8, since its parent is now the
    // symbol's stage. A height of 0 in pixels is accepted, as no share has to be worked out from
    // it.
    const Row rows[] = {
        {"two plain elements",
         {},
         "[1002,1004]",
         "10.0,20.0,240.0,70.0",
         "240x70",
         "0.0,0.0,100.0,50.0"},
        {"one element turned a quarter",
         [](json::Value& d) {
             set(d, "/scenes/0/children/1/respProps/0/values/path",
                 R"({"l":40,"t":30,"w":100,"h":50,"unitX":0,"unitY":0,"unitW":0,"unitH":0,"coordinateType":0})");
             // The 100x50 element at 40,30 has its centre at 90,55, and the quarter turn about it
             // leaves a 50x100 outline starting at 65,5. The copy's path remains that of the
             // unturned element, shifted by the corner of the box: 40 - 65 = -25 and 30 - 5 = 25.
             d.at_pointer("/scenes/0/children/1/respProps/0/values")
                 ->as_object()
                 .set("transform", parse(R"({"rotate":90})"));
         },
         "[1002]", "65.0,5.0,50.0,100.0", "50x100", "-25.0,25.0,100.0,50.0"},
        {"a width in percent of the stage",
         [](json::Value& d) {
             set(d, "/scenes/0/children/1/respProps/0/values/path",
                 R"({"l":0,"t":0,"w":0.25,"h":50,"unitX":0,"unitY":0,"unitW":1,"unitH":0,"coordinateType":0})");
             set(d, "/scenes/0/children/3/respProps/0/values/path/l", "200");
         },
         "[1002,1004]", "0.0,0.0,250.0,90.0", "250x90", "0.0,0.0,0.8,50.0"},
        {"a line of no height in pixels",
         [](json::Value& d) { set(d, "/scenes/0/children/1/respProps/0/values/path/h", "0"); },
         "[1002]", "10.0,20.0,100.0,0.0", "100x0", "0.0,0.0,100.0,0.0"},
        {"inside a group with a border",
         [](json::Value& d) {
             set(d, "/scenes/0/children/4/children/0/isLocked", "false");
             // The border belongs to the group, and E's position counts from inside it. The box
             // therefore stays at 10,10, and the border's 5 pixels must not turn up in it.
             d.at_pointer("/scenes/0/children/4/respProps/0/values")
                 ->as_object()
                 .set("border", parse(R"({"style":1,"width":5})"));
         },
         "[1011]", "10.0,10.0,50.0,50.0", "50x50", "0.0,0.0,50.0,50.0",
         "/scenes/0/children/4/children/0"},
        {"pinned bottom right with a border",
         [](json::Value& d) {
             set(d, "/scenes/0/children/1/respProps/0/values/path",
                 R"({"l":10,"t":20,"w":100,"h":50,"unitX":0,"unitY":0,"unitW":0,"unitH":0,"coordinateType":2})");
             // The border adds 2 on each side, so 100x50 grows to 104x54. Pinned to the bottom
             // right, the outline starts at 800 - 10 - 104 = 686 and 600 - 20 - 54 = 526. The
             // copy's w and h stay without the border, and its offsets are 0 because its outline
             // fills the symbol exactly.
             d.at_pointer("/scenes/0/children/1/respProps/0/values")
                 ->as_object()
                 .set("border", parse(R"({"style":1,"width":2})"));
         },
         "[1002]", "686.0,526.0,104.0,54.0", "104x54", "0.0,0.0,100.0,50.0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Project project = project_of(row.change);
        const Conversion done =
            convert(project,
                    std::string(R"({"scene_id":1,"name":"Sym","fit_content":true,"element_ids":)") +
                        row.selection + "}");
        // The list holds for the group row too, because the children and the visibility of G lie
        // below "/scenes/0/children".
        expect_changes_below(done.run, top_level_members);
        const json::Value* path = done.run.document_after.at_pointer(std::string(row.instance) +
                                                                     "/respProps/0/values/path");
        ASSERT_NE(path, nullptr);
        auto ltwh = [](const json::Value& p) {
            return at(p, "/l") + "," + at(p, "/t") + "," + at(p, "/w") + "," + at(p, "/h");
        };
        EXPECT_EQ(ltwh(*path), row.box);
        // The symbol element is placed in pixels from the top left, whichever units and pin the
        // converted elements had.
        EXPECT_EQ(at(*path, "/unitX") + at(*path, "/unitW") + at(*path, "/coordinateType"), "000");
        const json::Value symbol = done.symbol();
        EXPECT_EQ(at(symbol, "/width") + "x" + at(symbol, "/height"), row.size);
        EXPECT_EQ(at(symbol, "/layoutBreakpoints"),
                  compact(R"({"hCurrentId":0,"nextId":1,"responsiveMode":false,"vCurrentId":0})"));
        EXPECT_EQ(ltwh(*symbol.at_pointer("/scenes/0/children/0/respProps/0/values/path")),
                  row.first_path);
    }
}

// Shifting the elements' paths is not enough when keys hold positions too: keys for left and top
// must lose the same offset, or playing the animation would put B back 10 and 20 pixels away from
// its place in the symbol. The tracks added here stand at indexes 1 and 2, behind the one B
// already has.
TEST(SymbolConversion, FittingMovesTheSecondElementAndTheKeys) {
    Project project = project_of([](json::Value& d) {
        // B's left in pixels and its top in percent of the stage's height.
        json::Value& tracks =
            *d.at_pointer("/scenes/0/timelines/timelines/0/respAnims/0/animations/1/keyframes");
        tracks.as_array().push_back(parse(R"({"type":2,"unit":"%","keyValues":[
            {"time":0,"value":{"val":0.1},"valueMinus":{"val":0.2}}]})"));
        tracks.as_array().push_back(parse(R"({"type":4,"unit":"px","keyValues":[
            {"time":0,"value":{"val":7}}]})"));
    });
    const Conversion done = convert(
        project, R"({"scene_id":1,"name":"Sym","fit_content":true,"element_ids":[1002,1004]})");
    expect_changes_below(done.run, top_level_members);
    const json::Value symbol = done.symbol();
    // The box starts at 10,20, so D moves from 200,40 to 200 - 10 = 190 and 40 - 20 = 20.
    EXPECT_EQ(at(symbol, "/scenes/0/children/1/respProps/0/values/path/l") + "," +
                  at(symbol, "/scenes/0/children/1/respProps/0/values/path/t"),
              "190.0,20.0");
    const json::Value& tracks =
        *symbol.at_pointer("/scenes/0/timelines/timelines/0/respAnims/0/animations/0/keyframes");
    // Left: 10 and 60 less the box's 10; top: (0.1 x 600 - 20) / 70; a
    // width in pixels has no offset to lose.
    EXPECT_EQ(at(tracks, "/0/keyValues/0/value/val") + "," + at(tracks, "/0/keyValues/1/value/val"),
              "0.0,50.0");
    // The share is first turned into pixels of the old stage and then into a share of the box. 40
    // / 70 has no finite decimal form, so the expected text comes from number_text.
    EXPECT_EQ(at(tracks, "/1/keyValues/0/value/val"), json::number_text((0.1 * 600 - 20) / 70));
    // valueMinus holds a position as well and goes through the same formula: 0.2 x 600 = 120, less
    // 20, over 70.
    EXPECT_EQ(at(tracks, "/1/keyValues/0/valueMinus/val"),
              json::number_text((0.2 * 600 - 20) / 70));
    EXPECT_EQ(at(tracks, "/2/keyValues/0/value/val"), "7");
}

TEST(SymbolConversion, PlaysOnlyInTheCurrentBreakpointLayout) {
    // Builds a change that makes the document responsive with the given layout as the current one.
    // Layout 2 gets an entry in the scene, but a record list only in the first timeline. There B's
    // last key is at 1500 instead of 1000, which tells the durations of the two layouts apart.
    auto responsive = [](std::int64_t current) {
        // current is captured by value because the inner lambda outlives the call that made it.
        return [current](json::Value& d) {
            set(d, "/layoutBreakpoints",
                R"({"responsiveMode":true,"hCurrentId":)" + std::to_string(current) +
                    R"(,"vCurrentId":0,"nextId":3,"h":[[1,0],[2,600]]})");
            d.at_pointer("/scenes/0/respProps")
                ->as_array()
                .push_back(parse(R"({"hLayoutId":2,"vLayoutId":0,"values":{}})"));
            d.at_pointer("/scenes/0/timelines/timelines/0/respAnims")
                ->as_array()
                .push_back(parse(R"({"hLayoutId":2,"vLayoutId":0,"animations":[
                  {"element_id":1002,"inherit":[],"keyframes":[{"type":0,"unit":"px","keyValues":[
                    {"time":0,"value":{"val":0}},{"time":1500,"value":{"val":1}}]}]}]})"));
        };
    };
    {
        SCOPED_TRACE("breakpoint 2 current");
        Project project = project_of(responsive(2));
        const Conversion done =
            convert(project, R"({"scene_id":1,"name":"Sym","element_ids":[1002]})");
        expect_changes_below(done.run, top_level_members);
        const json::Value& timelines =
            *done.run.document_after.at_pointer("/scenes/0/timelines/timelines");
        // B had the only record in this layout's list, so the symbol's record comes first. Its
        // duration of 1500 is read from this layout's keys. The 39 in inherit appears here, where
        // the playback differs from the base layout's empty one; in the second block, where both
        // layouts hold a playback, the list stays empty.
        EXPECT_EQ(at(timelines, "/0/respAnims/1/animations/0"),
                  compact(R"({"element_id":1012,"inherit":[39],"keyframes":[],"playback":[
                    {"action":20,"action_data":{"duration":1500,"element_id":1012,"speed":100},
                     "event":201,"event_value":{"action_time":0}}],"preset_anims":[]})"));
        // A, D and X remain in the base layout, which puts the symbol at index 3. Its playback is
        // empty because layout 2 is the current one.
        EXPECT_EQ(
            at(timelines, "/0/respAnims/0/animations/3"),
            compact(
                R"({"element_id":1012,"inherit":[],"keyframes":[],"playback":[],"preset_anims":[]})"));
        // Another timeline gains the missing layout's entry, without a playback.
        EXPECT_EQ(at(timelines, "/1/respAnims/1"),
                  compact(R"({"hLayoutId":2,"vLayoutId":0,"animations":[{"element_id":1012,
                    "inherit":[],"keyframes":[],"playback":[],"preset_anims":[]}]})"));
        // The symbol keeps both layouts, and its timeline lasts as long as
        // the current layout's keys.
        const json::Value symbol = done.symbol();
        EXPECT_EQ(at(symbol, "/scenes/0/timelines/timelines/0/duration"), "1500");
        EXPECT_EQ(symbol.at_pointer("/scenes/0/respProps")->as_array().size(), 2u);
    }
    {
        SCOPED_TRACE("base layout current");
        Project project = project_of(responsive(0));
        const Conversion done =
            convert(project, R"({"scene_id":1,"name":"Sym","element_ids":[1002]})");
        expect_changes_below(done.run, top_level_members);
        const json::Value& entries =
            *done.run.document_after.at_pointer("/scenes/0/timelines/timelines/0/respAnims");
        // With the base layout current, the playback has to be in both records: at index 3 behind
        // A, D and X in the base layout, and at index 0 in the list of layout 2 that held only B.
        for (const char* entry : {"/0/animations/3", "/1/animations/0"}) {
            SCOPED_TRACE(entry);
            const json::Value& record = *entries.at_pointer(entry);
            EXPECT_EQ(at(record, "/inherit"), "[]");
            EXPECT_EQ(at(record, "/playback/0/action"), "20");
        }
    }
}

// X belongs to a layer that both scenes show, so the timelines of scene 2 change along with those
// of scene 1. The selection is given here as a single element_id instead of the element_ids list.
TEST(SymbolConversion, AcrossTheLayerEveryScenePlaysTheSymbol) {
    Project project = project_of();
    const Conversion done = convert(
        project, R"({"scene_id":1,"layer":"across","name":"Sym","element_id":1,"timeline_id":1})");
    expect_changes_below(done.run,
                         {"/acrossScenes/0/children", "/acrossScenes/0/nextChildId",
                          "/scenes/0/timelines", "/scenes/1/timelines", "/events", "/resources"});
    // The layer's counter stands at 1000 and its only id is 1, so the new element takes the
    // counter's value. In scene 1 the counter lagged behind the ids in use and the highest id
    // decided.
    EXPECT_EQ(text_of(*done.run.result),
              compact(R"({"changed":true,"element_id":1000,"layer":"across","name":"Sym",
                          "resource_id":4,"scene_id":1})"));
    const json::Value& document = done.run.document_after;
    EXPECT_EQ(names(document.at_pointer("/acrossScenes/0")), (std::vector<std::string>{"Sym"}));
    // Scene 1 starts it; scene 2 only shows it.
    EXPECT_EQ(at(document,
                 "/scenes/0/timelines/timelines/0/respAnims/0/animations/3/playback/0/action_data"),
              compact(R"({"duration":500,"element_id":[1000],"speed":100})"));
    // X had the only record in scene 2, and the symbol's record takes its place. The id keeps the
    // list form that marks an element of the across layer.
    EXPECT_EQ(
        at(document, "/scenes/1/timelines/timelines/0/respAnims/0/animations"),
        compact(
            R"([{"element_id":[1000],"inherit":[],"keyframes":[],"playback":[],"preset_anims":[]}])"));
    // The document's action on X lost its target.
    EXPECT_EQ(at(document, "/events/0/action_data/element_id"), "-20");
    const json::Value symbol = done.symbol();
    EXPECT_EQ(names(symbol.at_pointer("/acrossScenes/0")), (std::vector<std::string>{"X"}));
    // X keeps its id 1 and goes to the symbol's own across layer, not to its scene, so the counter
    // there is 2.
    EXPECT_EQ(at(symbol, "/acrossScenes/0/nextChildId"), "2");
    EXPECT_EQ(at(symbol, "/scenes/0/children"), "[]");
    EXPECT_EQ(at(symbol, "/scenes/0/timelines/timelines/0/respAnims/0/animations/0/element_id"),
              "[1]");
}

TEST(SymbolConversion, RefusalsAddNothing) {
    // Pairs one set of arguments with the message it must be refused with. Rows without a change
    // work on the base document; the others first bring it into the state that the message is
    // about.
    struct Row {
        const char* name;
        const char* arguments;
        const char* message;
        Change change = {};
    };
    // The order of the checks shows in two rows with equal arguments: B with E is refused because
    // E is locked, and only once E is unlocked does the message about two parents appear. A box
    // height of 0 is refused when a height or a key is a share of it, since it would be the
    // divisor. The box from -1.7e308 to 1.7e308 would be about 3.4e308 wide, more than a double
    // can hold. An unknown timeline_id is refused even when add_playback is false.
    const Row rows[] = {
        {"no scene id", R"({"name":"Sym","element_ids":[1002]})", "Missing scene ID"},
        {"no such scene", R"({"scene_id":9,"name":"Sym","element_ids":[1002]})", "Unknown scene"},
        {"another layer", R"({"scene_id":1,"layer":"top","name":"Sym","element_ids":[1002]})",
         "Unknown layer"},
        {"no across layer", R"({"scene_id":1,"layer":"across","name":"Sym","element_ids":[1]})",
         "Missing scene layer", [](json::Value& d) { d.as_object().erase("acrossScenes"); }},
        {"one element twice", R"({"scene_id":1,"name":"Sym","element_ids":[1002,1002]})",
         "Select distinct elements"},
        {"no selection", R"({"scene_id":1,"name":"Sym"})", "Missing element IDs"},
        {"a locked element", R"({"scene_id":1,"name":"Sym","element_ids":[1002,1011]})",
         "Unknown or locked element"},
        {"siblings of two parents", R"({"scene_id":1,"name":"Sym","element_ids":[1002,1011]})",
         "Choose siblings of one parent",
         [](json::Value& d) { set(d, "/scenes/0/children/4/children/0/isLocked", "false"); }},
        {"a layout override and Fit Content",
         R"({"scene_id":1,"name":"Sym","fit_content":true,"element_ids":[1002]})",
         "Fit Content requires elements without layout or animation overrides",
         [](json::Value& d) {
             // An entry for a further layout with a filled inherit list is what counts as an
             // override. A similar entry makes describe_symbol_conversion answer fit_content with
             // false.
             d.at_pointer("/scenes/0/children/1/respProps")
                 ->as_array()
                 .push_back(parse(R"({"hLayoutId":1,"vLayoutId":0,"values":{"inherit":[0]}})"));
         }},
        {"an animation override and Fit Content",
         R"({"scene_id":1,"name":"Sym","fit_content":true,"element_ids":[1004]})",
         "Fit Content requires elements without layout or animation overrides",
         [](json::Value& d) {
             set(d, "/scenes/0/timelines/timelines/1/respAnims/0/animations/0",
                 R"({"element_id":1004,"inherit":[39],"keyframes":[]})");
         }},
        {"no base layout and Fit Content",
         R"({"scene_id":1,"name":"Sym","fit_content":true,"element_ids":[1002]})",
         "Missing base layout",
         [](json::Value& d) { set(d, "/scenes/0/children/1/respProps/0/hLayoutId", "1"); }},
        {"a percent height in an empty box",
         R"({"scene_id":1,"name":"Sym","fit_content":true,"element_ids":[1002]})",
         "Parent has zero size",
         [](json::Value& d) {
             set(d, "/scenes/0/children/1/respProps/0/values/path",
                 R"({"l":0,"t":0,"w":100,"h":0,"unitX":0,"unitY":0,"unitW":0,"unitH":1,"coordinateType":0})");
         }},
        {"a percent key in an empty box",
         R"({"scene_id":1,"name":"Sym","fit_content":true,"element_ids":[1002]})",
         "Parent has zero size",
         [](json::Value& d) {
             set(d, "/scenes/0/children/1/respProps/0/values/path/h", "0");
             set(d, "/scenes/0/timelines/timelines/0/respAnims/0/animations/1/keyframes/0",
                 R"({"type":2,"unit":"%","keyValues":[{"time":0,"value":{"val":0.5}}]})");
         }},
        {"a content box past the number range",
         R"({"scene_id":1,"name":"Sym","fit_content":true,"element_ids":[1002,1004]})",
         "Coordinate conversion produced a non-finite value",
         [](json::Value& d) {
             set(d, "/scenes/0/children/1/respProps/0/values/path/l", "-1.7e308");
             set(d, "/scenes/0/children/3/respProps/0/values/path/l", "1.7e308");
         }},
        {"both sides automatic",
         R"({"scene_id":1,"name":"Sym","fit_content":true,"element_ids":[1002]})",
         "Both dimensions are automatic",
         [](json::Value& d) {
             set(d, "/scenes/0/children/1/respProps/0/values/path/unitW", "2");
             set(d, "/scenes/0/children/1/respProps/0/values/path/unitH", "2");
         }},
        {"no such timeline", R"({"scene_id":1,"name":"Sym","element_ids":[1002],"timeline_id":9})",
         "Unknown playback timeline"},
        {"no such timeline without a playback",
         R"({"scene_id":1,"name":"Sym","element_ids":[1002],"timeline_id":9,"add_playback":false})",
         "Unknown playback timeline"},
        {"layouts that are no list", R"({"scene_id":1,"name":"Sym","element_ids":[1002]})",
         "Invalid timeline layouts",
         [](json::Value& d) { set(d, "/scenes/0/timelines/timelines/1/respAnims", "{}"); }},
        {"animations that are no list", R"({"scene_id":1,"name":"Sym","element_ids":[1002]})",
         "Invalid timeline animations",
         [](json::Value& d) {
             set(d, "/scenes/0/timelines/timelines/1/respAnims/0/animations", "null");
         }},
        {"no name", R"({"scene_id":1,"element_ids":[1002]})", "A symbol name is required"},
        {"a name that is no text", R"({"scene_id":1,"name":7,"element_ids":[1002]})",
         "A symbol name is required"},
        {"only the extension", R"({"scene_id":1,"name":".kesmosym","element_ids":[1002]})",
         "A symbol name is required"},
        {"a name in use in another case", R"({"scene_id":1,"name":"LOGO","element_ids":[1002]})",
         "The resource name is already used"},
        {"a name with a slash", R"({"scene_id":1,"name":"a/b","element_ids":[1002]})",
         "Invalid project resource filename"},
        {"a name with a colon", R"({"scene_id":1,"name":"a:b","element_ids":[1002]})",
         "Invalid project resource filename"},
        {"a name ending in a dot", R"({"scene_id":1,"name":"Sym.","element_ids":[1002]})",
         "Invalid project resource filename"},
        {"a name ending in a space", R"({"scene_id":1,"name":"Sym ","element_ids":[1002]})",
         "Invalid project resource filename"},
        {"a resource id that is no integer", R"({"scene_id":1,"name":"Sym","element_ids":[1002]})",
         "Invalid resource ID", [](json::Value& d) { set(d, "/resources/0/id", "\"3\""); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Project project = project_of(row.change);
        // convert commits nothing after an error, so a difference in the project after a refusal
        // would come from the operation itself.
        const Conversion done = convert(project, row.arguments);
        expect_refusal(done.run, row.message);
        // A symbol file added ahead of a failing check would not have to show in the manifest, so
        // the files are counted as well.
        EXPECT_EQ(done.files_after.size(), done.files_before.size());
    }
}

TEST(SymbolConversion, NamesKeepWhatTheUserTyped) {
    // typed is the name argument as given, name is what the resource and the element show, and
    // file is the name the symbol is stored under. The last two can part, as the row with OLD_1
    // shows.
    struct Row {
        const char* typed;
        const char* name;
        const char* file;
        Change change = {};
    };
    // An ending ".kesmosym" is cut off only in lower case: "Sym.KESMOSYM" is kept whole and gets
    // the extension added. A leading space survives, while a trailing one is among the refusals.
    // "LOGO" can be used here because the logo resource is deleted; as long as that resource is
    // live, the same name is refused.
    const Row rows[] = {
        {"Logo2.kesmosym", "Logo2", "Logo2.kesmosym"},
        {"Sym.KESMOSYM", "Sym.KESMOSYM", "Sym.KESMOSYM.kesmosym"},
        {" pad", " pad", " pad.kesmosym"},
        {"LOGO", "LOGO", "LOGO.kesmosym",
         [](json::Value& d) { d.at_pointer("/resources/0")->as_object().set("deleted", true); }},
        // A removed symbol keeps its file.
        {"OLD", "OLD", "OLD_1.kesmosym",
         [](json::Value& d) {
             // A deleted resource gives up its name but not its file name. OLD.kesmosym and
             // old.kesmosym differ only in case and count as the same, so the new file gets the
             // suffix _1 while the symbol is still called OLD.
             d.find("resources")
                 ->as_array()
                 .push_back(parse(
                     R"({"id":5,"type":3,"name":"old","deleted":true,"fileName":"old.kesmosym"})"));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        Project project = project_of(row.change);
        const Conversion done = convert(project, R"({"scene_id":1,"element_ids":[1002],"name":)" +
                                                     json::quote(row.typed) + "}");
        expect_changes_below(done.run, top_level_members);
        // The new resource is appended, so it is the last one even in the row that adds a deleted
        // symbol of its own.
        const json::Value& added = done.run.document_after.find("resources")->as_array().back();
        EXPECT_EQ(at(added, "/name"), json::quote(row.name));
        EXPECT_EQ(at(added, "/fileName"), json::quote(row.file));
        EXPECT_EQ(at(done.run.document_after, "/scenes/0/children/1/name"), json::quote(row.name));
        EXPECT_TRUE(done.files_after.contains(row.file));
    }
}

TEST(SymbolConversion, TimelinesAnimationsAndVisibility) {
    {
        SCOPED_TRACE("no playback");
        Project project = project_of();
        const Conversion done = convert(
            project, R"({"scene_id":1,"name":"Sym","element_ids":[1002],"add_playback":false})");
        expect_changes_below(done.run, top_level_members);
        // The index differs because the first timeline keeps A, D and X ahead of the symbol, the
        // second only A. Switching the playback off empties that list but does not leave out the
        // record.
        for (const char* timeline : {"0", "1"})
            EXPECT_EQ(
                at(done.run.document_after, std::string("/scenes/0/timelines/timelines/") +
                                                timeline + "/respAnims/0/animations/" +
                                                (timeline[0] == '0' ? "3" : "1")),
                compact(
                    R"({"element_id":1012,"inherit":[],"keyframes":[],"playback":[],"preset_anims":[]})"));
    }
    {
        // C has no animation anywhere: the symbol keeps the first timeline,
        // emptied.
        SCOPED_TRACE("nothing animated");
        Project project = project_of();
        const Conversion done =
            convert(project, R"({"scene_id":1,"name":"Sym","element_ids":[1003]})");
        expect_changes_below(done.run, top_level_members);
        const json::Value symbol = done.symbol();
        const json::Value& timelines = *symbol.at_pointer("/scenes/0/timelines/timelines");
        ASSERT_EQ(timelines.as_array().size(), 1u);
        EXPECT_EQ(at(timelines, "/0/id") + at(timelines, "/0/name"), "1\"Main\"");
        // The layout entry itself stays and only its records are taken out. With no keys left, the
        // duration falls from 2000 to 0.
        EXPECT_EQ(at(timelines, "/0/respAnims"),
                  compact(R"([{"hLayoutId":0,"vLayoutId":0,"animations":[]}])"));
        EXPECT_EQ(at(timelines, "/0/duration"), "0");
    }
    {
        // Only the second timeline animates D.
        SCOPED_TRACE("a later timeline");
        Project project = project_of([](json::Value& d) {
            // Together with the erase below, this moves D's record from the first timeline to the
            // second. The order of the two steps does not matter, as they work on different lists.
            d.at_pointer("/scenes/0/timelines/timelines/1/respAnims/0/animations")
                ->as_array()
                .push_back(parse(R"({"element_id":1004,"inherit":[],"keyframes":[]})"));
            // The records are A, B, D and X, so D is at offset 2. The iterator given to erase must
            // come from the same array, hence the same pointer twice.
            d.at_pointer("/scenes/0/timelines/timelines/0/respAnims/0/animations")
                ->as_array()
                .erase(d.at_pointer("/scenes/0/timelines/timelines/0/respAnims/0/animations")
                           ->as_array()
                           .begin() +
                       2);
        });
        const Conversion done =
            convert(project, R"({"scene_id":1,"name":"Sym","element_ids":[1004]})");
        expect_changes_below(done.run, top_level_members);
        const json::Value symbol = done.symbol();
        // The timeline that is kept retains its id 2, so the current one must follow it: the
        // scene's current timeline 1 does not exist in the symbol.
        EXPECT_EQ(at(symbol, "/scenes/0/timelines/current_timeline"), "2");
        EXPECT_EQ(symbol.at_pointer("/scenes/0/timelines/timelines")->as_array().size(), 1u);
    }
    {
        // E inside the hidden group G: G is shown, E comes out unlocked.
        SCOPED_TRACE("inside a hidden group");
        Project project = project_of(
            [](json::Value& d) { set(d, "/scenes/0/children/4/children/0/isLocked", "false"); });
        const Conversion done =
            convert(project, R"({"scene_id":1,"name":"Sym","element_ids":[1011]})");
        // Names the group's children and its visibility one by one instead of the whole
        // "/scenes/0/children", as the other elements of the scene and the group's remaining
        // members are to stay the same.
        expect_changes_below(done.run,
                             {"/scenes/0/children/4/children", "/scenes/0/children/4/isVisible",
                              "/scenes/0/nextChildId", "/scenes/0/timelines", "/resources"});
        // A symbol inside a hidden group would not be seen, so the conversion has to turn the
        // parent visible and not just the new element.
        EXPECT_EQ(at(done.run.document_after, "/scenes/0/children/4/isVisible"), "true");
        EXPECT_EQ(at(done.symbol(), "/scenes/0/children/0/isLocked"), "false");
    }
}

TEST(SymbolConversion, TheSavedSymbolFileOpensAgain) {
    // The process id in the folder's name keeps runs at the same time apart, and remove_all clears
    // what an earlier process with the same id may have left behind.
    const fs::path folder =
        fs::temp_directory_path() / ("kesmo-symbol-save-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "Unsaved_res");
    // The base document lists logo.png as a resource, so the file is put beside the unsaved
    // project before the save. The temporary stream closes at the end of the statement, so its
    // text is written out by then.
    std::ofstream(folder / "Unsaved_res" / "logo.png") << "png";
    Project project = project_of();
    const Conversion done = convert(
        project, R"({"scene_id":1,"name":"Sym","fit_content":true,"element_ids":[1002,1004]})");
    expect_changes_below(done.run, top_level_members);
    // The new symbol was never put into Unsaved_res; its text comes from the project's file set.
    // The file found below must therefore have been written by the save and not copied from the
    // old folder.
    auto saved = write_loose_project(project, folder / "Unsaved.kesmo", folder / "Show.kesmo");
    ASSERT_TRUE(saved) << saved.error().message;

    // The resource folder takes its name from the project file: Show.kesmo goes with Show_res, as
    // Unsaved.kesmo goes with Unsaved_res.
    const fs::path file = folder / "Show_res" / "Sym.kesmosym";
    // The file on disk reads as JSON on its own, with both converted elements.
    auto written = json::parse(testing::read_file(file));
    ASSERT_TRUE(written) << written.error().message;
    const json::Value* children = written->at_pointer("/scenes/0/children");
    ASSERT_TRUE(children != nullptr && children->is_array()) << file;
    EXPECT_EQ(children->as_array().size(), 2u);

    // From here on the project and its symbol are read back from the saved files, not from the
    // project in memory that was converted.
    auto opened = open_project_file(folder / "Show.kesmo", nullptr);
    ASSERT_TRUE(opened) << opened.error().message;
    auto source = open_resource_source(folder / "Show.kesmo");
    ASSERT_TRUE(source) << source.error().message;
    auto text = read_symbol_file(*opened, *source, "Sym.kesmosym");
    ASSERT_TRUE(text) << text.error().message;
    // The reference is the text captured right after the conversion, so the way through commit,
    // save and opening must leave it unchanged.
    EXPECT_EQ(*text, done.files_after.at("Sym.kesmosym").contents);
    EXPECT_EQ(at(testing::document_of(*opened), "/resources/1/fileName"), "\"Sym.kesmosym\"");
    fs::remove_all(folder);
}

TEST(SymbolConversion, DescribesTheDialogDefaults) {
    // expected holds either the options as JSON or, for arguments that are refused, the bare error
    // message.
    struct Row {
        const char* name;
        const char* arguments;
        const char* expected;
        Change change = {};
    };
    // The proposed name is the first free one of symbol, symbol_1, symbol_2 and so on. Case does
    // not count, so SYMBOL_1 takes symbol_1. fit_content is offered as false when a selected
    // element has a layout or animation override, the state in which the conversion refuses to
    // fit. In the across row, record 3 of the first timeline is that of X. A scene_id given as the
    // text "1" is not taken for the number 1.
    const Row rows[] = {
        {"a free name", R"({"scene_id":1,"element_ids":[1002]})",
         R"({"fit_content":true,"name":"symbol","names":["logo"]})"},
        {"the next free number", R"({"scene_id":1,"element_ids":[1002,1004]})",
         R"({"fit_content":true,"name":"symbol_2","names":["logo","symbol","SYMBOL_1"]})",
         [](json::Value& d) {
             json::Array& resources = d.find("resources")->as_array();
             resources.push_back(parse(R"({"id":4,"type":3,"name":"symbol"})"));
             resources.push_back(parse(R"({"id":5,"type":3,"name":"SYMBOL_1"})"));
             // The deleted symbol_2 is neither listed in names nor in the way, so that very name
             // is proposed.
             resources.push_back(parse(R"({"id":6,"type":3,"name":"symbol_2","deleted":true})"));
         }},
        {"an override of a selected element", R"({"scene_id":1,"element_ids":[1002]})",
         R"({"fit_content":false,"name":"symbol","names":["logo"]})",
         [](json::Value& d) {
             d.at_pointer("/scenes/0/children/1/respProps")
                 ->as_array()
                 .push_back(parse(R"({"hLayoutId":1,"vLayoutId":0,"values":{"inherit":[4]}})"));
         }},
        {"an override of a descendant", R"({"scene_id":1,"element_ids":[1010]})",
         R"({"fit_content":true,"name":"symbol","names":["logo"]})",
         [](json::Value& d) {
             // Only entries of the selected elements themselves count. G is selected here and the
             // override sits on E inside it, so fitting remains the default.
             d.at_pointer("/scenes/0/children/4/children/0/respProps")
                 ->as_array()
                 .push_back(parse(R"({"hLayoutId":1,"vLayoutId":0,"values":{"inherit":[4]}})"));
         }},
        {"an across animation override", R"({"scene_id":1,"layer":"across","element_ids":[1]})",
         R"({"fit_content":false,"name":"symbol","names":["logo"]})",
         [](json::Value& d) {
             set(d, "/scenes/0/timelines/timelines/0/respAnims/0/animations/3/inherit", "[0]");
         }},
        {"no such scene", R"({"scene_id":"1","element_ids":[1002]})", "Unknown scene"},
        {"siblings of two parents", R"({"scene_id":1,"element_ids":[1002,1011]})",
         "Choose siblings of one parent",
         [](json::Value& d) { set(d, "/scenes/0/children/4/children/0/isLocked", "false"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Project project = project_of(row.change);
        auto options = describe_symbol_conversion(project, parse(row.arguments));
        // Needs no separate check for success: when the outcome is of the other kind than
        // expected, options are compared with a message or a message with options, and the row
        // fails showing both.
        EXPECT_EQ(options ? text_of(*options) : options.error().message,
                  options ? compact(row.expected) : row.expected);
    }
}

} // namespace
} // namespace kesmo::project
