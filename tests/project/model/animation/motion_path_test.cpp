/*
 * Checks how motion path channels are sampled and edited, by parsing JSON channels, calling the
 * channel functions and comparing positions or the rewritten JSON. Sampling combines the keys, the
 * segments between them and the path's points; the editing tests change a parsed channel in place
 * and then read its points back. Two builders supply channel text, one for a straight line that
 * several tests share and one for arbitrary cubics. The final test draws random cubics, asks
 * Chromium for points at the same fractions of their length, and allows each curve an error worked
 * out from its own shape.
 */
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/model/animation/motion_path.hpp>

#include "../../test_json.hpp"
#include "chromium_oracle.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::parse;
using testing::text_of;

// A straight path from A (0, 0) at 0 ms to B (100, 0) at 1000 ms, handles on
// the anchors, with a linear segment.
std::string straight_channel(std::string_view transition = "true") {
    // The transition text is spliced in unquoted, so it must be a JSON literal such as true or
    // false. A point's x1, y1 is the handle on its incoming side and x2, y2 the one on its
    // outgoing side.
    return R"({"type":6,"unit":"","keyValues":[
        {"time":0,"type":26,"value":{"x":0,"y":0}},
        {"time":1000,"type":26,"value":{"x":100,"y":0}}],
      "keyframeSegments":[{"easingCurve":0,"hasTransition":)" +
           std::string(transition) + R"(}],
      "motionPath":{"pathW":100,"pathH":0,"points":[
        {"x":0,"y":0,"x1":0,"y1":0,"x2":0,"y2":0,"time":0,"startpoint":true},
        {"x":100,"y":0,"x1":100,"y1":0,"x2":100,"y2":0,"time":1000}]}})";
}

// The sample expected at one time. The anchor is an index into the path's points, and on_segment
// separates a position travelled along the route from one resting on an anchor.
struct SampleRow {
    const char* name;
    std::int64_t time;
    double x;
    double y;
    std::size_t anchor;
    bool on_segment;
};

TEST(MotionPathSampling, StraightPathAtKeysBetweenAndOutside) {
    const json::Value channel = parse(straight_channel());
    // Of these times only 500 ms lies strictly between the keys, so only that row is on a segment.
    // Times outside the keys hold the nearest end: -10 gives anchor 0 and 1500 gives anchor 1.
    const SampleRow rows[] = {
        {"between", 500, 50, 0, 0, true},     {"first key", 0, 0, 0, 0, false},
        {"after", 1500, 100, 0, 1, false},    {"before", -10, 0, 0, 0, false},
        {"last key", 1000, 100, 0, 1, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto sample = sample_track_at(channel, row.time);
        // Leaves the test when there is no sample, so the lines below never dereference an empty
        // result.
        ASSERT_TRUE(sample);
        EXPECT_NEAR(sample->x, row.x, 1e-9);
        EXPECT_NEAR(sample->y, row.y, 1e-9);
        EXPECT_EQ(sample->anchor_index, row.anchor);
        EXPECT_EQ(sample->on_segment, row.on_segment);
    }
}

TEST(MotionPathSampling, KeysAtTheEndsOfTheTimeRangeSampleWithoutOverflow) {
    // Times read from a file may lie anywhere in 64 bits: the progress
    // between them must not come from a difference that overflows.
    const json::Value channel = parse(R"({"keyValues":[
        {"time":-9223372036854775808},{"time":9223372036854775807}],
      "keyframeSegments":[{"hasTransition":true,"easingCurve":0}],
      "motionPath":{"points":[{"x":0,"y":0,"time":-9223372036854775808},
        {"x":100,"y":0,"time":9223372036854775807}]}})");
    // The keys are 2^64 - 1 ms apart, more than a signed 64-bit integer holds. Time 0 comes 2^63
    // ms after the first key, half the span to within rounding, so x is 50 of 100.
    auto sample = sample_track_at(channel, 0);
    ASSERT_TRUE(sample);
    EXPECT_NEAR(sample->x, 50, 1e-6);
    EXPECT_TRUE(sample->on_segment);
}

