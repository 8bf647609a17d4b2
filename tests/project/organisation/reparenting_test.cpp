/*
 * Checks that `reparent_geometry` rewrites an element's stored box and transform so that it stays
 * in place when its parent changes. Each test builds the layer twice, before and after the move,
 * with the element's old numbers still in the second tree. The call takes the first tree as the
 * source, edits the second in place and returns remaps keyed by element id and layout pair. Most
 * tests then read the edited tree by JSON pointer, the remaps or the error message; the corner
 * test hands both trees to `expect_same_corners` instead of expecting fixed numbers.
 */
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/organisation/reparenting.hpp>
#include <kesmo/project/records/element_record.hpp>

#include "../test_json.hpp"
#include "stage_corners.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::parse;
using testing::text_of;

// The stage size is what a root-level fraction is a share of: in the corner test, group 1 has a
// width of 0.5 in layout 7, which makes 400 px of these 800.
OrganizeContext stage_context() {
    OrganizeContext context;
    context.stage = {800, 600};
    return context;
}

// A group with one child, and the same layer with the child at the root.
struct Move {
    json::Value before;
    json::Value after;
};

// The child's JSON is the same text in both trees, so its numbers in `after` are still relative to
// the group until the call rewrites them. The emptied group stays in `after`, which puts the moved
// child at `/children/1`.
Move move_out(const std::string& group_transform, const std::string& child_transform) {
    const std::string child =
        R"({"id":2,"type":0,"respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"path":)"
        R"({"l":10,"t":10,"w":20,"h":20},"transform":)" +
        child_transform + "}}]}";
    const std::string group =
        R"({"id":1,"type":6,"respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"path":)"
        R"({"l":100,"t":50,"w":100,"h":100},"transform":)" +
        group_transform + R"(}}],"children":)";
    // `group` stops right after its `children` key, so each tree adds its own list and the closing
    // brace.
    return {parse(R"({"type":8,"children":[)" + group + "[" + child + "]}]}"),
            parse(R"({"type":8,"children":[)" + group + "[]}," + child + "]}")};
}

// A missing or non-numeric member becomes NaN, and `EXPECT_NEAR` fails on NaN because no
// comparison with it holds. A wrong pointer is thus a failed check, not a null dereference.
double stored(const json::Value& root, const char* pointer) {
    const json::Value* value = root.at_pointer(pointer);
    return value && value->as_double() ? *value->as_double() : NAN;
}

TEST(Reparenting, KeepsTransformsOrRefusesWhatCannotBeExpressed) {
    {
        Move move = move_out(R"({"scaleX":2,"scaleY":1})", R"({"rotate":45})");
        const auto remaps = reparent_geometry(stage_context(), move.before, move.after,
                                              std::vector<std::int64_t>{2}, false);
        ASSERT_TRUE(remaps) << remaps.error().message;
        const char* t = "/children/1/respProps/0/values/transform/";
        // Doubling x after a 45 degree turn gives the matrix columns (1.414, 0.707) and (-1.414,
        // 0.707). The first has the angle atan(0.5) = 26.565 and the length sqrt(2.5) = 1.5811.
        // The determinant 2 over that length is scaleY, 1.2649. The columns' dot product -1.5 over
        // the determinant is tan(skewX) = -0.75, hence -36.870.
        EXPECT_NEAR(stored(move.after, (std::string(t) + "rotate").c_str()), 26.565051, 1e-5);
        EXPECT_NEAR(stored(move.after, (std::string(t) + "scaleX").c_str()), 1.5811388, 1e-6);
        EXPECT_NEAR(stored(move.after, (std::string(t) + "scaleY").c_str()), 1.2649111, 1e-6);
        EXPECT_NEAR(stored(move.after, (std::string(t) + "skewX").c_str()), -36.869898, 1e-5);
    }
    struct Refusal {
        const char* group;
        const char* child;
        bool into_group; // else out of it to the root
        const char* message;
    };
    // The first row takes a child that is tilted out of the plane out of an unevenly scaled group,
    // which leaves a shear the stored members cannot hold. The second needs the inverse of the
    // group's matrix, and a scaleY of 0 has none.
    for (const Refusal& row : {
             Refusal{R"({"scaleX":2,"scaleY":1,"scaleZ":3})", R"({"rotateX":30,"rotate":45})",
                     false, "The new parent requires a shear outside the element's transform axes"},
             Refusal{R"({"scaleY":0})", "{}", true, "Cannot reparent into a singular transform"},
         }) {
        SCOPED_TRACE(row.message);
        Move move = move_out(row.group, row.child);
        // Swapping the trees turns the move round, from the root into the group. `to` is a copy
        // because the call writes to it, while `from` is only read.
        const json::Value& from = row.into_group ? move.after : move.before;
        json::Value to = row.into_group ? move.before : move.after;
        const auto refused =
            reparent_geometry(stage_context(), from, to, std::vector<std::int64_t>{2}, false);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, row.message);
    }
}

