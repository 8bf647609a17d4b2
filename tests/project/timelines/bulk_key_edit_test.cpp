// Bulk key edits run through the edit driver as the timeline pane runs
// them: a refusal leaves the manifest as it was, a success changes only the
// timeline.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/keyframes/keyframe_operation.hpp>
#include <kesmo/project/timelines/bulk_key_edit.hpp>

#include "../operation_run.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::expect_changes_below;
using testing::expect_refusal;
using testing::OperationRun;
using testing::parse;
using testing::text_of;

// Edits that succeed are checked against this one subtree, which holds the keys and the duration.
const std::string timeline = "/scenes/0/timelines/timelines/0";

// The operation edits the document it is given, while the arguments are parsed once beforehand.
OperationRun run(Project& project, const std::string& arguments) {
    const json::Value parsed = parse(arguments);
    return testing::run_document_operation(
        project, [&](json::Value& document) { return bulk_key_edit(document, parsed); });
}

// The keys argument must already be the text of an array. The comma before rest is added only when
// there is a rest, so rest itself starts with a member name.
std::string request(std::string_view command, std::string_view keys, std::string_view rest = "") {
    return R"({"scene_id":1,"timeline_id":1,"command":")" + std::string(command) + R"(","keys":)" +
           std::string(keys) + (rest.empty() ? "" : ",") + std::string(rest) + "}";
}

// The layer is left out, and such a key belongs to the main layer, as the copied packet shows.
std::string key(std::int64_t element, std::string_view property, std::int64_t time) {
    return R"({"element_id":)" + std::to_string(element) + R"(,"property":")" +
           std::string(property) + R"(","time_ms":)" + std::to_string(time) + "}";
}

// The key times of a channel of an element in the base layout.
std::vector<std::int64_t> times(const json::Value& document, std::int64_t element,
                                std::int64_t code) {
    // Times are collected in stored order, so comparing them also checks that the keys stay
    // sorted. The codes used below are 0 for left, 2 for top and 14 for opacity; tracks inside
    // presets are not looked at.
    std::vector<std::int64_t> found;
    const json::Value* animations = document.at_pointer(timeline + "/respAnims/0/animations");
    for (const json::Value& animation : animations->as_array()) {
        if (json::integer_at(animation, "element_id") != element)
            continue;
        for (const json::Value& track : json::array_at_key(&animation, "keyframes"))
            if (json::integer_at(track, "type") == code)
                for (const json::Value& k : json::array_at_key(&track, "keyValues"))
                    found.push_back(*json::integer_at(k, "time"));
    }
    return found;
}

std::int64_t duration(const OperationRun& outcome) {
    return *json::integer_at(*outcome.document_after.at_pointer(timeline), "duration");
}

// Every time is followed by a space, so expected texts end in one, and an empty list gives an
// empty text. The outcome must hold a result, which callers check first.
std::string result_times(const OperationRun& outcome) {
    std::string listed;
    for (const json::Value& k : json::array_at_key(&*outcome.result, "keys"))
        listed += std::to_string(*json::integer_at(k, "time_ms")) + " ";
    return listed;
}

class BulkKeyEdit : public ::testing::Test {
protected:
    // Tests also call this by hand to put the fixture back between edits, since an edit stays in
    // the project.
    void SetUp() override {
        auto parsed = parse_manifest(testing::read_fixture("timelines/bulk_keys.kesmo"));
        ASSERT_TRUE(parsed) << parsed.error().message;
        project = std::move(*parsed);
    }
    Project project;
};

