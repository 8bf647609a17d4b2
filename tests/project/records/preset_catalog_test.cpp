/*
 * Checks the shipped preset effects against expectations written into the tests. build_effect_list
 * supplies the entries, shipped() picks one by its label, and track_form(), built on number() and
 * key_value(), folds an animation track into one line so that a whole track can be compared as
 * text. The tests cover the single load shared by threads, the order and number of entries, the
 * detailed content of chosen effects, timing that must agree in two places, and the geometry of
 * every motion path.
 */
#include <algorithm>
#include <cctype>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/effects/effect_listings.hpp>
#include <kesmo/project/model/animation/animation_records.hpp>
#include <kesmo/project/records/preset_catalog.hpp>

#include "../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::parse;
using testing::text_of;

// Looks up an entry by its full label, such as "Entrance/Fade". A failed lookup is recorded with
// the label but does not end the test, and the caller then gets null, so callers that want to go
// on must check. They hold the list in a local for as long as they use the entry.
const PresetEffectEntry* shipped(const std::vector<PresetEffectEntry>& list,
                                 std::string_view label) {
    auto found = find_preset_effect(list, label, EffectIds::Labels);
    EXPECT_TRUE(found) << label;
    return found ? *found : nullptr;
}

// Gives the number's own JSON text, so comparisons need no rounding. A missing or non-numeric
// value becomes "?", which shows up in the compared line instead of dereferencing null.
std::string number(const json::Value* value) {
    return value != nullptr && value->is_number() ? value->number_text() : "?";
}

// A key holds either a single `val` or an x/y pair: {"val":1.2} prints as "1.2" and
// {"x":0,"y":150} as "(0,150)". `val` is tried first, and a value with neither member prints as
// "(?,?)".
std::string key_value(const json::Value* value) {
    if (value == nullptr)
        return "?";
    if (value->find("val") != nullptr)
        return number(value->find("val"));
    return "(" + number(value->find("x")) + "," + number(value->find("y")) + ")";
}

// A track in a short form: "name unit: time minus>value, ...; easing[h]/...",
// "h" marking a segment without transition.
std::string track_form(const json::Value& track) {
    // A track whose type cannot be read is looked up as -1, and a lookup without a channel prints
    // "?" as the name, so a broken track yields a mismatch that can be read.
    const Channel* channel = channel_by_code(json::integer_at(track, "type").value_or(-1));
    std::string out = channel ? std::string(channel->name) : "?";
    const json::Value* unit = track.find("unit");
    // The unit is printed only when it is a non-empty text. A motion path has an empty unit, hence
    // "motion_path:" beside "opacity %:".
    out += unit && unit->is_string() && !unit->as_string().empty() ? " " + unit->as_string() : "";
    out += ":";
    // Starts as a blank and changes to ", " after the first key, so no separator is left hanging.
    // The segments below restart it as a blank and then use "/".
    const char* separator = " ";
    for (const json::Value& key : json::array_at_key(&track, "keyValues")) {
        out += separator + number(key.find("time")) + " " + key_value(key.find("valueMinus")) +
               ">" + key_value(key.find("value"));
        separator = ", ";
    }
    out += ";";
    separator = " ";
    for (const json::Value& segment : json::array_at_key(&track, "keyframeSegments")) {
        out += separator + number(segment.find("easingCurve"));
        // `hasTransition` is read without a null check, so every segment must carry it. Two keys
        // with one segment of easing 0 and no transition print as "display: 0 0>1, 500 1>1; 0h".
        if (!segment.find("hasTransition")->is_true())
            out += "h";
        separator = "/";
    }
    return out;
}

