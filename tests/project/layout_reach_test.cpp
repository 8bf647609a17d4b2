// Every edit that walks the layouts of an element, a scene or a timeline
// follows one of the two reach rules: from the current layout (the base
// layout current reaches every layout) or by the responsive mode (responsive
// mode on reaches the current layout alone, the base one too). Each row runs
// its operation on one document in both modes with the base layout and with
// a breakpoint layout stored as current, and lists the layouts it changed.

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/document/project_layout.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/effects/preset_operations.hpp>
#include <kesmo/project/keyframes/keyframe_operation.hpp>
#include <kesmo/project/keyframes/path_keys.hpp>
#include <kesmo/project/keyframes/playhead_keys.hpp>
#include <kesmo/project/keyframes/property_keyframes.hpp>
#include <kesmo/project/keyframes/shape_motion_path.hpp>
#include <kesmo/project/layouts/arrange_positions.hpp>
#include <kesmo/project/layouts/match_reference_size.hpp>
#include <kesmo/project/model/animation/motion_anchors.hpp>
#include <kesmo/project/properties/flip_elements.hpp>
#include <kesmo/project/properties/override_removal.hpp>
#include <kesmo/project/records/breakpoints.hpp>
#include <kesmo/project/records/layout_reach.hpp>
#include <kesmo/project/records/layout_write.hpp>
#include <kesmo/project/resources/original_size.hpp>
#include <kesmo/project/timelines/animation_override_removal.hpp>
#include <kesmo/project/timelines/bulk_key_edit.hpp>
#include <kesmo/project/timelines/effect_rows.hpp>
#include <kesmo/project/timelines/playback_operation.hpp>

#include "operation_run.hpp"
#include "resources/resource_test_support.hpp"