TEST(MotionPathSampling, WithoutTransitionThePositionHolds) {
    const json::Value channel = parse(straight_channel("false"));
    // The first key's position must last right up to the next key, so 999 ms still gives 0. The
    // comparison is exact because a held position involves no interpolation.
    for (std::int64_t t : {0, 1, 500, 999}) {
        auto sample = sample_track_at(channel, t);
        ASSERT_TRUE(sample) << t;
        EXPECT_EQ(sample->x, 0) << t;
        EXPECT_FALSE(sample->on_segment);
    }
    // The jump happens at the key's own time, not one step after it.
    EXPECT_EQ(sample_track_at(channel, 1000)->x, 100);
}

// Two points that share a key's time form a split anchor: the route arrives at the first and
// leaves from the second. The key mirrors them, with valueMinus equal to the first point and value
// to the second.
TEST(MotionPathSampling, SplitAnchorUsesItsFirstAnchorBeforeAndSecondFromTheKey) {
    const json::Value channel = parse(R"({"type":6,"keyValues":[
        {"time":500,"value":{"x":20,"y":0},"valueMinus":{"x":10,"y":0}}],
      "motionPath":{"points":[{"x":10,"y":0,"time":500},{"x":20,"y":0,"time":500}]}})");
    EXPECT_EQ(sample_track_at(channel, 100)->x, 10);
    EXPECT_EQ(sample_track_at(channel, 500)->x, 20);
    EXPECT_EQ(sample_track_at(channel, 900)->x, 20);
}

TEST(MotionPathSampling, ZeroLengthRunYieldsItsPointWithTheEasedFraction) {
    const json::Value channel = parse(R"({"keyValues":[{"time":0},{"time":1000}],
      "keyframeSegments":[{"hasTransition":true,"easingCurve":1}],
      "motionPath":{"points":[{"x":7,"y":8,"time":0},{"x":7,"y":8,"time":1000}]}})");
    // Half the time gives a progress of 0.5, which easing curve 1 turns into 0.25. The route has
    // no length to divide by, so the exact checks on x and y would catch a NaN, while the fraction
    // must still be reported.
    auto sample = sample_track_at(channel, 500);
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->x, 7);
    EXPECT_EQ(sample->y, 8);
    EXPECT_DOUBLE_EQ(sample->fraction, 0.25);
}

TEST(MotionPathSampling, MalformedChannelsGiveNothing) {
    // In turn: no keys, no points, times given as strings, and points whose times run backwards.
    // In the overflow row the distance is 3.4e308, beyond the largest double of about 1.8e308, so
    // the length becomes infinite.
    const char* channels[] = {
        R"({"keyValues":[]})",
        R"({"keyValues":[{"time":0}],"motionPath":{"points":[]}})",
        R"({"keyValues":[{"time":"0"}],"motionPath":{"points":[{"x":0,"y":0,"time":"0"}]}})",
        R"({"keyValues":[{"time":0},{"time":1000}],"keyframeSegments":[{"hasTransition":true}],
            "motionPath":{"points":[{"x":0,"y":0,"time":1000},{"x":1,"y":0,"time":0}]}})",
        // Finite coordinates whose lengths overflow.
        R"({"keyValues":[{"time":0},{"time":1000}],"keyframeSegments":[{"hasTransition":true}],
            "motionPath":{"points":[{"x":-1.7e308,"y":0,"time":0},{"x":1.7e308,"y":0,"time":1000}]}})",
    };
    for (const char* text : channels)
        EXPECT_FALSE(sample_track_at(parse(text), 500)) << text;
}

TEST(MotionPathEditing, AddingInsideTheSpanSplitsTheRoute) {
    json::Value channel = parse(straight_channel());
    const json::Value key = parse(R"({"time":500,"type":26,"value":{"x":50,"y":30}})");
    // Halving the cubic 0, 0, 100, 100 in x gives 0, 0, 25, 50 and 50, 75, 100, 100. The split
    // point (50, 0) then moves to the key's (50, 30), and its handles at 25 and 75 rise by the
    // same 30.
    ASSERT_TRUE(edit_motion_path_key(channel, "add_keyframe", 500, 500, &key, json::Object{}));
    const json::Value& points = *channel.at_pointer("/motionPath/points");
    ASSERT_EQ(points.as_array().size(), 3u);
    // The new anchor sits at the key's point with the split curve's inner
    // points moved along with it; the outer anchors' inner handles lie on
    // the split curve.
    EXPECT_EQ(text_of(points.as_array()[1]),
              compact(R"({"closepath":false,"startpoint":false,"time":500,"x":50,"y":30,
                          "x1":25.0,"y1":30.0,"x2":75.0,"y2":30.0})"));
    // The handle was written as the integer 0 before the edit. Reading 0.0 now shows that it was
    // computed and stored again, although its value is the same.
    EXPECT_EQ(text_of(*points.at_pointer("/0/x2")), "0.0");
    EXPECT_EQ(text_of(*points.at_pointer("/2/x1")), "100.0");
}