TEST(PresetCatalog, TwoFirstUsersLoadItOnce) {
    // May be 0 or 1, since another test in the same process can have loaded the catalog already.
    // Only the count after both threads is fixed.
    const std::size_t before = preset_catalog_loads();
    // Each thread writes its own element, and both are joined before the array is read, so no lock
    // is needed. Equal addresses at the end show that both got the same array.
    const json::Array* seen[2] = {};
    std::thread first([&] { seen[0] = &shipped_presets(); });
    std::thread second([&] { seen[1] = &shipped_presets(); });
    first.join();
    second.join();
    EXPECT_LE(before, 1u);
    EXPECT_EQ(preset_catalog_loads(), 1u);
    EXPECT_EQ(seen[0], seen[1]);
    (void)build_effect_list({});
    // Building the list must reuse the loaded catalog, so the count stays at 1.
    EXPECT_EQ(preset_catalog_loads(), 1u);
}

TEST(PresetCatalog, ListsNinetyNineEffectsInFourCategories) {
    const auto list = build_effect_list({});
    ASSERT_EQ(list.size(), 99u);
    EXPECT_EQ(list.front().label, "Entrance/Appear");
    std::vector<std::pair<std::string, int>> categories;
    for (const PresetEffectEntry& entry : list) {
        EXPECT_FALSE(entry.is_custom());
        // A new count begins whenever the category differs from the previous entry's. A category
        // split into two runs would therefore appear twice and fail the comparison, so this checks
        // grouping and order along with the totals, which add up as 14 + 12 + 14 + 59 = 99.
        if (categories.empty() || categories.back().first != entry.category)
            categories.emplace_back(entry.category, 0);
        ++categories.back().second;
    }
    const std::vector<std::pair<std::string, int>> expected = {
        {"Entrance", 14}, {"Emphasis", 12}, {"Exit", 14}, {"Motion Paths", 59}};
    EXPECT_EQ(categories, expected);
    const json::Value records = effect_list_records(list, EffectIds::Labels);
    EXPECT_EQ(json::array_at_key(&records, "effects").size(), 99u);
}

// Written out by hand from the designed effects, not read from the data.
TEST(PresetCatalog, EffectsAsDesigned) {
    struct Row {
        const char* label;
        const char* bitmap;
        // One track_form() line per track, in the order the effect stores them.
        std::vector<const char*> tracks;
        const char* opts;
    };
    // The options shared by several rows. Appear and Disappear differ from it in `textAnimDelay`,
    // 0.5 instead of 5, and Wave in `textAnim`, 1 instead of 0.
    const char* standard = R"({"animObject":true,"delayEasing":0,"textAnim":0,
        "textAnimDelay":5,"textDirection":-3,"textPosition":0})";
    const Row rows[] = {
        {"Entrance/Fade",
         "entrance_fade_in",
         {"opacity %: 0 1>0, 500 1>1; 2", "display: 0 0>1, 500 1>1; 0h"},
         standard},
        {"Emphasis/Pulse",
         "emphasis_pulse",
         {"scale_x %: 0 1>1, 500 1.2>1.2, 1000 1>1; 0/0",
          "scale_y %: 0 1>1, 500 1.2>1.2, 1000 1>1; 0/0",
          "opacity %: 0 1>1, 500 0.4>0.4, 1000 1>1; 0/0"},
         standard},
        {"Exit/Bounce",
         "exit_bounce",
         {"motion_path: 0 (0,0)>(0,0), 1000 (0,150)>(0,150); 38",
          "opacity %: 0 1>1, 50 1>1, 1000 0>0; 2h/2", "display: 0 1>1, 1000 1>0; 0h"},
         standard},
        {"Entrance/Appear",
         "entrance_appear",
         {"display: 0 0>1; 0h"},
         R"({"animObject":true,"delayEasing":0,"textAnim":0,"textAnimDelay":0.5,
             "textDirection":-3,"textPosition":0})"},
        {"Exit/Disappear",
         "exit_disappear",
         {"display: 0 1>0; 0h"},
         R"({"animObject":true,"delayEasing":0,"textAnim":0,"textAnimDelay":0.5,
             "textDirection":-3,"textPosition":0})"},
        {"Emphasis/Wave",
         "emphasis_wave",
         {"motion_path: 0 (0,0)>(0,0), 250 (0,-40)>(0,-40), 500 (0,0)>(0,0); 0/0",
          "rotation deg: 0 0>0, 125 30>30, 250 0>0, 375 -30>-30, 500 0>0; 0/0/0/0"},
         R"({"animObject":true,"delayEasing":0,"textAnim":1,"textAnimDelay":5,
             "textDirection":-3,"textPosition":0})"},
    };
    const auto list = build_effect_list({});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const PresetEffectEntry* entry = shipped(list, row.label);
        ASSERT_NE(entry, nullptr);
        const json::Value& effect = *entry->effect;
        std::string label = row.label;
        // The effect's name is the part of the label after the slash: "Entrance/Fade" must hold
        // "Fade". It is quoted because text_of gives JSON text, quotation marks included.
        EXPECT_EQ(text_of(*effect.find("name")), json::quote(label.substr(label.find('/') + 1)));
        EXPECT_EQ(text_of(*effect.find("bitmap")), json::quote(row.bitmap));
        std::vector<std::string> tracks;
        for (const json::Value& track : json::array_at_key(&effect, "anims"))
            tracks.push_back(track_form(track));
        // The row's C strings are turned into std::string first, so the comparison is by content
        // and not by pointer.
        EXPECT_EQ(tracks, std::vector<std::string>(row.tracks.begin(), row.tracks.end()));
        // The expected options are parsed and written out again, which removes the line break and
        // indentation of the literal before the texts are compared.
        EXPECT_EQ(text_of(*effect.find("opts")), text_of(parse(row.opts)));
    }
}