namespace kesmo::project {
namespace {

using testing::OperationRun;
using testing::parse;

// The default pair is the base layout, (0, 0) in the manifest.
constexpr LayoutPair base{};
// Has to agree with the breakpoint 1 and the hLayoutId 1 entries of the manifest, or the lookups
// by layout would find nothing.
constexpr LayoutPair breakpoint{1, 0};

// One way to open the document. The stored layout is written even with the mode off, to show that
// it has no influence then.
struct Config {
    bool responsive = false;
    LayoutPair stored; // hCurrentId and vCurrentId, whatever the mode
};

// All four combinations of mode and stored layout. The third one, responsive with the base layout,
// is where the two rules part.
const Config configs[] = {
    {false, base},
    {false, breakpoint},
    {true, base},
    {true, breakpoint},
};

std::string config_name(const Config& config) {
    return std::string(config.responsive ? "responsive" : "not responsive") +
           (config.stored.is_base() ? ", base layout stored" : ", breakpoint stored");
}

// Scene 1 (layouts (0, 0) and (1, 0)) holds box 1001, which animates its
// opacity and moves along a path in both layouts and has effects 2000 and
// 2001 in row 0; box 1002; freeform 1003; AutoShape 1004 (base layout
// only); video 1005 of a recorded 320 x 240; sound 1006 (1000 ms). With
// `keeps`, layout (1, 0) keeps an opacity of its own, in its values and in
// its animation.
std::string manifest(const Config& config, bool keeps) {
    // Makes one respProps entry for layout (h, 0). The left edge comes as text, and the extra
    // members follow the path directly, so they need a leading comma.
    auto box = [](int h, std::string_view l, std::string_view extra) {
        return R"({"hLayoutId":)" + std::to_string(h) + R"(,"vLayoutId":0,"values":{"path":{"l":)" +
               std::string(l) +
               R"(,"t":10,"w":100,"h":50,"unitX":0,"unitY":0,"unitW":0,"unitH":0,"coordinateType":0})" +
               std::string(extra) + "}}";
    };
    // 14 is the type of the opacity record, and naming it in "inherit" marks the value as the
    // layout's own. Without `keeps`, the breakpoint repeats the base opacity and claims nothing,
    // so a removal would find nothing to remove there.
    const std::string own =
        keeps ? R"(,"opacity":0.5,"inherit":[14])" : R"(,"opacity":1,"inherit":[])";
    // Two keys, at 0 and 1000, so a key at 500 falls between them and the pair can be inverted.
    const std::string opacity =
        R"({"type":14,"unit":"%","keyValues":[{"time":0,"type":6,"value":{"val":1},"valueMinus":{"val":1}},
          {"time":1000,"type":6,"value":{"val":0},"valueMinus":{"val":0}}],
        "keyframeSegments":[{"easingCurve":0,"hasTransition":true}]})";
    // A single key with another value, so that the animation kept by the breakpoint differs
    // visibly from the base one.
    const std::string own_opacity =
        R"({"type":14,"unit":"%","keyValues":[{"time":0,"type":6,"value":{"val":0.5},"valueMinus":{"val":0.5}}],
        "keyframeSegments":[]})";
    // The two points carry the same times as the two keys. Moving the second anchor therefore
    // touches a point that has a key.
    const std::string motion =
        R"({"type":6,"unit":"px","keyValues":[{"time":0,"type":26,"value":{"x":0,"y":0},"valueMinus":{"x":0,"y":0}},
          {"time":1000,"type":26,"value":{"x":100,"y":0},"valueMinus":{"x":100,"y":0}}],
        "keyframeSegments":[{"easingCurve":0,"hasTransition":true}],
        "motionPath":{"points":[
          {"time":0,"startpoint":true,"closepath":false,"x":0,"y":0,"x1":0,"y1":0,"x2":0,"y2":0},
          {"time":1000,"startpoint":false,"closepath":false,"x":100,"y":0,"x1":100,"y1":0,"x2":100,"y2":0}]}})";
    // Only the opacity record and the "inherit" list depend on the flag; motion path and effects
    // are the same in both layouts. The base layout is always built with false, as it has nothing
    // above it to differ from.
    auto animation = [&](bool own_layout) {
        return R"({"element_id":1001,"inherit":)" + std::string(own_layout ? "[14]" : "[]") +
               R"(,"auto_orient":false,"auto_morph":true,"keyframes":[)" +
               (own_layout ? own_opacity : opacity) + "," + motion +
               R"(],"preset_anims":[{"effectId":2000,"effectName":"A","effectLayer":0},
                                    {"effectId":2001,"effectName":"B","effectLayer":0}]})";
    };
    // 40 x 40 in both layouts, the size that the sampled outline of the path keys row states.
    const std::string free_path =
        R"({"l":0,"t":0,"w":40,"h":40,"unitX":0,"unitY":0,"unitW":0,"unitH":0})";
    // The order of the children matters, since the rows pick elements by index: 0 is box 1001 and
    // 1 is box 1002. Only 1001 is animated, so an operation on another element has to create the
    // animation in each layout it reaches. Every layout entry an operation may reach exists
    // beforehand, except that AutoShape 1004 has no breakpoint entry and the sound has no
    // respProps at all.
    return R"({"document":{"docVersion":4,"width":800,"height":600,
  "layoutBreakpoints":{"responsiveMode":)" +
           std::string(config.responsive ? "true" : "false") + R"(,"hCurrentId":)" +
           std::to_string(config.stored.horizontal) +
           R"(,"vCurrentId":0,"nextId":2,"h":[[1,600]],"v":[]},
  "resources":[{"id":8,"type":2,"fileName":"film.mp4","mediaW":320,"mediaH":240},{"id":10,"duration":1000}],
  "scenes":[{"id":1,"name":"S","type":8,"nextChildId":1010,
    "respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{}},{"hLayoutId":1,"vLayoutId":0,"values":{}}],
    "children":[
      {"id":1001,"type":5,"name":"Box","respProps":[)" +
           box(0, "10", R"(,"opacity":1,"inherit":[])") + "," + box(1, "10", own) + R"(]},
      {"id":1002,"type":5,"name":"Other","respProps":[)" +
           box(0, "300", "") + "," + box(1, "300", R"(,"inherit":[])") + R"(]},
      {"id":1003,"type":11,"name":"Free","respProps":[
        {"hLayoutId":0,"vLayoutId":0,"values":{"path":)" +
           free_path + R"(}},
        {"hLayoutId":1,"vLayoutId":0,"values":{"inherit":[],"path":)" +
           free_path + R"(}}]},
      {"id":1004,"type":9,"name":"Square","respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{
        "path":{"l":0,"t":0,"w":100,"h":100,"unitX":0,"unitY":0,"unitW":0,"unitH":0}}}]},
      {"id":1005,"type":2,"name":"Film","resourceId":8,"respProps":[
        {"hLayoutId":0,"vLayoutId":0,"values":{"path":{"l":0,"t":0,"w":10,"h":10,"unitX":0,"unitY":0}}},
        {"hLayoutId":1,"vLayoutId":0,"values":{"inherit":[],"path":{"l":0,"t":0,"w":10,"h":10,"unitX":0,"unitY":0}}}]},
      {"id":1006,"type":1,"name":"Sound","resourceId":10}],
    "timelines":{"current_timeline":1,"timelines":[{"id":1,"name":"Main","duration":5000,"respAnims":[
      {"hLayoutId":0,"vLayoutId":0,"animations":[)" +
           animation(false) + R"(]},
      {"hLayoutId":1,"vLayoutId":0,"animations":[)" +
           animation(keeps) + R"(]}]}]}}],
  "acrossScenes":[]},"locations":{}})";
}

// The layouts whose entry changed in the scene record, in a child of the
// scene or in the timeline (an entry made by the edit counts).
std::set<LayoutPair> changed_layouts(const json::Value& before, const json::Value& after) {
    // The lists are compared by their place in the document. They are gathered from the document
    // before the edit, so a child that an edit appended would not be looked at, and an edit that
    // reordered the children would show up as changes.
    std::vector<std::string> lists{"/scenes/0/respProps",
                                   "/scenes/0/timelines/timelines/0/respAnims"};
    if (const json::Value* children = before.at_pointer("/scenes/0/children"))
        for (std::size_t i = 0; i < children->as_array().size(); ++i)
            lists.push_back("/scenes/0/children/" + std::to_string(i) + "/respProps");
    std::set<LayoutPair> changed;
    for (const std::string& list : lists)
        for (LayoutPair layout : {base, breakpoint}) {
            // Entries are looked up by layout pair and not by index, so an entry added in front of
            // another does not make the other count as changed.
            const json::Value* was = layout_entry(before.at_pointer(list), layout);
            const json::Value* is = layout_entry(after.at_pointer(list), layout);
            // An entry that appears or vanishes is a change; two present entries are compared by
            // their full content. The null test must come before the dereference, and the first
            // half has already ruled out that just one of them is null.
            if ((was == nullptr) != (is == nullptr) || (was != nullptr && *was != *is))
                changed.insert(layout);
        }
    return changed;
}

using Runner = std::function<OperationRun(Project&)>;

// For operations that edit the JSON document themselves; the helper supplies the document and
// records it before and after.
OperationRun on_document(Project& project,
                         const std::function<Result<json::Value>(json::Value&)>& edit) {
    return testing::run_document_operation(project, edit);
}

// For operations that take the whole project and return an edit outcome of their own. The result
// is the same kind of run, so the test treats both sorts of row alike.
template <class Operation>
OperationRun through_driver(Project& project, Operation&& operation) {
    return testing::run_operation(project, std::forward<Operation>(operation));
}

// Takes the index among the scene's children, not the element id. The reference goes into the
// document, so writing through it is the edit.
json::Value& element(json::Value& document, int index) {
    return *document.at_pointer("/scenes/0/children/" + std::to_string(index));
}

json::Value& timeline(json::Value& document) {
    return *document.at_pointer("/scenes/0/timelines/timelines/0");
}

// Asks the document for its current layout instead of the config, so a row goes through the same
// mode handling as a real edit.
LayoutPair current_of(const json::Value& document) {
    return document_current_layout(document.find("layoutBreakpoints"));
}

// The stage is 800 x 600 in the base layout and 600 wide at the breakpoint, as in the manifest.
// Both layouts need a size because an operation may reach either.
const ContainerSizes stage_sizes{{base, {800, 600}}, {breakpoint, {600, 600}}};

// Adds the scene, timeline and command to the request. `rest` is the text of the remaining
// members, without a leading comma and never empty, since a comma is written in front of it.
Result<json::Value> bulk(json::Value& document, std::string_view command, std::string_view rest) {
    return bulk_key_edit(document, parse(R"({"scene_id":1,"timeline_id":1,"command":")" +
                                         std::string(command) + R"(",)" + std::string(rest) + "}"));
}

// Selects both opacity keys of box 1001. The times have to match existing keys exactly, here 0 and
// 1000.
constexpr std::string_view opacity_keys =
    R"("keys":[{"element_id":1001,"property":"opacity","time_ms":0},
               {"element_id":1001,"property":"opacity","time_ms":1000}])";

// With the base layout current in responsive mode, FromCurrent reaches (0, 0) and (1, 0), while
// ByResponsiveMode reaches (0, 0) alone.
enum class Rule { FromCurrent, ByResponsiveMode };

// One row: an operation together with the rule it is expected to follow.
struct Site {
    const char* name;
    Rule rule;
    // The flag works in two places and must suit the runner: it gives the manifest an override to
    // remove, and it takes the base layout out of the expected set.
    bool removal; // the base layout is never changed; (1, 0) keeps what is removed
    // Has to make a real change in every layout it reaches. A reached layout that came out equal
    // would be counted as not reached.
    Runner run;
};

// To cover another operation, add a row whose request changes something in both layouts of the
// manifest. The requests differ in their targets for this reason: values that equal the present
// ones would prove nothing.
const Site sites[] = {
    {"keyframe operation", Rule::FromCurrent, false,
     [](Project& project) {
         return on_document(project, [](json::Value& document) {
             // 500 lies between the keys at 0 and 1000, so this inserts a key and does not replace
             // one.
             return keyframe_operation(document, "add_keyframe",
                                       parse(R"({"scene_id":1,"timeline_id":1,"element_id":1001,
                                           "property":"opacity","time_ms":500,"value":0.5})"),
                                       0);
         });
     }},
    {"keyframe button", Rule::FromCurrent, false,
     [](Project& project) {
         // The span passed below refers to this local, which therefore has to live until the run
         // returns.
         const KeyTarget target{1001, 0};
         return through_driver(project, [&] {
             return add_property_keyframe(project, 1, 1, 500, std::span(&target, 1), "opacity");
         });
     }},
    {"playback", Rule::FromCurrent, false,
     [](Project& project) {
         return on_document(project, [&](json::Value& document) {
             // The sound has no animation yet, so the action leaves a new record in the timeline
             // entry of each layout reached. This operation also needs the project, hence the
             // capture.
             return timeline_playback_operation(
                 &project, document, "add_timeline_playback",
                 parse(R"({"scene_id":1,"timeline_id":1,"element_id":1006,"time_ms":0,
                           "action":"media_start"})"));
         });
     }},
    {"key paste", Rule::FromCurrent, false,
     [](Project& project) {
         return on_document(project, [](json::Value& document) {
             // The target time 2000 lies behind the last opacity key at 1000, so the pasted key
             // cannot coincide with one that is already there.
             return bulk(document, "paste", R"("time_ms":2000,"elements":[[1001,0]],
                 "packet":[{"layer":"main","element_id":1001,"auto_orient":null,"auto_morph":null,
                   "channel":{"type":14,"unit":"%","keyValues":[{"time":0,"type":6,"value":{"val":0.3}}],
                     "keyframeSegments":[]}}])");
         });
     }},
    {"effect row move", Rule::FromCurrent, false,
     [](Project& project) {
         return on_document(project, [](json::Value& document) {
             // Effects 2000 and 2001 start in the same row, and only 2000 is named, so moving it
             // down has to separate the two.
             return edit_effect_row(document, parse(R"({"scene_id":1,"timeline_id":1,
                 "element_id":1001,"preset_id":2000,"preset_ids":[2000],"command":"down"})"));
         });
     }},
    {"effect added", Rule::FromCurrent, false,
     [](Project& project) {
         return on_document(project, [](json::Value& document) {
             // Box 1002 has no animation, so the effect shows as a new entry in the animation list
             // of each reached layout.
             return preset_operation(document, "add_timeline_preset_animation",
                                     parse(R"({"scene_id":1,"timeline_id":1,"element_id":1002,
                                         "effect_id":"Entrance/Fade"})"),
                                     json::Array{}, PresetCaller::Tools);
         });
     }},
    {"layout write", Rule::FromCurrent, false,
     [](Project& project) {
         return on_document(project, [](json::Value& document) -> Result<json::Value> {
             // The callback runs for the layouts the write reaches, and the test leaves that
             // choice to the function called here.
             KESMO_TRY(current_element_layout(element(document, 0), current_of(document), 4,
                                              [](json::Value& values, LayoutPair) -> Result<void> {
                                                  // The width is 100 everywhere, so 300 marks each
                                                  // layout for which the callback ran.
                                                  values.find("path")->as_object().set(
                                                      "w", json::Value::integer(300));
                                                  return {};
                                              }));
             // The document was edited in place; the empty value merely satisfies the result type
             // that on_document asks for.
             return json::Value();
         });
     }},
    {"arrange", Rule::FromCurrent, false,
     [](Project& project) {
         return on_document(project, [](json::Value& document) -> Result<json::Value> {
             // The function arranges copies, so nothing reaches the document until a copy is
             // written back.
             std::vector<json::Value> copies{element(document, 0), element(document, 1)};
             KESMO_TRY(arrange_positions(copies, stage_sizes, "align_left",
                                         ArrangeAgainst::Elements, 0, FlexibleLayout::Off,
                                         current_of(document), *document.at_pointer("/scenes/0")));
             // Box 1001 stands at 10 and box 1002 at 300. Aligning to the left edge moves only the
             // second, so its copy alone is stored.
             element(document, 1) = copies[1];
             return json::Value();
         });
     }},
    {"match size", Rule::FromCurrent, false,
     [](Project& project) {
         return on_document(project, [](json::Value& document) -> Result<json::Value> {
             // Box 1002 is 100 wide, so the reference width of 200 changes it; the reference
             // height equals its own 50.
             KESMO_TRY(match_reference_size(element(document, 1), stage_sizes, current_of(document),
                                            "same_width", {200, 50}));
             return json::Value();
         });
     }},
    {"flip", Rule::FromCurrent, false,
     [](Project& project) {
         const SelectedEntry box{1001, 0};
         return through_driver(project, [&] {
             return flip_elements(project, 1, std::span(&box, 1), FlipAxis::Horizontal);
         });
     }},
    {"animation override removal", Rule::FromCurrent, true,
     [](Project& project) {
         return on_document(project, [](json::Value& document) {
             // The breakpoint owns its opacity animation here, and that override is what the call
             // takes away. The base animation has to survive, as the layout falls back to it.
             return remove_animation_override(
                 document, parse(R"({"scene_id":1,"timeline_id":1,"element_id":1001,
                                     "target":{"property":"opacity"}})"));
         });
     }},
    {"motion anchor", Rule::ByResponsiveMode, false,
     [](Project& project) {
         return on_document(project, [](json::Value& document) -> Result<json::Value> {
             // Moves the second anchor of the path from x = 100 to x = 80. Both handles get the
             // same x, so they stay on the anchor and the path remains straight.
             MotionAnchorEdit edit;
             edit.element_id = 1001;
             edit.kind = AnchorEditKind::move;
             edit.index = 1;
             edit.x = edit.x1 = edit.x2 = 80;
             KESMO_TRY(edit_motion_anchor(
                 timeline(document), json::Value::integer(1001), current_of(document),
                 is_responsive_mode(document.find("layoutBreakpoints")), edit, 0));
             return json::Value();
         });
     }},
    {"key segments", Rule::ByResponsiveMode, false,
     [](Project& project) {
         return on_document(project, [](json::Value& document) {
             // Inverting needs at least two keys to trade places, which is why both are selected;
             // no segment is selected with them.
             return bulk(document, "invert", std::string(opacity_keys) + R"(,"segments":[])");
         });
     }},
    {"property change keys", Rule::ByResponsiveMode, false,
     [](Project& project) {
         return on_document(project, [&](json::Value& document) -> Result<json::Value> {
             // A copy taken before the call, because the request needs the element as it was next
             // to the element as it is to become.
             const json::Value before = element(document, 0);
             json::Value after = before;
             // The new opacity is put into every layout entry of `after`, so the choice of layouts
             // that get keys is left to the operation and not settled by the input.
             for (json::Value& entry : after.find("respProps")->as_array())
                 entry.find("values")->as_object().set("opacity", json::Value::number("0.5"));
             const json::Value change = parse(R"({"opacity":0.5})");
             // This and the other locals of the request stay alive for the whole call, however the
             // request refers to them.
             const TimelineEasings easings;
             KESMO_TRY(set_element_properties(document, {easings, 1, ElementLayer::Main, 1, 500,
                                                         true, false, project_layout(project),
                                                         change, std::nullopt, before, after}));
             return json::Value();
         });
     }},
    {"path keys", Rule::ByResponsiveMode, false,
     [](Project& project) {
         // One sample: element id, layer and outline. The stated 40 x 40 equals the size of
         // freeform 1003, which has no animation yet, so each reached layout gains a new one.
         const json::Value samples = parse(R"([[1003,0,{"points":[{"x":0,"y":0},{"x":40,"y":0},
             {"x":40,"y":40}],"path_width":40,"path_height":40}]])");
         return through_driver(project, [&] {
             return add_keyframe_at_playhead(project,
                                             {1, 1, 2000, project_layout(project), samples});
         });
     }},
    {"shape as motion path", Rule::ByResponsiveMode, false,
     [](Project& project) {
         return on_document(project, [](json::Value& document) -> Result<json::Value> {
             // The outline starts at (0, 0) and ends at (100, 0), just like the path that box 1001
             // already has. The point in the middle at x = 50 is what makes the new path differ.
             const json::Value paths = parse(R"([{"points":[
                 {"x":0,"y":0,"x1":0,"y1":0,"x2":0,"y2":0,"startpoint":true},
                 {"x":50,"y":0,"x1":50,"y1":0,"x2":50,"y2":0},
                 {"x":100,"y":0,"x1":100,"y1":0,"x2":100,"y2":0}],"path_width":100,"path_height":100}])");
             // The target already has keys at 0 and 1000. The stated 100 x 100 must match
             // AutoShape 1004, or the request is refused.
             const ElementReference target{1001, 0};
             KESMO_TRY(motion_path_from_shape(
                 document, {1, {1004, 0}, paths, 1, std::span(&target, 1), 2000, 5000, 5}));
             return json::Value();
         });
     }},
    {"original size", Rule::ByResponsiveMode, false,
     [](Project& project) {
         const SelectedEntry film{1005, 0};
         return through_driver(project, [&]() -> Result<EditOutcome<NoResult>> {
             // The video is shown at 10 x 10 and its resource records 320 x 240, so restoring the
             // size changes each layout reached.
             OriginalSizeRequest request{1, 1, 0, std::span(&film, 1), nullptr, {}};
             auto outcome = KESMO_TRY(restore_original_size(project, request));
             // Only the changed document, the base and the splices are passed on. The operation's
             // own result is dropped, since this test judges the documents alone.
             return EditOutcome<NoResult>{
                 std::move(outcome.changed), {}, outcome.base, outcome.splices};
         });
     }},
    {"property override removal", Rule::ByResponsiveMode, true,
     [](Project& project) {
         const KeyTarget box{1001, 0};
         return through_driver(project, [&] {
             // With the base layout current in responsive mode this reaches (0, 0) alone, where
             // there is no override, so the expected set is empty and the call still has to
             // succeed.
             return remove_property_override(project, 1, 1, 0, std::span(&box, 1), "opacity");
         });
     }},
};