TEST(MotionPathEditing, AddingToAnEmptyChannelCreatesThePath) {
    json::Value channel = parse(R"({"type":6,"keyValues":[]})");
    const json::Value key = parse(R"({"time":0,"value":{"x":3,"y":4}})");
    // With no motionPath to extend, adding builds one whose single point is the start point. Both
    // handles lie on the anchor and keep the key's integer form, since no arithmetic touched them.
    ASSERT_TRUE(edit_motion_path_key(channel, "add_keyframe", 0, 0, &key, json::Object{}));
    EXPECT_EQ(text_of(*channel.find("motionPath")),
              compact(R"({"pathH":0,"pathW":0,"points":[{"closepath":false,"startpoint":true,
                          "time":0,"x":3,"x1":3,"x2":3,"y":4,"y1":4,"y2":4}]})"));
}

TEST(MotionPathEditing, UpdatingMovesTheKeyAnchorWithItsHandles) {
    json::Value channel = parse(straight_channel());
    const json::Value key = parse(R"({"time":1000,"value":{"x":120,"y":5}})");
    // The anchor goes from (100, 0) to (120, 5), so both handles shift by (20, 5). The shifted
    // handles come out as doubles, while the anchor keeps the integers it was given.
    ASSERT_TRUE(edit_motion_path_key(channel, "update_keyframe", 1000, 1000, &key,
                                     parse(R"({"value_point":{"x":120,"y":5}})")));
    EXPECT_EQ(text_of(*channel.at_pointer("/motionPath/points/1")),
              compact(R"({"time":1000,"x":120,"x1":120.0,"x2":120.0,"y":5,"y1":5.0,"y2":5.0})"));
}

TEST(MotionPathEditing, Refusals) {
    // The key's time of 300 matches neither anchor of the straight channel, which lie at 0 and
    // 1000 ms.
    const json::Value key = parse(R"({"time":300,"value":{"x":1,"y":1}})");
    const json::Value change = parse(R"({"value_point":{"x":1,"y":1}})");
    struct Row {
        const char* name;
        std::string channel;
        const char* operation;
        const char* message;
    } rows[] = {
        {"no anchor at the time", straight_channel(), "update_keyframe",
         "Missing motion path anchor"},
        {"three anchors at the time",
         R"({"motionPath":{"points":[{"time":300},{"time":300},{"time":300}]}})", "update_keyframe",
         "Complex split motion-path anchor is not editable"},
        {"points not a list", R"({"motionPath":{"points":3}})", "update_keyframe",
         "Missing motion path"},
        {"key without a point", R"({"keyValues":[]})", "add_keyframe",
         "Expected a point with numeric x and y"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        json::Value channel = parse(row.channel);
        const json::Value bad_key = parse(R"({"time":300,"value":{"x":"1","y":1}})");
        // The adding row needs a key whose x is a string. The update rows get the valid key, so
        // their refusals can only come from the path. A channel without a path is no reason to
        // refuse an add, so that row does test the key.
        const json::Value& used = std::string_view(row.operation) == "add_keyframe" ? bad_key : key;
        auto result = edit_motion_path_key(channel, row.operation, 300, 300, &used, change);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, row.message);
    }
}