// Every effect's designed timing lists its keys, channel by channel.
TEST(PresetCatalog, DesignedTimingEqualsKeyTimes) {
    for (const PresetEffectEntry& entry : build_effect_list({})) {
        SCOPED_TRACE(entry.label);
        json::Array timing;
        for (const json::Value& track : json::array_at_key(entry.effect, "anims")) {
            // A row starts with the track's type code, followed by its key times: type 6 with keys
            // at 0 and 2000 gives [6,0,2000].
            json::Array row{*track.find("type")};
            for (const json::Value& key : json::array_at_key(&track, "keyValues"))
                row.push_back(*key.find("time"));
            timing.push_back(std::move(row));
        }
        // `effectOrg` lists its rows by ascending type code, which need not be the order of the
        // tracks, so the rows are sorted before comparing. The stable sort leaves tracks of the
        // same type in their stored order.
        std::stable_sort(timing.begin(), timing.end(),
                         [](const json::Value& a, const json::Value& b) {
                             return a.as_array()[0].as_integer() < b.as_array()[0].as_integer();
                         });
        EXPECT_EQ(text_of(*entry.effect->find("effectOrg")), text_of(timing));
        EXPECT_EQ(text_of(*entry.effect->find("autoOrient")), "false");
        EXPECT_EQ(text_of(*entry.effect->find("autoMorph")), "true");
    }
}

