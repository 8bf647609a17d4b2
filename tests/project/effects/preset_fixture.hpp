/*
 * Builds, as JSON text, the one-scene document that operations run on, and reads values back from
 * the result. manifest pastes a Fixture's strings into a fixed frame; fade and layouts_with
 * produce text for its `anims`, and on writes the request for one element. Nothing is escaped or
 * checked while pasting, so each piece must be valid JSON at the place where it lands.
 */
#pragma once

// The document the preset tests edit, and small readers of a run's result.

#include <string>
#include <string_view>

#include <kesmo/json/json.hpp>

#include "../operation_run.hpp"

namespace kesmo::project::testing::presets {

// What a fixture varies: the breakpoint state, the timeline's duration and
// further members, and its `respAnims`.
struct Fixture {
    // Bare members without braces or a closing comma, since manifest adds the comma. It also adds
    // `h` and `v`, which must not be repeated here.
    std::string breakpoints = R"("responsiveMode":false)";
    std::string timeline = R"("duration":0)";
    // A whole array, brackets included.
    std::string anims = "[]";
    std::string stage = R"("width":800,"height":600)";
    // Pasted directly behind the scenes array, so a non-empty value must begin with its own comma.
    std::string across; // members after `scenes`, such as `acrossScenes`
};

// Scene 1 with layouts (0, 0) and (1, 0): text 3 (three words in the base
// layout, one in (1, 0)), boxes 4 and 5 (placed in percent), locked boxes 6,
// 7 and 8.
inline std::string manifest(const Fixture& fixture) {
    // Boxes have values for the base layout only. Box 5 alone gets unitX 1; the others keep 0.
    auto box = [](int id, bool locked, std::string_view unit_x = "0") {
        return R"({"id":)" + std::to_string(id) + R"(,"type":5,"name":"Box )" + std::to_string(id) +
               R"(")" + (locked ? R"(,"isLocked":true)" : "") +
               R"(,"respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"path":{"l":0,"t":0,)" +
               R"("w":10,"h":10,"unitX":)" + std::string(unit_x) +
               R"(,"unitY":0,"unitW":0,"unitH":0}}}]})";
    };
    return R"({"document":{"docVersion":4,"resources":[],)" + fixture.stage + R"(,
      "layoutBreakpoints":{)" +
           fixture.breakpoints + R"(,"h":[[1,0]],"v":[]},
      "scenes":[{"id":1,"name":"S","type":8,"respProps":[
          {"hLayoutId":0,"vLayoutId":0,"values":{}},{"hLayoutId":1,"vLayoutId":0,"values":{}}],
        "children":[{"id":3,"type":4,"name":"Title","respProps":[
            {"hLayoutId":0,"vLayoutId":0,"values":{"path":{"l":10,"t":20,"w":100,"h":50,"unitX":0,"unitY":0,"unitW":0,"unitH":0},
              "text":{"html":"Hello big world"}}},
            {"hLayoutId":1,"vLayoutId":0,"values":{"path":{"l":10,"t":20,"w":100,"h":50,"unitX":0,"unitY":0,"unitW":0,"unitH":0},
              "text":{"html":"Hi"}}}]},)" +
           box(4, false) + "," + box(5, false, "1") + "," + box(6, true) + "," + box(7, true) +
           "," + box(8, true) + R"(],
        "timelines":{"current_timeline":1,"timelines":[{"id":1,"name":"Timeline",)" +
           fixture.timeline + R"(,"respAnims":)" + fixture.anims + "}]}}]" + fixture.across + "}}";
}

// A value for Fixture::breakpoints that makes layout (1, 0) current.
inline constexpr const char* breakpoint_current =
    R"("responsiveMode":true,"hCurrentId":1,"vCurrentId":0)";
inline constexpr const char* base_current =
    R"("responsiveMode":true,"hCurrentId":0,"vCurrentId":0)";

inline constexpr const char* timeline_path = "/scenes/0/timelines/timelines/0";
// Not the JSON of Fixture::anims but the pointer to where that JSON ends up.
inline const std::string anims = std::string(timeline_path) + "/respAnims";

// A stored fade of element 3 from `start` to `end` ms with an id and row.
inline std::string fade(int id, int start, int end, int row = 0, std::string_view name = "Fade") {
    const std::string s = std::to_string(start);
    const std::string e = std::to_string(end);
    // The keys follow start and end while effectOrg stays at 0 to 500, so fade(1, 1000, 3000) is a
    // fade stretched to 2000 ms. The counts fit the base text: 3 words and 5 + 3 + 5 = 13 letters.
    return R"({"effectId":)" + std::to_string(id) + R"(,"effectName":")" + std::string(name) +
           R"(","effectLayer":)" + std::to_string(row) +
           R"(,"effectBitmap":"entrance_fade_in","effectOrg":[[14,0,500],[15,0,500]],
        "effectOptions":{"animObject":true,"delayEasing":0,"textAnim":0,"textAnimDelay":5,
          "textDirection":-3,"textPosition":0},
        "element_id":3,"wordCount":3,"letterCount":13,"auto_orient":false,"auto_morph":true,
        "inherit":[],"preset_anims":[],"keyframes":[
        {"type":14,"unit":"%","keyValues":[
          {"time":)" +
           s + R"(,"type":6,"value":{"val":0},"valueMinus":{"val":1}},
          {"time":)" +
           e + R"(,"type":6,"value":{"val":1},"valueMinus":{"val":1}}],
         "keyframeSegments":[{"easingCurve":2,"hasTransition":true}]},
        {"type":15,"unit":"","keyValues":[
          {"time":)" +
           s + R"(,"type":6,"value":{"val":1},"valueMinus":{"val":0}},
          {"time":)" +
           e + R"(,"type":6,"value":{"val":1},"valueMinus":{"val":1}}],
         "keyframeSegments":[{"easingCurve":0,"hasTransition":false}]}]})";
}

// respAnims with element 3's presets in the layouts given.
inline std::string layouts_with(std::string_view base_presets, std::string_view breakpoint_presets,
                                std::string_view breakpoint_inherit = "[]") {
    // Presets go inside brackets written here, so several are joined with commas and none is an
    // empty string. breakpoint_inherit replaces a whole array and brings its own brackets.
    return R"([{"hLayoutId":0,"vLayoutId":0,"animations":[{"element_id":3,"auto_orient":false,
        "auto_morph":true,"inherit":[],"keyframes":[],"preset_anims":[)" +
           std::string(base_presets) + R"(]}]},
      {"hLayoutId":1,"vLayoutId":0,"animations":[{"element_id":3,"auto_orient":false,
        "auto_morph":true,"inherit":)" +
           std::string(breakpoint_inherit) + R"(,"keyframes":[],"preset_anims":[)" +
           std::string(breakpoint_presets) + "]}]}]";
}

// `rest` holds further members without a leading comma, which is added only when there are some.
inline std::string on(int element, std::string_view rest = "") {
    return R"({"scene_id":1,"timeline_id":1,"element_id":)" + std::to_string(element) +
           (rest.empty() ? "" : ",") + std::string(rest) + "}";
}

// The reference points into the run's document, so the run must outlive it. A pointer that leads
// nowhere gives a static placeholder string, and the comparison then fails with readable text.
inline const json::Value& at(const OperationRun& run, const std::string& pointer) {
    static const json::Value missing("<missing>");
    const json::Value* value = run.document_after.at_pointer(pointer);
    return value != nullptr ? *value : missing;
}

} // namespace kesmo::project::testing::presets