TEST(MergeMotionAnchors, RefusesPathsItCannotJoin) {
    const json::Value first = parse(R"({"time":0,"value":{"x":0,"y":0}})");
    const json::Value second = parse(R"({"time":1000,"value":{"x":1,"y":0}})");
    struct Row {
        const char* name;
        const char* channel;
        const char* message;
    };
    // The last row has both anchors but in the wrong order, which is a separate error from missing
    // one.
    const Row rows[] = {
        {"no path", R"({})", "Missing motion path"},
        {"no first anchor", R"({"motionPath":{"points":[{"time":1000}]}})", "Missing first anchor"},
        {"no last anchor", R"({"motionPath":{"points":[{"time":0}]}})", "Missing last anchor"},
        {"out of order", R"({"motionPath":{"points":[{"time":1000},{"time":0}]}})",
         "Invalid motion path anchor order"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        json::Value channel = parse(row.channel);
        EXPECT_EQ(merge_motion_anchors(channel, first, second, 1000).error().message, row.message);
    }
    // Shaping anchors between the two go.
    json::Value channel = parse(R"({"motionPath":{"points":[{"time":0,"x":0,"y":0,"x1":-1,"y1":0},
        {"x":5,"y":5},{"time":1000,"x":1,"y":0,"x2":2,"y2":0}]}})");
    ASSERT_TRUE(merge_motion_anchors(channel, first, second, 1000));
    // Both anchors now carry time 1000 and so form a split anchor. The handles that faced each
    // other collapse onto their anchors, x2 of the first to 0 and x1 of the second to 1, while the
    // outer handles at -1 and 2 stay.
    EXPECT_EQ(text_of(*channel.at_pointer("/motionPath/points")),
              R"([{"time":1000,"x":0,"x1":-1,"x2":0,"y":0,"y1":0,"y2":0},)"
              R"({"time":1000,"x":1,"x1":1,"x2":2,"y":0,"y1":0,"y2":0}])");
}

// Positions on seeded cubic paths against Chromium's SVG path measure.
//
// The sampler measures a cubic by a polyline of m = n + 1 chords, n being
// one per 4 units of the control polygon (rounded, at most 65535). Its
// position at a distance along that polyline differs from the point at the
// same fraction of the true arc length by at most
//   e + dL,
// where e is how far a chord strays from the curve and dL how much shorter
// the polyline is than the arc. A chord spans 1/m of the parameter; the
// curve's speed is at most 3 x the longest leg of the control polygon (the
// derivative's control points are 3 (P[i+1] - P[i])), so a chord is at most
// h = 3 x leg / m long. With the curve's largest curvature k, a chord of
// length h strays at most k h^2 / 8 from its arc and is shorter than it by
// about k^2 h^3 / 24, so
//   e = k h^2 / 8,   dL = m k^2 h^3 / 24.
// Chromium answers in single precision and flattens paths itself; 0.01 px
// covers both at these sizes.
struct Cubic {
    // Indices 0 and 3 are the end points, 1 and 2 the control points between them, in the order of
    // an SVG C command.
    double x[4];
    double y[4];
};

// Evaluates |x'y'' - y'x''| / speed^3 at 4001 evenly spaced parameters, both ends included, and
// keeps the largest value.
double largest_curvature(const Cubic& c) {
    double largest = 0;
    for (int i = 0; i <= 4000; ++i) {
        const double u = i / 4000.0;
        const double v = 1 - u;
        auto first = [&](const double* p) {
            return 3 * (v * v * (p[1] - p[0]) + 2 * u * v * (p[2] - p[1]) + u * u * (p[3] - p[2]));
        };
        auto second = [&](const double* p) {
            return 6 * (v * (p[2] - 2 * p[1] + p[0]) + u * (p[3] - 2 * p[2] + p[1]));
        };
        const double dx = first(c.x), dy = first(c.y);
        const double ddx = second(c.x), ddy = second(c.y);
        const double speed = std::hypot(dx, dy);
        // The formula divides by the cube of the speed, so points where the curve all but stops
        // are passed over.
        if (speed > 1e-9)
            largest = std::max(largest, std::fabs(dx * ddy - dy * ddx) / (speed * speed * speed));
    }
    return largest;
}

// Works out e + dL + 0.01 from the rule above. With three legs of 100, m is 300 / 4 + 1 = 76 and h
// is 300 / 76, about 3.95. A curvature of 0.01 then makes e and dL about 0.0195 each, 0.049 px in
// all.
double chord_tolerance(const Cubic& c) {
    double polygon = 0;
    double leg = 0;
    for (int i = 0; i < 3; ++i) {
        const double d = std::hypot(c.x[i + 1] - c.x[i], c.y[i + 1] - c.y[i]);
        polygon += d;
        leg = std::max(leg, d);
    }
    // This has to follow the sampler's own choice of chord count, including the cap before the
    // added 1. If the sampler's spacing changes, the tolerance must change with it.
    const double m = std::min(std::round(polygon / 4), 65535.0) + 1;
    const double h = 3 * leg / m;
    const double k = largest_curvature(c);
    return k * h * h / 8 + m * k * k * h * h * h / 24 + 0.01;
}

