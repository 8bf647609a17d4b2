/*
 * Feeds small project documents, written as JSON text, through export_player_document and compares
 * the result with exact compact JSON or an exact error message. The text builders compose: scene()
 * wraps children, symbol_resource() wraps a scene, and symbol_chain() links symbols by id.
 * member_of() reduces a conversion to one string, so a table row can expect a value, a missing
 * member or a failure in the same column. Most tests are such tables, and the remaining ones call
 * the media counter, the symbol exporter or the JSON reader directly.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/export/player/player_document.hpp>

#include "player_support.hpp"

namespace kesmo::html_export {
namespace {

using testing::json_of;
using testing::outcome;

// A scene whose main timeline lasts `duration` ms, holding the children.
std::string scene(int id, int duration, std::string_view children = "[]",
                  std::string_view transition = R"("tsType": 0)") {
    // Both string arguments are pasted in unchecked: children must be a complete array, transition
    // bare members without braces. scene(1, 3000) gives id 1, type 8, tsType 0, no children and
    // one timeline of duration 3000. Since the duration is an int, a test that needs a fraction or
    // a 64-bit value has to spell the scene out itself.
    return R"({"id": )" + std::to_string(id) + R"(, "type": 8, )" + std::string(transition) +
           R"(, "children": )" + std::string(children) +
           R"(, "timelines": {"timelines": [{"id": 1, "duration": )" + std::to_string(duration) +
           "}]}}";
}

// The resource table is a separate argument of the exporter, so it is taken out of the document
// here. A document without one passes a null value, which the exporter accepts as an empty table,
// while a table that is an object is refused.
Result<json::Value> player_of(const json::Value& document, ReadLayouts layouts = ReadLayouts::No) {
    const json::Value* resources = document.find("resources");
    return export_player_document(document, {}, resources ? *resources : json::Value(),
                                  IncludeActions::Yes, layouts);
}

// Three outcomes stay apart in one string: a failed conversion gives its message, a member that
// was not written gives "absent", and a member written as null gives "null". Strings keep their
// JSON quotes, so an exported text cannot be mistaken for a message.
std::string member_of(const json::Value& document, std::string_view key) {
    auto player = player_of(document);
    if (!player)
        return player.error().message;
    const json::Value* member = player->find(key);
    return member != nullptr ? json::write_compact(*member) : "absent";
}

TEST(PlayerDocument, TheTopLevelInKeyOrder) {
    // The width is an integer and the height a decimal on purpose: they must come out as 800 and
    // 600.0, each in the form it was stored. The vertical breakpoints are left out, so "b" holds
    // just "h".
    const json::Value document = json_of(
        R"({"width": 800, "height": 600.0, "resFolderHtml5Output": "res",
            "layoutBreakpoints": {"h": [[0, 0], [1, 500]]},
            "events": [{"event": 21, "action": 48}], "resources": [],
            "scenes": [)" +
        scene(1, 3000) + "]}");
    auto player = player_of(document);
    ASSERT_TRUE(player) << player.error().message;
    std::vector<std::string> keys;
    // The keys are collected in the order the object yields them, so the comparison below checks
    // their order as well as their presence. A new top-level member has to be added to that list
    // at its sorted place.
    for (const auto& [key, value] : player->as_object())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"ascene", "b", "dur", "e", "h", "mm", "mpv",
                                              "resourceFolder", "resources", "scenes", "v", "w"}));
    const std::string text = json::write_compact(*player);
    EXPECT_TRUE(text.starts_with(R"({"ascene":{"aa":true,)")) << text;
    // One unbroken run from "b" to "resources" is searched for, so a member slipping in between
    // would fail even if every value were right. The handler with event 21 and action 48 becomes
    // [21,[48]], and the single scene of 3000 gives "dur".
    EXPECT_NE(text.find(R"("b":{"h":[[0,0],[1,500]]},"dur":3000,"e":[[21,[48]]],"h":600.0,)"
                        R"("mm":[0,0],"mpv":2,"resourceFolder":"res","resources":[],)"),
              std::string::npos)
        << text;
    EXPECT_TRUE(text.ends_with(R"(,"v":5,"w":800})")) << text;
}

TEST(PlayerDocument, ScenesAndTheAcrossLayer) {
    struct Row {
        const char* name;
        std::string document;
        const char* key;
        const char* expected;
    };
    const std::string one = scene(1, 3000);
    // The running time adds each scene's length and its transition: 3000 + 500 + 2000 = 5500, the
    // second scene having no transition. Adding 9223372036854775807 to 2000 would pass the signed
    // 64-bit range, so that document is refused rather than wrapped to a negative length. An axis
    // whose breakpoints are empty or null is dropped, and with both gone "b" is not written at
    // all. In the folder the percent sign is escaped and the slash kept.
    const Row rows[] = {
        {"no scenes", R"({"scenes": []})", "scenes", "No scenes to export"},
        {"scenes absent", R"({})", "scenes", "No scenes to export"},
        {"scenes that are no list", R"({"scenes": {}})", "scenes", "Expected an array"},
        {"two across-scene layers",
         R"({"scenes": [)" + one + R"(], "acrossScenes": [)" + one + "," + one + "]}", "ascene",
         "Unsupported across-scene layer count"},
        {"an across layer that is no list", R"({"scenes": [)" + one + R"(], "acrossScenes": 1})",
         "ascene", "Expected an array"},
        {"running time with transitions",
         R"({"scenes": [)" + scene(1, 3000, "[]", R"("tsType": 1, "tsDuration": 500)") + "," +
             scene(2, 2000) + "]}",
         "dur", "5500"},
        {"a scene without timelines", R"({"scenes": [{"id": 1, "type": 8, "tsType": 0}]})", "dur",
         "0"},
        {"a duration that is no integer",
         R"({"scenes": [{"id": 1, "type": 8, "tsType": 0,
                         "timelines": {"timelines": [{"duration": 1.5}]}}]})",
         "dur", "Scene 1: Missing integer dur"},
        {"a running time past the 64-bit range",
         R"({"scenes": [)" + scene(1, 2000) + "," +
             R"({"id": 2, "type": 8, "tsType": 0, "timelines": {"timelines":
                 [{"duration": 9223372036854775807}]}}]})",
         "dur", "Invalid output dimensions or duration"},
        {"breakpoints of one axis",
         R"({"scenes": [)" + one + R"(], "layoutBreakpoints": {"h": [], "v": [[0, 0]]}})", "b",
         R"({"v":[[0,0]]})"},
        {"no breakpoints",
         R"({"scenes": [)" + one + R"(], "layoutBreakpoints": {"h": [], "v": null}})", "b",
         "absent"},
        {"breakpoints that are no list",
         R"({"scenes": [)" + one + R"(], "layoutBreakpoints": {"h": 0}})", "b",
         "Expected an array"},
        {"a folder with a percent sign",
         R"({"scenes": [)" + one + R"(], "resFolderHtml5Output": "a/b%"})", "resourceFolder",
         R"("a/b%25")"},
        {"no folder", R"({"scenes": [)" + one + "]}", "resourceFolder", "null"},
        {"no size", R"({"scenes": [)" + one + "]}", "w", "null"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the trace
        // above puts the row's name in the report.
        EXPECT_EQ(member_of(json_of(row.document), row.key), row.expected);
    }
    // An empty list of across-scene layers must behave like a missing one and yield the default
    // layer, not a failure or a null.
    const json::Value without = json_of(R"({"scenes": [)" + one + R"(], "acrossScenes": []})");
    auto player = player_of(without);
    ASSERT_TRUE(player) << player.error().message;
    EXPECT_EQ(*player->find("ascene"), default_across_layer());
    // The comparison above holds for whatever default_across_layer() returns, so its content is
    // pinned separately here.
    EXPECT_EQ(json::write_compact(default_across_layer()),
              R"({"aa":true,"autoKeyTime":0,"currentTime":0,"id":1,"k":8,)"
              R"("n":"Across-Scene Layer","rp":[[0,0,{"f":[0],"fe":[0,0,100,100,100,0,0,0],)"
              R"("l":["none"],"pso":[50,50,1200,1],"r":[0,0,"100%","100%",0]}]],)"
              R"("sceneLayer":1,"st":[0,0],"timelines":[{"dur":0,"id":1,"n":"Timeline"}]})");
}

// A scene stored without a main timeline plays one empty timeline, as the
// editor shows it; timelines that are no list stay refused.
TEST(PlayerDocument, AStoredSceneWithoutTimelinesHasAnEmptyMainTimeline) {
    const char* const empty = R"([{"dur":0,"id":1,"n":"Main"}])";
    // Each left-hand text is pasted into a scene as its last member. Missing, null, lacking its
    // list, or holding an empty list all count as no timeline; the number 2 in place of the list
    // does not and is an error. The filled-in timeline is called "Main", unlike the "Timeline" of
    // the default across-scene layer.
    const std::pair<const char*, const char*> rows[] = {
        {R"("name": "Outro")", empty},
        {R"("timelines": null)", empty},
        {R"("timelines": {"current_timeline": 4})", empty},
        {R"("timelines": {"timelines": []})", empty},
        {R"("timelines": {"timelines": 2})", "Scene 1: Expected an array"},
    };
    for (const auto& [members, expected] : rows) {
        SCOPED_TRACE(members);
        const std::string stored = std::string(R"({"id": 1, "type": 8, )") + members + "}";
        // The same stored scene serves as main scene and as across-scene layer, since the empty
        // timeline has to be supplied in both places.
        const json::Value document =
            json_of(R"({"scenes": [)" + stored + R"(], "acrossScenes": [)" + stored + "]}");
        auto player = player_of(document);
        // A row that was meant to succeed but failed also ends here and is reported, because its
        // message cannot equal the expected timeline list.
        if (!player) {
            EXPECT_EQ(player.error().message, expected);
            continue;
        }
        EXPECT_EQ(json::write_compact(*player->find("scenes")->as_array()[0].find("timelines")),
                  expected);
        EXPECT_EQ(json::write_compact(*player->find("ascene")->find("timelines")), expected);
    }
}

// A failure in one of the document's scenes or symbols says which, by name
// or else by id, however deep inside the symbol it is.
TEST(PlayerDocument, AFailureNamesTheSceneOrSymbolItIsIn) {
    const std::string one = scene(1, 10);
    // The fraction is reached because tsType 1 reads a duration; with tsType 0 it would be ignored
    // and the scene would export.
    const std::string broken = R"({"id": 5, "name": "Intro", "tsType": 1, "tsDuration": 0.5})";
    // The scene inside the symbol has a name of its own, "Face", so the rows can show that the
    // symbol is reported and not the scene within it. For a symbol inside a symbol the outermost
    // one, "Outer", is named, and neither "Inner" nor "Face" appears in the message.
    const std::string symbol_scene =
        R"({"id": 1, "name": "Face", "children": [{"id": 2, "type": 10}]})";
    const std::string inner =
        R"({"id": 8, "type": 3, "name": "Inner", "symbolData": {"scenes": [)" + symbol_scene +
        "]}}";
    struct Row {
        const char* name;
        std::string document;
        const char* message;
    };
    const Row rows[] = {
        {"a main scene", R"({"scenes": [)" + one + "," + broken + "]}",
         "Scene \u201cIntro\u201d: Missing integer tsDuration"},
        {"a scene without a name", R"({"scenes": [{"id": 4, "type": 8, "tsType": "1"}]})",
         "Scene 4: Missing integer tsType"},
        {"an element of a scene",
         R"({"scenes": [{"id": 1, "name": "A", "children": [{"id": 2}]}]})",
         "Scene \u201cA\u201d: Missing integer type"},
        {"the across-scene layer",
         R"({"scenes": [)" + one + R"(], "acrossScenes": [{"id": 9, "name": "Across",
             "children": [{"id": 2, "type": 13}]}]})",
         "Scene \u201cAcross\u201d: Unsupported element type 13"},
        {"a symbol's scene", R"({"scenes": [)" + one + R"(], "resources": [)" + inner + "]}",
         "Symbol \u201cInner\u201d: Unsupported element type 10"},
        {"a symbol inside a symbol",
         R"({"scenes": [)" + one + R"(], "resources": [{"id": 7, "type": 3, "name": "Outer",
             "symbolData": {"scenes": [)" +
             one + R"(], "resources": [)" + inner + "]}}]}",
         "Symbol \u201cOuter\u201d: Unsupported element type 10"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // outcome() also marks failures that are not of the invalid-data kind, so this checks that
        // putting the name in front of a message leaves the error's kind as it was.
        EXPECT_EQ(outcome(player_of(json_of(row.document))), row.message);
    }
}

TEST(PlayerDocument, BreakpointLayoutsAreReadWhenAsked) {
    // The breakpoint entry is a bare 5 instead of a pair. Without ReadLayouts::Yes the list is not
    // interpreted and the export succeeds; with it the same document fails, and with a kind of
    // error other than invalid data.
    const json::Value document =
        json_of(R"({"scenes": [)" + scene(1, 10) + R"(], "layoutBreakpoints": {"h": [5]}})");
    EXPECT_TRUE(player_of(document));
    EXPECT_EQ(outcome(player_of(document, ReadLayouts::Yes)),
              "(not invalid data) Invalid breakpoint list");
}

std::string audio(int id) {
    return R"({"id": )" + std::to_string(id) + R"(, "type": 1})";
}
std::string video(int id) {
    return R"({"id": )" + std::to_string(id) + R"(, "type": 2})";
}
// The second number must be the id of an entry in the document's resource table; the counter
// follows it to find the symbol's own media.
std::string symbol_element(int id, int resource) {
    return R"({"id": )" + std::to_string(id) + R"(, "type": 7, "resourceId": )" +
           std::to_string(resource) + "}";
}
// A symbol resource whose document's one scene holds the children.
std::string symbol_resource(int id, std::string_view children) {
    return R"({"id": )" + std::to_string(id) + R"(, "type": 3, "name": "s", "symbolData": {
        "align": 4, "autofit": false, "scenes": [)" +
           scene(1, 100, children) + "]}}";
}

TEST(PlayerDocument, MediaCounts) {
    struct Row {
        const char* name;
        std::string document;
        const char* expected;
    };
    // "mm" holds the audio count, then the video count. The first row has scenes with 2 audios and
    // 0 videos, and 1 audio and 3 videos; each kind takes its own maximum, giving [2,3] although
    // no single scene has both. The across-scene layer is added on top, so one more of each gives
    // [3,4]. An audio inside a symbol placed twice counts 4, not 2. The failures here carry no
    // scene name, unlike those of a scene's conversion.
    const Row rows[] = {
        {"the most of each kind in one scene, each on its own",
         R"({"scenes": [)" + scene(1, 10, "[" + audio(2) + "," + audio(3) + "]") + "," +
             scene(2, 10, "[" + audio(2) + "," + video(3) + "," + video(4) + "," + video(5) + "]") +
             "]}",
         "[2,3]"},
        {"plus the across-scene layer's",
         R"({"scenes": [)" + scene(1, 10, "[" + audio(2) + "," + audio(3) + "]") + "," +
             scene(2, 10, "[" + audio(2) + "," + video(3) + "," + video(4) + "," + video(5) + "]") +
             R"(], "acrossScenes": [)" + scene(1, 10, "[" + audio(7) + "," + video(8) + "]") + "]}",
         "[3,4]"},
        {"nested in groups",
         R"({"scenes": [)" +
             scene(1, 10, R"([{"id": 2, "type": 6, "children": [)" + audio(3) + "]}]") + "]}",
         "[1,0]"},
        {"a symbol of one audio placed twice counts four",
         R"({"resources": [)" + symbol_resource(9, "[" + audio(2) + "]") + R"(], "scenes": [)" +
             scene(1, 10, "[" + symbol_element(2, 9) + "," + symbol_element(3, 9) + "]") + "]}",
         "[4,0]"},
        {"a symbol element without its symbol counts nothing",
         R"({"resources": [{"id": 9, "type": 0}], "scenes": [)" +
             scene(1, 10, "[" + symbol_element(2, 9) + "]") + "]}",
         "[0,0]"},
        {"a symbol element needs its resource id",
         R"({"scenes": [)" + scene(1, 10, R"([{"id": 2, "type": 7}])") + "]}",
         "Missing integer resourceId"},
        {"a symbol holding itself",
         R"({"resources": [)" + symbol_resource(9, "[" + symbol_element(2, 9) + "]") +
             R"(], "scenes": [)" + scene(1, 10, "[" + symbol_element(2, 9) + "]") + "]}",
         "Circular symbol reference"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(member_of(json_of(row.document), "mm"), row.expected);
    }
}

// A chain of symbols: the main scene places symbol 1, symbol n places n + 1.
json::Value symbol_chain(int length) {
    // For length 3 the scene places symbol 1, which places 2, which places 3, and symbol 3 is
    // empty. The last symbol must have no children: pointing it at an id outside the table would
    // end the chain differently, and pointing it back would make a cycle.
    std::string resources;
    for (int id = 1; id <= length; ++id) {
        if (id > 1)
            resources += ",";
        resources +=
            symbol_resource(id, id < length ? "[" + symbol_element(2, id + 1) + "]" : "[]");
    }
    return json_of(R"({"resources": [)" + resources + R"(], "scenes": [)" +
                   scene(1, 10, "[" + symbol_element(2, 1) + "]") + "]}");
}

TEST(PlayerDocument, SymbolsNestAsDeepAsThePlaybackModelPlays) {
    // A chain of exactly the limit must still export, which guards against a check that is off by
    // one. The chain of 50 is longer than the limit and must be refused.
    EXPECT_EQ(member_of(symbol_chain(max_symbol_depth), "mm"), "[0,0]");
    EXPECT_EQ(member_of(symbol_chain(50), "mm"), nested_symbols_message);
    // The chain is kept in a variable because the pointer that find() returns leads into it and
    // must stay valid during the call. Calling the counter directly shows that it enforces the
    // depth itself, without relying on the exporter.
    const json::Value chain = symbol_chain(50);
    auto counts = document_media_counts(chain, *chain.find("resources"));
    ASSERT_FALSE(counts);
    EXPECT_EQ(counts.error().message, nested_symbols_message);

    // Symbol documents inside symbol documents, as deep as the JSON reader
    // allows, stop at the same depth.
    json::Value data = json_of(R"({"scenes": [)" + scene(1, 10) + "]}");
    // Every pass moves the document built so far into the symbolData of a new one. The right-hand
    // side is complete before it is assigned, so moving out of data within it is fine. No scene
    // here places a symbol, so the depth is reached by nested resource tables alone and not by
    // symbol elements.
    for (int level = 0; level < 60; ++level)
        data =
            json::Object{{"resources", json::Array{json::Object{{"id", json::Value::integer(1)},
                                                                {"type", json::Value::integer(3)},
                                                                {"symbolData", std::move(data)}}}},
                         {"scenes", json::Array{json_of(scene(1, 10))}}};
    EXPECT_EQ(outcome(export_symbol_data(data, {}, json::Array{}, IncludeActions::Yes)),
              nested_symbols_message);
    // Null symbol data is treated as a document without scenes and gives the ordinary message for
    // that.
    EXPECT_EQ(outcome(export_symbol_data(json::Value(), {}, json::Array{}, IncludeActions::Yes)),
              "No scenes to export");
}

TEST(PlayerDocument, ResourceRecordsByKind) {
    struct Row {
        const char* name;
        const char* resources;
        const char* expected;
    };
    // A record is the id, the kind, the name and then what the kind needs. Positions matter: WebP
    // without inline SVG leaves null in the SVG's place, so the WebP name stays sixth. File names
    // have "#", "?" and "%" escaped, but an address starting with a scheme or "//" is kept, as is
    // a value that is not text. A package is replaced where it stood, between resources 1 and 4,
    // and one without entries leaves nothing. Type 99 passes when deleted because the mark is
    // looked at before the type.
    const Row rows[] = {
        {"an image", R"([{"id": 1, "type": 0, "name": "a", "fileName": "a#1.png"}])",
         R"([[1,0,"a","a%231.png"]])"},
        {"with WebP but no inline SVG",
         R"([{"id": 1, "type": 0, "name": "a", "fileName": "a.png", "webpFileName": "a?.webp"}])",
         R"([[1,0,"a","a.png",null,"a%3F.webp"]])"},
        {"with both", R"([{"id": 1, "type": 0, "name": "a", "fileName": "a.svg",
                           "inlineSvg": "<svg/>", "webpFileName": "a.webp"}])",
         R"([[1,0,"a","a.svg","<svg/>","a.webp"]])"},
        {"absolute addresses stay", R"([{"id": 1, "type": 7, "fileName": "https://x/a#b"},
                                        {"id": 2, "type": 9, "fileName": "//cdn/a#b"},
                                        {"id": 3, "type": 9, "fileName": 5}])",
         R"([[1,7,null,"https://x/a#b"],[2,9,null,"//cdn/a#b"],[3,9,null,5]])"},
        {"media files", R"([{"id": 1, "type": 1, "name": "m", "fileNames": ["a%.mp3", 4]},
                            {"id": 2, "type": 2, "name": "v", "fileNames": "v.mp4"}])",
         R"([[1,1,"m",["a%25.mp3",4]],[2,2,"v","v.mp4"]])"},
        {"fonts, scripts and style sheets",
         R"([{"id": 1, "type": 4, "name": "f"}, {"id": 2, "type": 5}, {"id": 3, "type": 6}])",
         R"([[1,4,"f"]])"},
        {"a package stands as its files", R"([{"id": 1, "type": 4},
            {"id": 2, "type": 8, "packageEntries": [[20, 7, "index.html", "p/index.html"],
                                                    [21, 7, "b.html", "p/b.html"]]},
            {"id": 3, "type": 8}, {"id": 4, "type": 4}])",
         R"([[1,4,null],[20,7,"index.html","p/index.html"],[21,7,"b.html","p/b.html"],)"
         R"([4,4,null]])"},
        {"deleted entries are passed over unread", R"([{"deleted": true, "type": 99}])", "[]"},
        {"a symbol", R"([{"id": 5, "type": 3, "name": "s", "symbolData": {"align": 132,
            "autofit": true, "width": 100, "resources": [{"id": 1, "type": 4}],
            "scenes": [{"id": 1, "type": 8, "tsType": 0,
                        "timelines": {"timelines": [{"id": 1, "duration": 700}]}}]}}])",
         R"([[5,3,"s",{"af":true,"align":132,"ascene":{"aa":true,"autoKeyTime":0,)"
         R"("currentTime":0,"id":1,"k":8,"n":"Across-Scene Layer","rp":[[0,0,{"f":[0],)"
         R"("fe":[0,0,100,100,100,0,0,0],"l":["none"],"pso":[50,50,1200,1],)"
         R"("r":[0,0,"100%","100%",0]}]],"sceneLayer":1,"st":[0,0],"timelines":[{"dur":0,)"
         R"("id":1,"n":"Timeline"}]},"dur":700,"scenes":[{"aa":null,"autoKeyTime":0,)"
         R"("currentTime":0,"id":1,"k":8,"n":null,"rp":[],"sceneLayer":0,"st":[0,0],)"
         R"("timelines":[{"dur":700,"id":1,"n":null}]}]}]])"},
        {"kind 10", R"([{"id": 1, "type": 10}])", "Unsupported resource type 10"},
        {"a kind that is no integer", R"([{"id": 1, "type": "0"}])", "Missing integer type"},
        {"package entries that are no list", R"([{"id": 1, "type": 8, "packageEntries": {}}])",
         "Expected an array"},
        {"a table that is no list", R"({})", "Expected an array"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const json::Value document =
            json_of(R"({"scenes": [)" + scene(1, 10) + R"(], "resources": )" + row.resources + "}");
        EXPECT_EQ(member_of(document, "resources"), row.expected);
    }
}

TEST(PlayerDocument, NestingPastTheReadersLimitIsRefusedBeforeAnyConversion) {
    // Two hundred nested arrays go past the reader's limit while the text stays well formed, so
    // depth is the sole reason for refusing it.
    const std::string deep =
        R"({"scenes": [)" + std::string(200, '[') + std::string(200, ']') + "]}";
    // json::parse is called directly because json_of() would record the expected parse error as a
    // test failure. Only the start of the message is compared below, which leaves the rest of the
    // reader's wording free.
    auto document = json::parse(deep);
    ASSERT_FALSE(document);
    EXPECT_TRUE(document.error().message.starts_with("recursion limit exceeded"))
        << document.error().message;
}

} // namespace
} // namespace kesmo::html_export