// The rows also pin the order of the checks. The row with the layer "top" has no delta_ms and
// still gets the message about the layer, so the keys are looked at before the numbers of the
// command. The last row has no keys at all and is refused for its timeline id, which is looked up
// earlier still.
TEST_F(BulkKeyEdit, RefusalsLeaveTheManifestAsItWas) {
    struct Row {
        std::string arguments;
        const char* message;
    };
    // For scale, the edge is an outer selected key and the opposite outer key stays fixed. With
    // keys at 1000, 1500 and 3000, taking 3000 to 500 would pass the fixed 1000 and reverse the
    // order; 1500 is not an outer key; and a single key has no opposite end. The largest 64-bit
    // delta added to 200 would overflow, so it has to be refused before the sum is used. Copying
    // from a locked element is refused as well, although it changes nothing.
    const Row rows[] = {
        {request("move", "[]", R"("delta_ms":1)"), "Select distinct timeline keys"},
        {request("move", "[" + key(5, "left", 0) + "," + key(5, "left", 0) + "]",
                 R"("delta_ms":1)"),
         "Select distinct timeline keys"},
        {request("move", R"([{"layer":"top","element_id":5,"property":"left","time_ms":0}])"),
         "Invalid timeline layer"},
        {request("move", R"([{"layer":"scene","element_id":2,"property":"left","time_ms":0}])"),
         "A selected element no longer exists"},
        {request("move", "[" + key(99, "left", 0) + "]", R"("delta_ms":1)"),
         "A selected element no longer exists"},
        {request("copy", "[" + key(7, "opacity", 0) + "]"),
         "A selected element or parent is locked"},
        {request("spin", "[" + key(5, "left", 0) + "]"), "Unknown timeline edit"},
        {request("move", "[" + key(5, "left", 0) + "]"), "Expected integer delta_ms"},
        // key 100 reaches the unselected key at 200
        {request("move", "[" + key(5, "left", 0) + "," + key(5, "left", 100) + "]",
                 R"("delta_ms":100)"),
         "Time reaches or crosses an adjacent keyframe"},
        {request("move", "[" + key(5, "left", 0) + "]", R"("delta_ms":-1)"),
         "Time outside the timeline range"},
        {request("move", "[" + key(5, "left", 200) + "]", R"("delta_ms":9223372036854775807)"),
         "Invalid keyframe destination"},
        {request("scale",
                 "[" + key(5, "opacity", 1000) + "," + key(5, "opacity", 1500) + "," +
                     key(5, "opacity", 3000) + "]",
                 R"("edge_ms":3000,"destination_ms":500)"),
         "The scaled keyframes must retain their order"},
        {request("scale",
                 "[" + key(5, "opacity", 1000) + "," + key(5, "opacity", 1500) + "," +
                     key(5, "opacity", 3000) + "]",
                 R"("edge_ms":1500,"destination_ms":2000)"),
         "Select an outer keyframe to scale the segments"},
        {request("scale", "[" + key(5, "opacity", 1000) + "]",
                 R"("edge_ms":1000,"destination_ms":2000)"),
         "The scaled keyframes must retain their order"},
        {request("align", "[" + key(5, "left", 0) + "," + key(5, "left", 200) + "]",
                 R"("time_ms":50)"),
         "Aligning would put two keys on the same channel at one time"},
        {request("delete", "[" + key(5, "left", 50) + "]"), "Unknown keyframe"},
        {R"({"scene_id":1,"timeline_id":2,"command":"move"})", "Unknown object ID"},
    };
    // The rows share one project without a reload, which works because a refusal leaves nothing
    // behind.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments);
        expect_refusal(run(project, row.arguments), row.message);
    }
}