std::string cubic_channel(const Cubic& c) {
    auto n = [](double v) { return json::write_compact(json::Value::from_double(v)); };
    // Linear easing makes the share of time equal to the share of distance, which the comparison
    // with Chromium relies on. Each point has only the handle facing the other, as the outer ones
    // do not shape this segment.
    return R"({"type":6,"keyValues":[{"time":0,"type":26},{"time":1000,"type":26}],
      "keyframeSegments":[{"easingCurve":0,"hasTransition":true}],
      "motionPath":{"points":[{"time":0,"x":)" +
           n(c.x[0]) + R"(,"y":)" + n(c.y[0]) + R"(,"x2":)" + n(c.x[1]) + R"(,"y2":)" + n(c.y[1]) +
           R"(},{"time":1000,"x1":)" + n(c.x[2]) + R"(,"y1":)" + n(c.y[2]) + R"(,"x":)" +
           n(c.x[3]) + R"(,"y":)" + n(c.y[3]) + "}]}}";
}

TEST(MotionPathSampling, AgreesWithChromiumOnSeededCubicsWithinTheChordRule) {
    // A fixed seed repeats the same cubics from run to run. The standard fixes the engine's
    // sequence but not how the distributions use it, so another standard library may draw other
    // curves.
    std::mt19937 random(16);
    std::uniform_real_distribution<double> place(0, 600);
    std::uniform_real_distribution<double> handle(-250, 250);
    std::vector<Cubic> cubics;
    json::Array cases;
    json::Array fractions;
    for (int i = 1; i < 10; ++i)
        fractions.push_back(json::Value::from_double(i / 10.0));
    for (int i = 0; i < 24; ++i) {
        Cubic c;
        // The comma operator runs its operands from left to right, so the order of the random
        // draws is defined.
        c.x[0] = place(random), c.y[0] = place(random);
        c.x[3] = place(random), c.y[3] = place(random);
        c.x[1] = c.x[0] + handle(random), c.y[1] = c.y[0] + handle(random);
        c.x[2] = c.x[3] + handle(random), c.y[2] = c.y[3] + handle(random);
        cubics.push_back(c);
        char d[256];
        // Seventeen significant digits are enough to restore a double exactly, so Chromium is
        // given the same curve as the sampler.
        std::snprintf(d, sizeof d, "M %.17g %.17g C %.17g %.17g %.17g %.17g %.17g %.17g", c.x[0],
                      c.y[0], c.x[1], c.y[1], c.x[2], c.y[2], c.x[3], c.y[3]);
        cases.push_back(json::Object{{"d", std::string(d)}, {"fractions", fractions}});
    }
    // All curves go in one request, and the answers are matched by position: results[i] belongs to
    // cubics[i] and its points[j] to fractions[j].
    auto answer = kesmo::testing::ask_chromium_oracle(
        json::Object{{"cases", std::move(cases)}, {"task", "path_points"}});
    ASSERT_TRUE(answer) << answer.error().message;
    const json::Array& results = answer->find("results")->as_array();
    ASSERT_EQ(results.size(), cubics.size());
    double worst = 0;
    for (std::size_t i = 0; i < cubics.size(); ++i) {
        SCOPED_TRACE(cubic_channel(cubics[i]));
        const json::Value channel = parse(cubic_channel(cubics[i]));
        const double tolerance = chord_tolerance(cubics[i]);
        const json::Array& points = results[i].find("points")->as_array();
        for (std::size_t j = 0; j < points.size(); ++j) {
            // The keys are 1000 ms apart, so index 0 is sampled at 100 ms to match the fraction
            // 0.1, and index 8 at 900 ms to match 0.9.
            auto sample = sample_track_at(channel, static_cast<std::int64_t>(100 * (j + 1)));
            ASSERT_TRUE(sample);
            const double error = std::hypot(sample->x - *points[j].as_array()[0].as_double(),
                                            sample->y - *points[j].as_array()[1].as_double());
            // A share of 1 would be an error exactly at the limit, so the recorded value shows how
            // much room the closest case leaves.
            worst = std::max(worst, error / tolerance);
            EXPECT_LE(error, tolerance) << "at " << (j + 1) * 100 << " ms";
        }
    }
    RecordProperty("worst_error_share_of_tolerance", std::to_string(worst));
}

} // namespace
} // namespace kesmo::project
