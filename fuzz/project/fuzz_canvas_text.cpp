// Stage text commands from anywhere against a fixed small project (responsive
// layouts, a keyed text, an across-scene text, auto-keyframe mode on):
// nothing crashes or trips a sanitizer, a refusal carries a message, the
// project the command ran on is never changed, a change's splices lead from
// the old text to the new one, and no number written is out of the finite
// doubles.
//
// The input is read as JSON: the record itself, or {"record": ...,
// "scene": <the window's scene id>}.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include <kesmo/json/json.hpp>
#include <kesmo/project/document/diff.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/properties/canvas_text.hpp>

#include "fuzz_checks.hpp"

namespace json = kesmo::json;
namespace project = kesmo::project;

namespace {

using kesmo::fuzzing::check;
using kesmo::fuzzing::part;

// Aborts with the parser's message when the fixture itself is bad, which keeps that case apart
// from a failed property.
project::Project parsed(std::string text) {
    auto project = project::parse_manifest(std::move(text));
    if (!project) {
        std::fprintf(stderr, "fixture: %s\n", project.error().message.c_str());
        std::abort();
    }
    return std::move(*project);
}

// Parsed once and shared by all inputs, hence const. The current horizontal layout is 1, and text
// 1001 has its own record there as well as in layout 0. Its animation exists for layout 1 only,
// with two keyed properties and a preset whose counts match the two words of "a b". The
// across-scene text reuses id 1001, has a record for layout 1 alone and starts with empty html.
const project::Project& opened() {
    static const project::Project value = parsed(R"({"document":{"docVersion":4,
  "width":800,"height":600,"autoKeyframeMode":true,
  "layoutBreakpoints":{"responsiveMode":true,"hCurrentId":1,"vCurrentId":0,"nextId":2,"h":[[1,768]],"v":[]},
  "resources":[],
  "scenes":[{"id":1,"name":"One","nextChildId":1003,"children":[
    {"id":1001,"type":4,"name":"Text","respProps":[
      {"hLayoutId":0,"vLayoutId":0,"values":{"path":{"l":0,"t":0,"w":200,"h":40,"unitX":0,"unitY":0,"unitW":0,"unitH":0},
        "text":{"html":"<p>a b</p>","fontSize":12,"color":-16777216,"minHeight":10}}},
      {"hLayoutId":1,"vLayoutId":0,"values":{"inherit":[23],"path":{"l":0,"t":0,"w":200,"h":40,"unitX":0,"unitY":0,"unitW":0,"unitH":0},
        "text":{"html":"<p>a b</p>","fontSize":12,"color":-65536}}}]},
    {"id":1002,"type":11,"name":"Free","respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"autoshapeType":591}}]}],
    "timelines":{"current_timeline":1,"timelines":[{"id":1,"name":"Main","duration":1000,"respAnims":[
      {"hLayoutId":1,"vLayoutId":0,"animations":[{"element_id":1001,"inherit":[25],"keyframes":[
        {"type":25,"unit":"px","keyValues":[{"time":0,"value":{"val":10}},{"time":1000,"value":{"val":30}}],
         "keyframeSegments":[{"easingCurve":0,"hasTransition":true}]},
        {"type":23,"unit":"color","keyValues":[{"time":0,"value":{"rgba":-16777216}},{"time":1000,"value":{"rgba":-1}}],
         "keyframeSegments":[{"easingCurve":3,"hasTransition":true}]}],
        "preset_anims":[{"effectId":2000,"effectOptions":{"textAnim":2,"textAnimDelay":20,"animObject":true},
          "wordCount":2,"letterCount":2,"keyframes":[{"type":14,"keyValues":[{"time":0,"value":{"val":0}},{"time":500,"value":{"val":1}}],
          "keyframeSegments":[{"easingCurve":0,"hasTransition":true}]}]}]}]}]}]}}],
  "acrossScenes":[{"id":100,"name":"Across","nextChildId":1002,"children":[
    {"id":1001,"type":5,"name":"Over","respProps":[{"hLayoutId":1,"vLayoutId":0,"values":{"text":{"html":""}}}]}]}]},
  "locations":{}})");
    return value;
}

// Walks the tree depth first and stops at the first number that is not finite. JSON grammar allows
// a number such as 1e999 that no finite double can hold, so parsing alone would not prove the
// written text sound. Nulls, strings and booleans pass through the default case.
bool all_numbers_finite(const json::Value& value) {
    switch (value.kind()) {
    case json::Kind::number:
        return std::isfinite(*value.as_double());
    case json::Kind::array:
        for (const json::Value& item : value.as_array())
            if (!all_numbers_finite(item))
                return false;
        return true;
    case json::Kind::object:
        for (const auto& member : value.as_object())
            if (!all_numbers_finite(member.second))
                return false;
        return true;
    default:
        return true;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto input = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!input)
        return 0;
    // Without a "record" member, or when the input is not an object, the whole input is the
    // record.
    const json::Value& record = part(*input, "record");
    const json::Value* scene = input->is_object() ? input->find("scene") : nullptr;
    // A missing or non-integer "scene" becomes 1, the id of the fixture's one ordinary scene. Any
    // other integer is passed on unchanged, so ids that match no scene are tried too.
    const std::int64_t scene_id =
        scene != nullptr ? scene->as_integer().value_or(1) : std::int64_t{1};

    const project::Project& project = opened();
    // Taken before the command runs, this text serves as the starting point for the splices and as
    // the reference for the final comparison.
    const std::string before = *project::write_manifest_text(project);
    auto outcome = project::run_canvas_text_command(project, scene_id, record);
    check(outcome || !outcome.error().message.empty());
    // A command may succeed without changing anything; only a changed outcome has a new project,
    // base and splices to examine.
    if (outcome && outcome->is_changed()) {
        const std::string after = *project::write_manifest_text(*outcome->changed);
        // The splices are positions in the base text. They are applied to the earlier text on the
        // next line, so the two must be identical first.
        check(outcome->base == before);
        check(project::apply_text_splices(before, outcome->splices) == after);
        // The whole new text is parsed again, not just the edited part. The fixture's own numbers
        // are finite, so a number that fails here came from the command.
        auto written = json::parse(after);
        check(written && all_numbers_finite(*written));
    }
    // Holds after success as well: the change belongs in the outcome's own project, and the shared
    // one must stay as it was for the next input.
    check(*project::write_manifest_text(project) == before);
    return 0;
}