// Keys are handled one at a time, so the order decides whether a key meets another that is about
// to move away. The reported times show that order.
TEST_F(BulkKeyEdit, MovesScalesAndAlignsInAnOrderThatKeepsKeysApart) {
    // The element and the code choose the one channel whose times are compared, while reported
    // covers all keys of the request.
    struct Row {
        const char* name;
        std::string arguments;
        std::int64_t element;
        std::int64_t code;
        std::vector<std::int64_t> times;
        const char* reported; // the result's key times, in order
        std::int64_t duration;
    };
    // The key at 200 on the same channel stays unselected and is the neighbour that the moves run
    // into.
    const std::string left_pair = "[" + key(5, "left", 0) + "," + key(5, "left", 100) + "]";
    const std::string opacity_all = "[" + key(5, "opacity", 1000) + "," + key(5, "opacity", 1500) +
                                    "," + key(5, "opacity", 3000) + "]";
    // In the merge row 100 goes to 200 first and joins the key there, then 0 goes to 100. The
    // other way round, 0 would merge with the key at 100 before that one had moved. Stretching
    // keeps 1000 and doubles the distances: 1500 becomes 2000, 3000 becomes 5000, and the duration
    // grows along. Squeezing multiplies by 2/3: 1 becomes 0.67 and rounds to 1, and 3 becomes 2.
    // When all keys land on one time, a single key is left and reported once.
    const Row rows[] = {
        {"a later move takes the later key first",
         request("move", left_pair, R"("delta_ms":50)"),
         5,
         0,
         {50, 150, 200},
         "150 50 ",
         3000},
        {"merging joins a key with the one it reaches",
         request("move", left_pair, R"("delta_ms":100,"merge_adjacent":true)"),
         5,
         0,
         {100, 200},
         "200 100 ",
         3000},
        {"an earlier move takes the earlier key first",
         request("move", "[" + key(5, "left", 100) + "," + key(5, "left", 200) + "]",
                 R"("delta_ms":-50)"),
         5,
         0,
         {0, 50, 150},
         "50 150 ",
         3000},
        {"stretching about the first key",
         request("scale", opacity_all, R"("edge_ms":3000,"destination_ms":5000)"),
         5,
         14,
         {1000, 2000, 5000},
         "5000 2000 1000 ",
         5000},
        {"squeezing rounds to the nearest millisecond",
         request("scale",
                 "[" + key(5, "top", 0) + "," + key(5, "top", 1) + "," + key(5, "top", 3) + "]",
                 R"("edge_ms":3,"destination_ms":2)"),
         5,
         2,
         {0, 1, 2},
         "0 1 2 ",
         3000},
        {"collapsing onto the fixed key",
         request("scale", opacity_all, R"("edge_ms":1000,"destination_ms":3000)"),
         5,
         14,
         {3000},
         "3000 ",
         3000},
        {"aligning keys of different channels",
         request("align", "[" + key(5, "opacity", 1000) + "," + key(5, "left", 200) + "]",
                 R"("time_ms":600)"),
         5,
         0,
         {0, 100, 600},
         "600 600 ",
         3000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row expects the times of the fixture, so the edit of the row before must be undone
        // by a reload.
        SetUp();
        OperationRun outcome = run(project, row.arguments);
        expect_changes_below(outcome, {timeline});
        ASSERT_TRUE(outcome.result);
        // The stored times include unselected keys such as 200, which the reported ones leave out.
        EXPECT_EQ(times(outcome.document_after, row.element, row.code), row.times);
        EXPECT_EQ(result_times(outcome), row.reported);
        EXPECT_EQ(duration(outcome), row.duration);
    }
}

TEST_F(BulkKeyEdit, DeleteCutAndCopy) {
    // Deleting the latest key pulls a duration that followed the content.
    OperationRun deleted = run(project, request("delete", "[" + key(5, "opacity", 3000) + "," +
                                                              key(5, "left", 100) + "]"));
    expect_changes_below(deleted, {timeline});
    EXPECT_EQ(text_of(*deleted.result), R"({"keys":[]})");
    EXPECT_EQ(times(deleted.document_after, 5, 14), (std::vector<std::int64_t>{1000, 1500}));
    EXPECT_EQ(times(deleted.document_after, 5, 0), (std::vector<std::int64_t>{0, 200}));
    // The latest key of element 5 is now at 1500, but element 8 still has a left key at 2000, and
    // the duration stops there.
    EXPECT_EQ(duration(deleted), 2000);

    SetUp();
    // The selection is out of time order and mixes two channels, so request order and packet order
    // can be told apart.
    const std::string selection = "[" + key(8, "opacity", 1500) + "," + key(8, "left", 1300) + "," +
                                  key(8, "opacity", 1200) + "]";
    OperationRun copied = run(project, request("copy", selection));
    expect_changes_below(copied, {});
    ASSERT_TRUE(copied.result);
    // The request's keys come back in request order; the packet lists left
    // before opacity, from the earliest key, and the unselected key at 1400
    // leaves a plain segment between the copied opacity keys.
    EXPECT_EQ(result_times(copied), "1500 1300 1200 ");
    // One origin serves the whole packet: 1200 is the earliest selected key, so 1300 on left
    // becomes 100 and 1500 on opacity becomes 300. The offsets between channels survive a paste
    // that way.
    EXPECT_EQ(text_of(*copied.result->find("packet")), compact(R"([
      {"auto_morph":null,"auto_orient":true,"channel":{"keyValues":[{"time":100,"type":6,"value":{"val":5}}],
        "keyframeSegments":[],"type":0,"unit":"px"},"element_id":8,"layer":"main"},
      {"auto_morph":null,"auto_orient":true,"channel":{"keyValues":[
        {"time":0,"type":6,"value":{"val":1}},{"time":300,"type":6,"value":{"val":0.5}}],
        "keyframeSegments":[{"easingCurve":0,"hasTransition":false}],"type":14,"unit":"%"},
       "element_id":8,"layer":"main"}])"));

    SetUp();
    OperationRun cut = run(project, request("cut", selection));
    expect_changes_below(cut, {timeline});
    // A cut reports no keys, because the ones it was given no longer exist, but its packet must
    // equal that of the copy.
    EXPECT_EQ(text_of(*cut.result->find("keys")), "[]");
    EXPECT_EQ(*cut.result->find("packet"), *copied.result->find("packet"));
    // The unselected key at 1400 remains on opacity, and the one at 2000 on left.
    EXPECT_EQ(times(cut.document_after, 8, 14), (std::vector<std::int64_t>{1400}));
    EXPECT_EQ(times(cut.document_after, 8, 0), (std::vector<std::int64_t>{2000}));
}

TEST_F(BulkKeyEdit, CopiedNeighboursKeepTheirSourceSegments) {
    // All three opacity keys are selected, with none skipped between them. The packet therefore
    // keeps the two source segments with their easing and transition, unlike a copy that jumps
    // over 1400.
    OperationRun copied =
        run(project, request("copy", "[" + key(8, "opacity", 1200) + "," + key(8, "opacity", 1400) +
                                         "," + key(8, "opacity", 1500) + "]"));
    ASSERT_TRUE(copied.result) << copied.result.error().message;
    EXPECT_EQ(text_of(*copied.result->at_pointer("/packet/0/channel/keyframeSegments")),
              compact(R"([{"easingCurve":4,"hasTransition":true},
                          {"easingCurve":0,"hasTransition":true}])"));
}

// The batch shares one working document; each step must leave what the
// single keyframe operation would, the duration included.
TEST_F(BulkKeyEdit, EqualsTheKeyByKeyOperations) {
    const std::string selection = "[" + key(5, "opacity", 3000) + "," + key(5, "left", 200) + "," +
                                  key(8, "left", 2000) + "]";
    // The keys lie on three different channels, so they can share the time 2500 without a clash.
    OperationRun batch = run(project, request("align", selection, R"("time_ms":2500)"));
    ASSERT_TRUE(batch.result) << batch.result.error().message;

    // Both runs must start from the same fixture for their texts to be comparable.
    SetUp();
    // The return type is spelled out because the lambda returns either a failure or a plain value,
    // which could not be deduced as one type.
    OperationRun single =
        testing::run_document_operation(project, [&](json::Value& document) -> Result<json::Value> {
            // ascending times, as the batch takes them
            for (auto [element, property, time] :
                 {std::tuple{5, "left", 200}, std::tuple{8, "left", 2000},
                  std::tuple{5, "opacity", 3000}}) {
                json::Value arguments = parse(R"({"scene_id":1,"timeline_id":1,"element_id":)" +
                                              std::to_string(element) + R"(,"property":")" +
                                              property + R"(","time_ms":)" + std::to_string(time) +
                                              R"(,"changes":{"time_ms":2500,"from_first":false}})");
                auto done = keyframe_operation(document, "update_keyframe", arguments, 0);
                // The first failing step ends the run, so a half-finished sequence is never
                // compared with the batch.
                if (!done)
                    return fail(done.error());
            }
            return json::Value();
        });
    ASSERT_TRUE(single.result);
    // The whole manifest text is compared, so a difference anywhere counts, not just one in the
    // key times.
    EXPECT_EQ(batch.text_after, single.text_after);
    // The key at 3000 was the latest. Once it sits at 2500 with the others, the duration follows
    // it down.
    EXPECT_EQ(duration(batch), 2500);
}

} // namespace
} // namespace kesmo::project