// The two axes use different units on purpose: `l` is a share of the group's width and has to be
// divided by the new width, while `t` is in pixels and only shifts. The size keeps its integer
// text, so members that need no change are not rewritten.
TEST(Reparenting, RewritesTheBoxInItsOwnUnits) {
    // Two untransformed groups at different places, 400 and 200 px wide;
    // the child moves from A into B.
    const std::string a =
        R"({"id":1,"type":6,"respProps":[{"hLayoutId":0,"vLayoutId":0,"values":)"
        R"({"path":{"l":0,"t":0,"w":400,"h":300},"border":{"style":1,"width":3}}}],"children":)";
    const std::string b = R"({"id":3,"type":6,"respProps":[{"hLayoutId":0,"vLayoutId":0,"values":)"
                          R"({"path":{"l":0,"t":40,"w":200,"h":300}}}],"children":)";
    const std::string child =
        R"({"id":2,"type":0,"respProps":[{"hLayoutId":0,"vLayoutId":0,"values":)"
        R"({"path":{"l":0.25,"t":50,"w":20,"h":20,"unitX":1}}},)"
        R"({"hLayoutId":5,"vLayoutId":0,"values":{"path":{"l":0.25,"t":90,"w":20,"h":20,"unitX":1},"inherit":[2]}}]})";
    json::Value before = parse(R"({"type":8,"children":[)" + a + "[" + child + "]}," + b + "[]}]}");
    json::Value after = parse(R"({"type":8,"children":[)" + a + "[]}," + b + "[" + child + "]}]}");
    const auto remaps =
        reparent_geometry(stage_context(), before, after, std::vector<std::int64_t>{2}, false);
    ASSERT_TRUE(remaps) << remaps.error().message;
    const json::Value& moved = *after.at_pointer("/children/1/children/0");
    // 100 px from A's content box (border 3) is 103 px on the stage: 0.515
    // of B; the top loses B's 40 px and gains A's border.
    EXPECT_EQ(text_of(*moved.at_pointer("/respProps/0/values")),
              compact(R"({"path":{"l":0.515,"t":13.0,"w":20,"h":20,"unitX":1}})"));
    // A remap means new = old * factor + offset. For `l` the factor is 400 / 200 and the offset is
    // the 3 px border over 200, so 0.25 * 2 + 0.015 = 0.515. For `t` it is 50 * 1 - 37 = 13, and
    // the fourth member holds that result.
    const std::vector<GeometryRemap> base = remaps->at({2, {}});
    ASSERT_EQ(base.size(), 2u);
    EXPECT_EQ(base[0].code, 0);
    EXPECT_DOUBLE_EQ(base[0].factor, 2);
    EXPECT_NEAR(base[0].offset, 0.015, 1e-15);
    EXPECT_EQ(base[1], (GeometryRemap{2, 1, -37, 13}));
    // The other layout moved the same way on x (not its own) but differs on
    // y, where it already owned slot 2: inherit keeps one 2.
    EXPECT_EQ(text_of(*moved.at_pointer("/respProps/1/values/inherit")), "[2]");
    // A parent that did not change leaves its children alone.
    json::Value same = after;
    // Both trees are equal here, so element 2 has the same parent in each. Naming it in the ids is
    // not enough to produce a remap or touch the tree.
    const auto none =
        reparent_geometry(stage_context(), after, same, std::vector<std::int64_t>{2}, false);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    EXPECT_EQ(same, after);

    // A fraction that must resolve in a zero-wide group.
    json::Value flat_after = after;
    *flat_after.at_pointer("/children/1/respProps/0/values/path/w") = json::Value::integer(0);
    // The group is flattened in both trees, so it does not itself change between them. The refusal
    // comes from the child, whose 103 px would have to become a share of a width of 0.
    json::Value flat_before = before;
    *flat_before.at_pointer("/children/1/respProps/0/values/path/w") = json::Value::integer(0);
    const auto refused = reparent_geometry(stage_context(), flat_before, flat_after,
                                           std::vector<std::int64_t>{2}, false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Cannot fit percentage geometry into a zero dimension");
    // Id 9 is in neither tree; an unknown id is an error, not something to skip.
    const auto missing =
        reparent_geometry(stage_context(), before, after, std::vector<std::int64_t>{9}, false);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "Missing former child");
}