// Works out the answer from LayoutReach itself, so the table tests whether an operation follows
// its rule; the test at the end pins down the rules.
std::set<LayoutPair> expected_layouts(const Site& site, const Config& config) {
    // With the mode off the current layout is the base one, whatever is stored.
    const LayoutPair current = config.responsive ? config.stored : base;
    const LayoutReach reach = site.rule == Rule::FromCurrent
                                  ? LayoutReach::from_current(current)
                                  : LayoutReach::by_responsive_mode(current, config.responsive);
    std::set<LayoutPair> reached;
    // A removal on a reached base layout changes nothing. For example, FromCurrent with the base
    // layout current reaches both layouts, but a removal is expected in (1, 0) only.
    for (LayoutPair layout : {base, breakpoint})
        if (reach.reaches(layout) && !(site.removal && layout.is_base()))
            reached.insert(layout);
    return reached;
}

// Gives text such as "(0, 0) (1, 0)". The set is sorted, so equal sets give equal text, and "none"
// keeps an empty set readable in a failure message.
std::string listed(const std::set<LayoutPair>& layouts) {
    std::string text;
    for (LayoutPair layout : layouts)
        text += (text.empty() ? "" : " ") + std::string("(") + std::to_string(layout.horizontal) +
                ", " + std::to_string(layout.vertical) + ")";
    return text.empty() ? "none" : text;
}