// Derives the bitmap name from the effect name: letters and digits are lowered, and a run of other
// characters becomes one underscore. That underscore is held back in `gap` until the next letter
// or digit, or the end of the name, so "4 Point Star" becomes "motion_path_4_point_star".
std::string artwork_of(std::string_view name) {
    std::string out = "motion_path_";
    bool gap = false;
    for (char c : name) {
        // The cast matters because std::isalnum and std::tolower are undefined for negative
        // values, which a plain char can have.
        if (std::isalnum(static_cast<unsigned char>(c))) {
            if (gap)
                out += '_';
            gap = false;
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else {
            gap = true;
        }
    }
    return gap ? out + "_" : out;
}

// The rows stand in the order of the list, because listed[i] is compared with row i. A path added
// to the data needs a row at the same position and a higher total in the category test.
TEST(PresetCatalog, MotionPathsDrawTheirShapes) {
    struct Row {
        const char* name;
        // Where the path ends relative to its start at (0, 0), with negative y for paths named Up.
        // Closed shapes end where they began and have 0, 0.
        int x, y;
        std::size_t anchors;
    };
    const Row rows[] = {
        {"Arc Down", 240, 0, 5},
        {"Arc Left", 0, 180, 5},
        {"Arc Right", 0, 180, 5},
        {"Arc Up", 240, 0, 5},
        {"Down", 0, 100, 2},
        {"Left", -100, 0, 2},
        {"Right", 100, 0, 2},
        {"Up", 0, -100, 2},
        {"4 Point Star", 0, 0, 10},
        {"5 Point Star", 0, 0, 12},
        {"6 Point Star", 0, 0, 14},
        {"8 Point Star", 0, 0, 18},
        {"Circle", 0, 0, 6},
        {"Diamond", 0, 0, 6},
        {"Hexagon", 0, 0, 7},
        {"Octagon", 0, 0, 9},
        {"Parallelogram", 0, 0, 5},
        {"Pentagon", 0, 0, 6},
        {"Right Triangle", 0, 0, 4},
        {"Square", 0, 0, 5},
        {"Trapezoid", 0, 0, 5},
        {"Equal Triangle", 0, 0, 4},
        {"Horizontal Figure 8", 0, 0, 12},
        {"Vertical Figure 8", 0, 0, 12},
        {"Loop de Loop", 0, 0, 18},
        {"Diagonal Down Right", 320, 180, 2},
        {"Diagonal Up Right", 320, -180, 2},
        {"Heart Beat", 320, 0, 16},
        {"Zigzag", 320, 0, 17},
        {"Figure 8 Four", 0, 0, 18},
        {"Neutron", 0, 0, 30},
        {"Bean", 0, 0, 8},
        {"Crescent Moon", 0, 0, 8},
        {"Curved Square", 0, 0, 9},
        {"Curved X", 0, 0, 18},
        {"Football", 0, 0, 6},
        {"Heart", 0, 0, 10},
        {"Inverted Triangle", 0, 0, 14},
        {"Peanut", 0, 0, 17},
        {"Plus", 0, 0, 6},
        {"Swoosh", 0, 0, 14},
        {"Teardrop", 0, 0, 10},
        {"Curvy Star", 0, 0, 7},
        {"Pointy Star", 0, 0, 6},
        {"Turn Down", 240, 180, 4},
        {"Turn Down Right", 240, 180, 4},
        {"Turn Up", 240, -180, 4},
        {"Turn Up Right", 240, -180, 4},
        {"Curvy Left", -280, 6, 23},
        {"Curvy Right", 280, 6, 23},
        {"Decaying Wave", 319, 0, 8},
        {"Funnel", 118, 157, 67},
        {"S Curve 1", 320, 0, 5},
        {"S Curve 2", 320, 0, 5},
        {"Sine Wave", 320, 0, 17},
        {"Spiral Left", -166, -1, 17},
        {"Spiral Right", 166, -1, 17},
        {"Spring", 0, 163, 33},
        {"Wave", 320, 0, 17},
    };
    const auto list = build_effect_list({});
    std::vector<std::string> listed;
    for (const PresetEffectEntry& entry : list)
        if (entry.category == "Motion Paths")
            listed.push_back(entry.label);
    // Fatal, since the loop below indexes `listed` by the row number.
    ASSERT_EQ(listed.size(), std::size(rows));
    EXPECT_EQ(artwork_of("Loop de Loop"), "motion_path_loop_de_loop");
    EXPECT_EQ(artwork_of("4 Point Star"), "motion_path_4_point_star");

    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        const std::string label = std::string("Motion Paths/") + row.name;
        EXPECT_EQ(listed[i], label);
        const json::Value& effect = *shipped(list, label)->effect;
        EXPECT_EQ(text_of(*effect.find("bitmap")), json::quote(artwork_of(row.name)));
        EXPECT_EQ(text_of(*effect.find("effectOrg")), "[[6,0,2000]]");
        const json::Array& tracks = json::array_at_key(&effect, "anims");
        ASSERT_EQ(tracks.size(), 1u);
        // Both sides of the last key hold the end point. For Arc Down the full line is
        // "motion_path: 0 (0,0)>(0,0), 2000 (240,0)>(240,0); 0".
        const std::string end = "(" + std::to_string(row.x) + "," + std::to_string(row.y) + ")";
        EXPECT_EQ(track_form(tracks[0]),
                  "motion_path: 0 (0,0)>(0,0), 2000 " + end + ">" + end + "; 0");
        for (const json::Value& key : json::array_at_key(&tracks[0], "keyValues"))
            EXPECT_EQ(json::integer_at(key, "type"), 26);
        EXPECT_EQ(text_of(*tracks[0].find("unit")), "\"\"");

        const json::Array& points = json::array_at_key(tracks[0].find("motionPath"), "points");
        // Fatal, because the checks below use front() and back(). The count includes the start
        // point and, for a closed shape, the return to it: a square has 5 anchors.
        ASSERT_EQ(points.size(), row.anchors);
        for (std::size_t k = 0; k < points.size(); ++k) {
            // Only the first anchor is a start point and none sets `closepath`, so a closed shape
            // closes by having its last anchor at (0, 0) again.
            EXPECT_EQ(points[k].find("startpoint")->is_true(), k == 0) << k;
            EXPECT_FALSE(points[k].find("closepath")->is_true()) << k;
            for (const char* axis : {"x", "y", "x1", "y1", "x2", "y2"})
                EXPECT_TRUE(json::number_at(&points[k], axis)) << k << axis;
        }
        EXPECT_EQ(json::integer_at(points.front(), "time"), 0);
        EXPECT_EQ(json::integer_at(points.front(), "x"), 0);
        EXPECT_EQ(json::integer_at(points.front(), "y"), 0);
        // The first and last anchors carry the times of the track's two keys, 0 and 2000, and the
        // last one must lie at the end point of the last key. The path and the keys describe the
        // same movement and have to be changed together.
        EXPECT_EQ(json::integer_at(points.back(), "time"), 2000);
        EXPECT_EQ(json::integer_at(points.back(), "x"), row.x);
        EXPECT_EQ(json::integer_at(points.back(), "y"), row.y);
    }

    // One path is compared in full, including the values the loop only tests for being numbers.
    // Its middle anchors have no `time`; just the two ends do.
    const json::Value& arc = *shipped(list, "Motion Paths/Arc Down")->effect;
    const json::Value expected = parse(R"([
        {"x":0,"y":0,"x1":0,"y1":0,"x2":0,"y2":0,"startpoint":true,"closepath":false,"time":0},
        {"x":64,"y":29,"x1":0,"y1":0,"x2":78,"y2":35,"startpoint":false,"closepath":false},
        {"x":119,"y":39,"x1":98,"y1":39,"x2":143,"y2":39,"startpoint":false,"closepath":false},
        {"x":176,"y":29,"x1":162,"y1":35,"x2":176,"y2":29,"startpoint":false,"closepath":false},
        {"x":240,"y":0,"x1":176,"y1":29,"x2":240,"y2":0,"startpoint":false,"closepath":false,
         "time":2000}])");
    EXPECT_EQ(text_of(*arc.at_pointer("/anims/0/motionPath/points")), text_of(expected));
}

// These names are compared letter for letter with the data and cannot be derived from the labels:
// Saturate and Invert Color expect the same bitmap.
TEST(PresetCatalog, ArtworkNamesAsDesigned) {
    const auto list = build_effect_list({});
    EXPECT_EQ(text_of(*shipped(list, "Emphasis/Saturate")->effect->find("bitmap")),
              "\"emphasis_invert_color\"");
    EXPECT_EQ(text_of(*shipped(list, "Emphasis/Invert Color")->effect->find("bitmap")),
              "\"emphasis_invert_color\"");
    EXPECT_EQ(text_of(*shipped(list, "Emphasis/Desaturate")->effect->find("bitmap")),
              "\"emphasis_desaurate\"");
}

} // namespace
} // namespace kesmo::project