// The last argument is true here. The groups' 90 degree turns leave no trace in the result, which
// is plain box arithmetic, and the child keeps its own `rotate` of 30. `t` stays the integer 0, so
// an axis with nothing to correct keeps its text.
TEST(Reparenting, FractionsFollowTheContainerAndOnlyPositionsMoveWhenAsked) {
    // l 0.25 of a 400 px group at the stage's left becomes 0.5 of a 200 px
    // group at the same place.
    const std::string child =
        R"({"id":2,"type":5,"respProps":[{"hLayoutId":0,"vLayoutId":0,"values":)"
        R"({"path":{"l":0.25,"t":0,"w":10,"h":10,"unitX":1},"transform":{"rotate":30}}}]})";
    auto group = [](int id, int width, const std::string& inside) {
        return R"({"id":)" + std::to_string(id) +
               R"(,"type":6,"respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"path":)"
               R"({"l":0,"t":0,"w":)" +
               std::to_string(width) + R"(,"h":100},"transform":{"rotate":90}}}],"children":[)" +
               inside + "]}";
    };
    json::Value before =
        parse(R"({"type":8,"children":[)" + group(1, 400, child) + "," + group(3, 200, "") + "]}");
    json::Value after =
        parse(R"({"type":8,"children":[)" + group(1, 400, "") + "," + group(3, 200, child) + "]}");
    const auto remaps =
        reparent_geometry(stage_context(), before, after, std::vector<std::int64_t>{2}, true);
    ASSERT_TRUE(remaps) << remaps.error().message;
    EXPECT_EQ(
        text_of(*after.at_pointer("/children/1/children/0/respProps/0/values")),
        compact(R"({"path":{"l":0.5,"t":0,"w":10,"h":10,"unitX":1},"transform":{"rotate":30}})"));
}

