// Keyframe operations run through the edit driver, as the behaviour command
// runs them: a refusal leaves the manifest as it was, a success changes only
// the edited members.

#include <string>

#include <gtest/gtest.h>

#include <kesmo/project/keyframes/keyframe_operation.hpp>

#include "../operation_run.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::expect_changes_below;
using testing::expect_refusal;
using testing::OperationRun;
using testing::parse;
using testing::text_of;

// Element 5 (a box) has layouts (0, 0), (1, 0) and (2, 0); in (2, 0) its
// left is a percentage. Timeline 1 keys its opacity in the base layout at 0
// and 1000 ms; its duration follows that content.
std::string manifest(std::string_view current = R"("responsiveMode":false)",
                     std::string_view animations = "[]") {
    // The first parameter is spliced in as bare members of layoutBreakpoints with a comma after
    // it, so it must hold at least one member and no trailing comma. The second is a whole JSON
    // array and becomes the animations of the (0, 0) entry. That is the only entry in respAnims,
    // so unless a test splices in another, an entry for (1, 0) or (2, 0) in a result was appended
    // by the operation.
    return R"({"document":{"docVersion":4,"width":800,"height":600,
      "layoutBreakpoints":{)" +
           std::string(current) + R"(,"h":[[1,0],[2,600]],"v":[]},
      "scenes":[{"id":1,"name":"S","type":8,
        "respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{}}],
        "children":[{"id":5,"type":5,"name":"Box","respProps":[
          {"hLayoutId":0,"vLayoutId":0,"values":{"path":{"l":10,"t":10,"unitX":0,"unitY":0,"w":100,"h":50},
            "background":{"fillStyle":1}}},
          {"hLayoutId":1,"vLayoutId":0,"values":{"path":{"l":10,"t":10,"unitX":0,"unitY":0,"w":100,"h":50}}},
          {"hLayoutId":2,"vLayoutId":0,"values":{"path":{"l":0.5,"unitX":1,"t":10,"unitY":0,"w":100,"h":50}}}]}],
        "timelines":{"current_timeline":1,"timelines":[{"id":1,"name":"Timeline","duration":1000,
          "respAnims":[{"hLayoutId":0,"vLayoutId":0,"animations":)" +
           std::string(animations) + R"(}]}]}}]}})";
}

// Two keys take one segment between them. The value falls from 1 to 0, and the drag test relies on
// the two values being different to tell which key survived.
constexpr const char* opacity_keys = R"([{"element_id":5,"inherit":[],"keyframes":[
    {"type":14,"unit":"%","keyValues":[
      {"time":0,"type":6,"value":{"val":1},"valueMinus":{"val":1}},
      {"time":1000,"type":6,"value":{"val":0},"valueMinus":{"val":0}}],
     "keyframeSegments":[{"easingCurve":0,"hasTransition":true}]}]}])";

// A successful call changes the project it is given, so calls within one test build on one
// another: a key added by the first is there for the second to update, list or remove.
OperationRun run(Project& project, std::string_view operation, std::string_view arguments,
                 std::int64_t default_easing = 0) {
    const json::Value parsed = parse(arguments);
    // The lambda captures by reference, so it has to run before this function returns. The parsed
    // arguments are a named local to keep them alive through the whole call.
    return testing::run_document_operation(project, [&](json::Value& document) {
        return keyframe_operation(document, operation, parsed, default_easing);
    });
}

// The argument is a list of members without the outer braces. It cannot be empty, because a comma
// already precedes it. When it names no layer the operation works on the main one, as the result
// text in the first test shows.
std::string address(std::string_view rest) {
    return R"({"scene_id":1,"timeline_id":1,"element_id":5,)" + std::string(rest) + "}";
}

// The reference points into the outcome's own document, so the outcome must outlive it and must
// not be reassigned while it is in use.
const json::Value& at(const OperationRun& outcome, std::string_view pointer) {
    // A pointer that finds nothing yields this default value, so a text comparison fails with a
    // readable message instead of dereferencing null. It is static because a reference to an
    // ordinary local would dangle after the return.
    static const json::Value none;
    const json::Value* found = outcome.document_after.at_pointer(pointer);
    return found ? *found : none;
}

TEST(KeyframeOperation, ABaseLayoutKeyReachesLayoutsOfTheSameUnitThatFollowTheBase) {
    KESMO_PARSE_OK(project, manifest());
    auto added =
        run(project, "add_keyframe", address(R"("property":"left","time_ms":500,"value":20)"));
    // (0, 0) gets the track, (1, 0) an animation and track of its own; (2, 0)
    // measures left in percent and is left alone.
    expect_changes_below(added, {"/scenes/0/timelines/timelines/0/respAnims"});
    // The result is dereferenced on the next line, so a refusal has to end the test here.
    ASSERT_TRUE(added.result);
    EXPECT_EQ(text_of(*added.result),
              compact(R"({"element_id":5,"layer":"main","property":"left","scene_id":1,
                          "time_ms":500,"timeline_id":1,"value":20})"));
    const json::Value& layouts = at(added, "/scenes/0/timelines/timelines/0/respAnims");
    // The manifest starts with one entry, so two means exactly one was appended. The size is
    // asserted before the second element is indexed.
    ASSERT_EQ(layouts.as_array().size(), 2u);
    EXPECT_EQ(text_of(*layouts.as_array()[1].find("hLayoutId")), "1");
    // Both layouts must hold the same single key. A new key gets its value in valueMinus as well,
    // so 20 appears twice and the curve does not jump at 500.
    for (const json::Value& layout : layouts.as_array())
        EXPECT_EQ(text_of(*layout.at_pointer("/animations/0/keyframes/0/keyValues")),
                  R"([{"time":500,"type":6,"value":{"val":20},"valueMinus":{"val":20}}])");
    // The duration followed the content and still does (1000 is later).
    EXPECT_EQ(text_of(at(added, "/scenes/0/timelines/timelines/0/duration")), "1000");

    // The same add again is refused.
    expect_refusal(
        run(project, "add_keyframe", address(R"("property":"left","time_ms":500,"value":30)")),
        "A keyframe already exists at this time");
}

TEST(KeyframeOperation, ABreakpointEditStaysInItsLayoutAndListsTheChannelOnce) {
    // Responsive mode is on and the current layout is (1, 0), which is what turns the same add as
    // in the test before into an edit of one layout.
    KESMO_PARSE_OK(project, manifest(R"("responsiveMode":true,"hCurrentId":1,"vCurrentId":0)"));
    auto added =
        run(project, "add_keyframe", address(R"("property":"left","time_ms":500,"value":20)"));
    // Only the (1, 0) entry, appended for the edit.
    expect_changes_below(added, {"/scenes/0/timelines/timelines/0/respAnims"});
    // The base entry is compared whole to show that the edit did not pass through it. The expected
    // text has its members in name order, although the manifest writes hLayoutId first.
    EXPECT_EQ(text_of(at(added, "/scenes/0/timelines/timelines/0/respAnims/0")),
              R"({"animations":[],"hLayoutId":0,"vLayoutId":0})");
    // The inherit list names channels by track type, and 0 is the type of a left track. Its
    // presence marks left as keyed by this layout itself.
    EXPECT_EQ(
        text_of(at(added, "/scenes/0/timelines/timelines/0/respAnims/1/animations/0/inherit")),
        "[0]");
    auto updated = run(project, "update_keyframe",
                       address(R"("property":"left","time_ms":500,"changes":{"value":25})"));
    // The allowed path ends at keyframes, so a change to the inherit list beside it would fail
    // here. That is how a second 0 in the list would show up.
    expect_changes_below(updated,
                         {"/scenes/0/timelines/timelines/0/respAnims/1/animations/0/keyframes"});
    EXPECT_EQ(
        text_of(at(updated, "/scenes/0/timelines/timelines/0/respAnims/1/animations/0/inherit")),
        "[0]");
    // An update that changes nothing appends nothing and changes no byte.
    auto same =
        run(project, "update_keyframe", address(R"("property":"left","time_ms":500,"changes":{})"));
    // An empty list allows no change anywhere in the manifest.
    expect_changes_below(same, {});
    EXPECT_EQ(text_of(*same.result->find("changed")), "false");
}

TEST(KeyframeOperation, ALaterBaseEditSkipsALayoutThatOverridesTheChannel) {
    // (1, 0) already keys left of its own.
    const std::string text = manifest(R"("responsiveMode":false)", "[]");
    // The extra layout entry is put in by text replacement, since the helper can only fill the
    // animations of the base entry.
    std::string overridden = text;
    const std::string anchor = R"("respAnims":[{"hLayoutId":0,"vLayoutId":0,"animations":[]}])";
    // The anchor has to match the helper's output character for character. If the two drift apart,
    // find returns npos and replace throws std::out_of_range, so the test stops instead of running
    // on a manifest without the override.
    overridden.replace(overridden.find(anchor), anchor.size(),
                       R"("respAnims":[{"hLayoutId":0,"vLayoutId":0,"animations":[]},
        {"hLayoutId":1,"vLayoutId":0,"animations":[{"element_id":5,"inherit":[0],"keyframes":[
          {"type":0,"unit":"px","keyValues":[{"time":500,"type":6,"value":{"val":7},
            "valueMinus":{"val":7}}],"keyframeSegments":[]}]}]}])");
    KESMO_PARSE_OK(bp, overridden);
    auto added = run(bp, "add_keyframe", address(R"("property":"left","time_ms":200,"value":3)"));
    // The allowed path covers entry 0 alone. Entry 1 must keep its key of 7 at 500 and gain none
    // at 200, because its inherit list already holds 0. No entry may be appended for (2, 0)
    // either, where left is a percentage.
    expect_changes_below(added, {"/scenes/0/timelines/timelines/0/respAnims/0"});
}

TEST(KeyframeOperation, RefusalsLeaveTheManifestAsItWas) {
    // The arguments are a std::string because address returns a temporary, and a plain pointer
    // into it would dangle once the row was built. The other members point to literals.
    struct Row {
        const char* name;
        const char* operation;
        std::string arguments;
        const char* message;
    };
    // The rows lean on the opacity keys at 0 and 1000. Updating the key at 0 to 1000 lands exactly
    // on its neighbour and is refused. A key added at 2000 would be the last one, so it has no
    // outgoing segment to carry an easing. The scene layer row fails because the shared address
    // sends element 5, while that layer expects the id of the scene, 1.
    const Row rows[] = {
        {"unknown property", "add_keyframe", address(R"("property":"glow","time_ms":0,"value":1)"),
         "Unknown animation property"},
        {"time past the range", "add_keyframe",
         address(R"("property":"opacity","time_ms":1000000000,"value":1)"),
         "Time outside the timeline range"},
        {"time as text", "add_keyframe",
         address(R"("property":"opacity","time_ms":"10","value":1)"), "Expected integer time_ms"},
        {"short colour", "add_keyframe",
         address(R"("property":"background.color","time_ms":0,"value_string":"#fff")"),
         "Expected #RRGGBB or #AARRGGBB"},
        {"wrong value field", "add_keyframe",
         address(R"("property":"opacity","time_ms":300,"value_string":"#ffffff")"),
         "Wrong keyframe value type for this property"},
        {"opacity above 1", "add_keyframe",
         address(R"("property":"opacity","time_ms":300,"value":2)"),
         "Keyframe value is outside this property's range"},
        {"no key to update", "update_keyframe",
         address(R"("property":"opacity","time_ms":300,"changes":{"value":0.5})"),
         "Unknown keyframe"},
        {"update onto the neighbour", "update_keyframe",
         address(R"("property":"opacity","time_ms":0,"changes":{"time_ms":1000})"),
         "Time reaches or crosses an adjacent keyframe"},
        {"easing after the last key", "add_keyframe",
         address(R"("property":"opacity","time_ms":2000,"value":1,"easing":"in_quad")"),
         "No editable outgoing transition at this keyframe"},
        {"unknown easing", "update_keyframe",
         address(R"("property":"opacity","time_ms":0,"changes":{"easing":"Linear"})"),
         "Unknown easing"},
        {"style without border", "add_keyframe",
         address(R"("property":"border.width","time_ms":0,"value":1)"),
         "The current element style does not animate that property"},
        {"layer of another case", "add_keyframe",
         address(R"("layer":"Main","property":"opacity","time_ms":0,"value":1)"), "Invalid layer"},
        {"scene layer with an element id", "add_keyframe",
         address(R"("layer":"scene","property":"width","time_ms":0,"value":1)"), "Unknown scene"},
        {"no across layer", "add_keyframe",
         address(R"("layer":"across","property":"opacity","time_ms":0,"value":1)"),
         "No across layer"},
        {"unknown timeline", "add_keyframe",
         R"({"scene_id":1,"timeline_id":9,"element_id":5,"property":"opacity","time_ms":0,"value":1})",
         "Unknown object ID"},
        {"list of a channel without a row", "list_keyframes", address(R"("property":"left")"),
         "No property row for this element and timeline"},
    };
    for (const Row& row : rows) {
        // The row's name is added to each failure message raised in this pass, which the shared
        // check could not tell apart by itself.
        SCOPED_TRACE(row.name);
        // Every row gets a new project, so a row that wrongly succeeds cannot change what the
        // later rows see.
        KESMO_PARSE_OK(project, manifest(R"("responsiveMode":false)", opacity_keys));
        expect_refusal(run(project, row.operation, row.arguments), row.message);
    }
}

TEST(KeyframeOperation, ColoursAreStoredAsIntegersAndListedAsText) {
    KESMO_PARSE_OK(project, manifest());
    auto added =
        run(project, "add_keyframe",
            address(R"("property":"background.color","time_ms":0,"value_string":"#FF8800")"));
    ASSERT_TRUE(added.result) << added.result.error().message;
    // Six digits mean an opaque colour, so #FF8800 becomes 0xFFFF8800. Read as a signed 32-bit
    // integer that is 0xFF8800 - 0x1000000 = -30720.
    EXPECT_EQ(text_of(at(added, "/scenes/0/timelines/timelines/0/respAnims/0/animations/0/"
                                "keyframes/0/keyValues/0/value")),
              R"({"rgba":-30720})");
    // The text in the result is built in a normal form rather than echoed: the input had
    // upper-case digits and the answer has lower-case ones. The opaque alpha is left out.
    EXPECT_EQ(text_of(*added.result->find("value_string")), R"("#ff8800")");
    auto listed = run(project, "list_keyframes", address(R"("property":"background.color")"));
    ASSERT_TRUE(listed.result);
    // Listing has to turn the stored -30720 back into the same text that the add reported.
    EXPECT_EQ(
        text_of(*listed.result->find("properties")),
        R"([{"keyframes":[{"time_ms":0,"value_string":"#ff8800"}],"property":"background.color"}])");
}

TEST(KeyframeOperation, RemovingTheOnlyKeyRemovesTheTrackAndMovesTheDuration) {
    KESMO_PARSE_OK(project, manifest(R"("responsiveMode":false)", opacity_keys));
    // The new key lies 500 ms past the old end of 1000. As the duration equals the time of the
    // last key, it counts as following the content and moves along.
    auto later =
        run(project, "add_keyframe", address(R"("property":"opacity","time_ms":1500,"value":1)"));
    // Opacity is a percentage in every layout, so (1, 0) and (2, 0) take the
    // key as well.
    expect_changes_below(later, {"/scenes/0/timelines/timelines/0/respAnims",
                                 "/scenes/0/timelines/timelines/0/duration"});
    // The manifest has one entry, so both other layouts got theirs from this add. In the left test
    // (2, 0) stayed out because its unit differed.
    EXPECT_EQ(at(later, "/scenes/0/timelines/timelines/0/respAnims").as_array().size(), 3u);
    EXPECT_EQ(text_of(at(later, "/scenes/0/timelines/timelines/0/duration")), "1500");
    // The segment after 1000 compares with the last key's value: 0 to 1.
    EXPECT_EQ(text_of(at(later, "/scenes/0/timelines/timelines/0/respAnims/0/animations/0/"
                                "keyframes/0/keyframeSegments/1")),
              R"({"easingCurve":0,"hasTransition":true})");
    // The keys go from last to first, and each removal must succeed before the next one runs. The
    // third takes away the only key that remains.
    for (const char* time : {"1500", "1000", "0"})
        ASSERT_TRUE(run(project, "remove_keyframe",
                        address(std::string(R"("property":"opacity","time_ms":)") + time))
                        .result);
    // With no property in the arguments the list covers the whole element, so an empty result
    // means that no channel has a row left.
    auto listed = run(project, "list_keyframes", address("\"layer\":\"main\""));
    EXPECT_EQ(text_of(*listed.result->find("properties")), "[]");
    // The track is gone, but the animation that held it stays in the base entry with an empty
    // list.
    EXPECT_EQ(
        text_of(at(listed, "/scenes/0/timelines/timelines/0/respAnims/0/animations/0/keyframes")),
        "[]");
}

TEST(KeyframeOperation, DraggingOntoTheNeighbourJoinsTheKeys) {
    struct Row {
        const char* name;
        const char* changes;
        const char* keys;
    };
    // The key at 0 has value 1 and the one at 1000 has value 0. After the join one key at 1000
    // carries both: the survivor's value goes in value and the other's in valueMinus. By default
    // that gives 0 and 1, and with from_first it gives 1 and 0.
    const Row rows[] = {
        {"the later key survives", R"({"time_ms":1000})",
         R"([{"time":1000,"type":6,"value":{"val":0},"valueMinus":{"val":1}}])"},
        {"the earlier key survives", R"({"time_ms":1000,"from_first":true})",
         R"([{"time":1000,"type":6,"value":{"val":1},"valueMinus":{"val":0}}])"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KESMO_PARSE_OK(project, manifest(R"("responsiveMode":false)", opacity_keys));
        // The same move is refused by update_keyframe as reaching the neighbour, so joining keys
        // belongs to the drag operation.
        auto dragged = run(
            project, "drag_keyframe",
            address(std::string(R"("property":"opacity","time_ms":0,"changes":)") + row.changes));
        ASSERT_TRUE(dragged.result) << dragged.result.error().message;
        EXPECT_EQ(text_of(at(dragged, "/scenes/0/timelines/timelines/0/respAnims/0/animations/0/"
                                      "keyframes/0/keyValues")),
                  row.keys);
        // One key has nothing to lead to, so the segment between the former two must go with the
        // join.
        EXPECT_EQ(text_of(at(dragged, "/scenes/0/timelines/timelines/0/respAnims/0/animations/0/"
                                      "keyframes/0/keyframeSegments")),
                  "[]");
        // The result gives the new time, which a caller needs to address the key from now on.
        EXPECT_EQ(text_of(*dragged.result->find("time_ms")), "1000");
        EXPECT_EQ(text_of(*dragged.result->find("changed")), "true");
    }
}

TEST(KeyframeOperation, ListsTheChannelsTheOwnerCanAnimate) {
    KESMO_PARSE_OK(project, manifest());
    auto listed = run(project, "list_keyframe_channels", address("\"layer\":\"main\""));
    ASSERT_TRUE(listed.result);
    // The list is searched as text, so these checks do not depend on the order of the channels or
    // on what else is offered.
    const std::string channels = text_of(*listed.result->find("channels"));
    EXPECT_NE(channels.find(R"({"field":"value","property":"left","unit":"px"})"),
              std::string::npos);
    EXPECT_NE(channels.find(R"({"field":"value","property":"opacity","unit":""})"),
              std::string::npos);
    EXPECT_NE(
        channels.find(R"({"field":"value_string","property":"background.color","unit":"color"})"),
        std::string::npos);
    // The quotes are part of the search, so only a property with exactly this name would match.
    EXPECT_EQ(channels.find("\"right\""), std::string::npos);
    // The box has a background but no border, so border.width is not offered. Adding a key to that
    // channel is refused for the same element.
    EXPECT_EQ(channels.find("border.width"), std::string::npos);
}

// Scene 1 holds element 7 and a scene background; the across-scene layer
// holds another element 7.
std::string layered_manifest() {
    // Both elements share this layout as well as their id, so only the layer can tell them apart.
    const std::string layout =
        R"("respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"path":{"l":0,"t":0,"unitX":0,"unitY":0,"w":10,"h":10}}}])";
    return R"({"document":{"docVersion":4,"width":800,"height":600,
      "acrossScenes":[{"id":1,"type":8,"name":"Across","children":[{"id":7,"type":5,"name":"Over",)" +
           layout + R"(}]}],
      "scenes":[{"id":1,"name":"S","type":8,
        "respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"background":{"fillStyle":1}}}],
        "children":[{"id":7,"type":5,"name":"Box",)" +
           layout + R"(}],
        "timelines":{"current_timeline":1,"timelines":[{"id":1,"name":"Timeline","duration":0,
          "respAnims":[{"hLayoutId":0,"vLayoutId":0,"animations":[]}]}]}}]}})";
}

TEST(KeyframeOperation, KeepsTheLayersAndTheSceneApart) {
    KESMO_PARSE_OK(project, layered_manifest());
    // The fragment starts with a comma and closes the object, so it completes an address that was
    // left open after its layer.
    const char* key = R"(,"property":"opacity","time_ms":100,"value":0.5})";
    ASSERT_TRUE(
        run(project, "add_keyframe",
            std::string(R"({"scene_id":1,"timeline_id":1,"element_id":7,"layer":"main")") + key)
            .result);
    auto across =
        run(project, "add_keyframe",
            std::string(R"({"scene_id":1,"timeline_id":1,"element_id":7,"layer":"across")") + key);
    ASSERT_TRUE(across.result) << across.result.error().message;
    EXPECT_EQ(text_of(*across.result->find("layer")), R"("across")");
    const json::Value& animations =
        at(across, "/scenes/0/timelines/timelines/0/respAnims/0/animations");
    // Two animations rather than one show that the second add did not find the main element's
    // animation and put its key there.
    ASSERT_EQ(animations.as_array().size(), 2u);
    // Both layers store their animations in the same list of the scene's timeline. A plain number
    // stands for an element of the main layer and a number inside an array for one of the across
    // layer, so code that looks up an animation must compare the form as well as the id.
    EXPECT_EQ(text_of(*animations.as_array()[0].find("element_id")), "7");
    EXPECT_EQ(text_of(*animations.as_array()[1].find("element_id")), "[7]");

    // For the scene layer element_id carries the id of the scene itself, here 1.
    auto scene = run(project, "add_keyframe",
                     R"({"scene_id":1,"timeline_id":1,"element_id":1,"layer":"scene",
                         "property":"background.color","time_ms":0,"value_string":"#000000"})");
    // The scene's track goes into a member beside the animations list, so the two element
    // animations must stay untouched.
    expect_changes_below(scene, {"/scenes/0/timelines/timelines/0/respAnims/0/scene_animation"});
    EXPECT_EQ(text_of(*at(scene, "/scenes/0/timelines/timelines/0/respAnims/0/scene_animation")
                           .find("element_id")),
              "1");
    // The scene has a background to animate but takes no opacity, although the elements in it do.
    expect_refusal(run(project, "add_keyframe",
                       R"({"scene_id":1,"timeline_id":1,"element_id":1,"layer":"scene",
                           "property":"opacity","time_ms":0,"value":1})"),
                   "The current element style does not animate that property");
}

TEST(KeyframeOperation, AMotionPathStartsItsPathAndExcludesPositionKeys) {
    KESMO_PARSE_OK(project, layered_manifest());
    // The prefix leaves the object open after a comma, so each use has to add its members and the
    // closing brace.
    const std::string element = R"({"scene_id":1,"timeline_id":1,"element_id":7,)";
    auto first =
        run(project, "add_keyframe",
            element + R"("property":"motion_path","time_ms":0,"value_point":{"x":5,"y":6}})");
    ASSERT_TRUE(first.result) << first.result.error().message;
    // A path with one point has no extent, so its width and height are 0. Both control points
    // coincide with the point itself: x, x1 and x2 are 5, and y, y1 and y2 are 6.
    EXPECT_EQ(text_of(at(first, "/scenes/0/timelines/timelines/0/respAnims/0/animations/0/"
                                "keyframes/0/motionPath")),
              R"({"pathH":0,"pathW":0,"points":[{"closepath":false,"startpoint":true,"time":0,)"
              R"("x":5,"x1":5,"x2":5,"y":6,"y1":6,"y2":6}]})");
    EXPECT_EQ(text_of(*first.result->find("control_in")), R"({"x":5,"y":6})");
    // The element already has a motion path at this point, yet the option is refused because the
    // property being keyed is left.
    expect_refusal(run(project, "add_keyframe",
                       element + R"("property":"left","time_ms":0,"value":3,"auto_orient":true})"),
                   "Motion path options require a motion path");
    // The option is given as the number 1 here, which is not taken for true.
    expect_refusal(
        run(project, "add_keyframe",
            element +
                R"("property":"motion_path","time_ms":500,"value_point":{"x":1,"y":1},"auto_orient":1})"),
        "Invalid Auto-Orient value");

    // A second project is needed because the first element already has its motion path, and this
    // part needs left to be keyed first.
    KESMO_PARSE_OK(positioned, layered_manifest());
    ASSERT_TRUE(
        run(positioned, "add_keyframe", element + R"("property":"left","time_ms":0,"value":3})")
            .result);
    expect_refusal(
        run(positioned, "add_keyframe",
            element + R"("property":"motion_path","time_ms":0,"value_point":{"x":5,"y":6}})"),
        "This element already has animated position channels");
}

} // namespace
} // namespace kesmo::project
