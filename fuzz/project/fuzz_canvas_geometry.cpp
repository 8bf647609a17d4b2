// Stage move commands from anywhere against a fixed small project: nothing
// crashes or trips a sanitizer, a refusal carries a message, and the
// project the command ran on is never changed.
//
// The input is read as JSON: an array is a command's `actions`, an object
// is taken as {"actions": ..., "text": ...}.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <kesmo/json/json.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/layouts/canvas_layout_edit.hpp>
#include <kesmo/project/properties/canvas_actions.hpp>

#include "fuzz_checks.hpp"

namespace json = kesmo::json;
namespace project = kesmo::project;

namespace {

using kesmo::fuzzing::check;

// A fixture that fails to parse is reported on stderr and aborts the run, so a mistake in the
// fixture text shows itself by its message and is not mistaken for a finding about the input.
project::Project parsed(std::string text) {
    auto project = project::parse_manifest(std::move(text));
    if (!project) {
        std::fprintf(stderr, "fixture: %s\n", project.error().message.c_str());
        std::abort();
    }
    return std::move(*project);
}

// The fixture is parsed on the first call and the same object serves each later input, so a
// command that altered it would spoil the runs that follow. Element 1001 has one record for layout
// 0 and one for layout 1, and its keyframes sit at times 0 and 1000. Id 1001 occurs twice, in
// scene 1 and under the across-scene 100.
const project::Project& opened() {
    static const project::Project value = parsed(R"({"document":{"docVersion":4,
  "width":800,"height":600,
  "layoutBreakpoints":{"responsiveMode":true,"hCurrentId":0,"vCurrentId":0,"nextId":2,"h":[[1,0]],"v":[]},
  "resources":[],
  "scenes":[{"id":1,"name":"One","nextChildId":1003,"children":[
    {"id":1001,"type":11,"name":"Free","respProps":[
      {"hLayoutId":0,"vLayoutId":0,"values":{"path":{"l":0,"t":0,"w":40,"h":40,"unitX":1,"unitY":0,"unitW":0,"unitH":0},"transform":{"scaleX":1}}},
      {"hLayoutId":1,"vLayoutId":0,"values":{"inherit":[4],"path":{"l":0,"t":0,"w":40,"h":40,"unitX":0,"unitY":0,"unitW":0,"unitH":0}}}]},
    {"id":1002,"type":6,"name":"G","children":[]}],
    "timelines":{"current_timeline":1,"timelines":[{"id":1,"name":"Main","duration":1000,"respAnims":[
      {"hLayoutId":0,"vLayoutId":0,"animations":[{"element_id":1001,"inherit":[],"keyframes":[
        {"type":6,"keyValues":[{"time":0,"type":26,"value":{"x":0,"y":0}},{"time":1000,"type":26,"value":{"x":9,"y":0}}],
         "keyframeSegments":[{"easingCurve":0,"hasTransition":true}],
         "motionPath":{"points":[{"time":0,"x":0,"y":0,"x1":0,"y1":0,"x2":0,"y2":0},
                                 {"time":1000,"x":9,"y":0,"x1":9,"y1":0,"x2":9,"y2":0}]}}],
        "preset_anims":[]}]}]}]}}],
  "acrossScenes":[{"id":100,"name":"Across","nextChildId":1002,"children":[{"id":1001,"type":5,"name":"Over"}]}]},
  "locations":{}})");
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto input = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!input)
        return 0;
    // Any input that is not an object, a bare number included, goes to the commands whole as their
    // actions.
    json::Value actions = *input;
    std::string text;
    if (input->is_object()) {
        const json::Value* given = input->find("actions");
        // An object without "actions" hands on a default Value, so the commands also have to cope
        // with no actions at all.
        actions = given != nullptr ? *given : json::Value();
        if (const json::Value* label = input->find("text"); label && label->is_string())
            text = label->as_string();
    }
    const project::Project& project = opened();
    const std::string before = *project::write_manifest_text(project);
    // The pairs name 1001 twice, with 0 and with 1, next to the childless element 1002.
    const std::vector<std::pair<std::int64_t, std::int64_t>> selection = {
        {1001, 0}, {1002, 0}, {1001, 1}};

    auto layout = project::canvas_layout_edit(project, actions);
    check(layout || !layout.error().message.empty());
    // The layout edit has three outcomes: a refusal, a result, or success with nothing in it. Only
    // the last goes on to the geometry action, so a refusal or a layout result ends the command
    // here.
    if (layout && !*layout) {
        auto geometry =
            project::canvas_geometry_action(project, {1, 1, 500, selection}, actions, text);
        check(geometry || !geometry.error().message.empty());
        // The undo name is asked for even when the geometry action refused, so it must be
        // non-empty for whatever actions and text reach this point.
        check(!project::canvas_geometry_undo_name(actions, text).empty());
    }
    // Comparing the whole written text catches a change anywhere in the shared project, whichever
    // of the calls made it.
    check(*project::write_manifest_text(project) == before);
    return 0;
}