TEST(Reparenting, StageCornersStayPutInEveryLayoutByTheBrowser) {
    // Nested transformed groups in two layouts; each row moves one element
    // between two places of the tree.
    const json::Value layer = parse(R"({"type":8,"children":[
      {"id":1,"type":6,"respProps":[
        {"hLayoutId":0,"vLayoutId":0,"values":{"path":{"l":120,"t":80,"w":300,"h":200},
          "border":{"style":1,"width":4},"transform":{"rotate":90,"originX":0.3}}},
        {"hLayoutId":7,"vLayoutId":0,"values":{"path":{"l":20,"t":30,"w":0.5,"h":200,"unitW":1},
          "transform":{"rotate":90,"scaleX":2,"scaleY":1}}}],
       "children":[
        {"id":2,"type":6,"respProps":[
          {"hLayoutId":0,"vLayoutId":0,"values":{"path":{"l":30,"t":20,"w":120,"h":100,"coordinateType":2},
            "transform":{"scaleX":2,"scaleY":1,"translateX":5}}},
          {"hLayoutId":7,"vLayoutId":0,"values":{"path":{"l":0.1,"t":20,"w":120,"h":100,"unitX":1},
            "transform":{"rotate":-30}}}],
         "children":[
          {"id":3,"type":0,"respProps":[
            {"hLayoutId":0,"vLayoutId":0,"values":{"path":{"l":10,"t":0.2,"w":40,"h":30,"unitY":1},
              "border":{"style":2,"width":2},"transform":{"rotate":45,"originY":0}}},
            {"hLayoutId":7,"vLayoutId":0,"values":{"path":{"l":12,"t":8,"w":0.25,"h":30,"unitW":1,"coordinateType":1},
              "transform":{"skewY":10,"translateY":-4}}}]}]}]},
      {"id":4,"type":4,"respProps":[
        {"hLayoutId":0,"vLayoutId":0,"values":{"path":{"l":500,"t":300,"w":60,"h":20},
          "transform":{"rotate":20,"scaleX":1.5}}},
        {"hLayoutId":7,"vLayoutId":0,"values":{"path":{"l":400,"t":100,"w":60,"h":20,"coordinateType":3}}}]}]})");
    // Moves the element out before its slot is erased, so it survives the list closing up. Later
    // siblings shift down by one, and `index` is not checked.
    auto take = [](json::Value& root, const char* parent, std::size_t index) {
        json::Array& list = root.at_pointer(parent)->as_array();
        json::Value element = std::move(list[index]);
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
        return element;
    };
    struct Row {
        const char* name;
        std::int64_t id;
        const char* from;
        std::size_t index;
        const char* to;
        bool front;
    };
    // Between them the rows leave and enter transformed parents, change depth by one or two levels
    // and carry a subtree: element 3 travels along when 2 moves.
    const std::vector<Row> rows{
        {"nested child to the root", 3, "/children/0/children/0/children", 0, "/children", true},
        {"nested child into the rotated group", 3, "/children/0/children/0/children", 0,
         "/children/0/children", false},
        {"root text into the scaled inner group", 4, "/children", 1,
         "/children/0/children/0/children", true},
        {"inner group to the root", 2, "/children/0/children", 0, "/children", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        json::Value after = layer;
        json::Value element = take(after, row.from, row.index);
        // `row.to` is looked up only once the element is gone, so its indices count positions in
        // the tree without that element.
        json::Array& into = after.at_pointer(row.to)->as_array();
        // The end of a children list is the front of the stack, hence `end()` for `front`.
        into.insert(row.front ? into.end() : into.begin(), std::move(element));
        const auto remaps = reparent_geometry(stage_context(), layer, after,
                                              std::vector<std::int64_t>{row.id}, false);
        ASSERT_TRUE(remaps) << remaps.error().message;
        std::vector<testing::StageCase> cases;
        // Elements that stay behind are watched as well, so a move that disturbs a former or new
        // neighbour also shows up.
        std::vector<std::int64_t> watched{1, 2, 3, 4};
        for (LayoutPair layout : {LayoutPair{0, 0}, LayoutPair{7, 0}})
            for (std::int64_t id : watched) {
                // The old and the new tree go in side by side for the same id and layout. Two
                // layouts, four ids and two trees make 16 cases per row.
                cases.push_back({layer, id, layout});
                cases.push_back({after, id, layout});
            }
        testing::expect_same_corners(cases);
    }
}

} // namespace
} // namespace kesmo::project