// Runs each row in each config, one project per pair, so no edit sees the traces of another.
TEST(LayoutReach, EachEditReachesTheLayoutsItsRuleNames) {
    testing::ProjectFolder folder;
    for (const Site& site : sites)
        for (const Config& config : configs) {
            SCOPED_TRACE(std::string(site.name) + ", " + config_name(config));
            // The removal flag doubles as `keeps`, because only a removal needs the breakpoint to
            // have an opacity of its own.
            Project project = testing::open_in(folder, manifest(config, site.removal));
            const OperationRun run = site.run(project);
            // Fatal on purpose: after a failed operation an unchanged document would say nothing
            // about its reach.
            ASSERT_TRUE(run.result) << run.result.error().message;
            EXPECT_EQ(listed(changed_layouts(run.document_before, run.document_after)),
                      listed(expected_layouts(site, config)));
        }
}

// Only responsive mode with the base layout current tells the rules apart.
TEST(LayoutReach, TheRulesDifferOnlyWithTheBaseLayoutCurrentInResponsiveMode) {
    for (const Config& config : configs) {
        SCOPED_TRACE(config_name(config));
        // The same reduction as in expected_layouts: a stored breakpoint counts only in responsive
        // mode.
        const LayoutPair current = config.responsive ? config.stored : base;
        const LayoutReach from_current = LayoutReach::from_current(current);
        const LayoutReach by_mode = LayoutReach::by_responsive_mode(current, config.responsive);
        const bool differ = config.responsive && current.is_base();
        // Under both rules the current layout itself is in reach, in every config.
        EXPECT_TRUE(from_current.reaches(current));
        EXPECT_TRUE(by_mode.reaches(current));
        // The comparison of the two answers is true just when the rules disagree about the
        // breakpoint. For responsive mode with the base layout, from_current says yes and by_mode
        // says no; with the breakpoint current both say yes.
        EXPECT_EQ(from_current.reaches(breakpoint) != by_mode.reaches(breakpoint), differ);
        // Two ways lead to the breakpoint by mode: the mode is off, so all layouts are reached, or
        // the breakpoint is the current layout.
        EXPECT_EQ(by_mode.reaches(breakpoint), !config.responsive || !current.is_base());
    }
}

} // namespace
} // namespace kesmo::project
