#include <gtest/gtest.h>

#include <kesmo/app/shell/placement.hpp>
#include <kesmo/app/state/settings_store.hpp>

#include "../support/app_harness.hpp"
#include "../support/test_support.hpp"

namespace kesmo::app {
namespace {

using testing::TempHome;

std::string from_hex(std::string_view hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return bytes;
}

std::string to_hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// An older record made from Qt's version 3 by its own earlier layouts.
std::string as_version(std::string bytes, int version) {
    bytes[5] = static_cast<char>(version);
    bytes.resize(version == 1 ? 46 : 50);
    return bytes;
}

TEST(LegacyGeometry, QtsSavedGeometryConverts) {
    TempHome home;
    const std::string normal =
        from_hex(testing::qt_text({"geometry-save", "120", "80", "1100", "720"}, home.root));
    ASSERT_EQ(normal.size(), 66u) << to_hex(normal);

    // Version 3 gives the content rectangle; 2 and 1 the frame's.
    const auto v3 = convert_legacy_geometry(normal);
    ASSERT_TRUE(v3);
    EXPECT_EQ(*v3, (PlacementRecord{120, 80, 1100, 720, false, false, 0, true, true}));
    for (int version : {2, 1}) {
        const auto older = convert_legacy_geometry(as_version(normal, version));
        ASSERT_TRUE(older) << version;
        EXPECT_FALSE(older->client_origin);
        // Qt's frame is the content with its margins around it.
        EXPECT_LE(older->x, 120);
        EXPECT_GE(older->width, 1100u);
        EXPECT_EQ(older->x + static_cast<std::int32_t>(older->width),
                  120 + 1100 + (120 - older->x));
    }
    EXPECT_FALSE(convert_legacy_geometry(as_version(normal, 2).substr(0, 49)));
    EXPECT_FALSE(convert_legacy_geometry(normal.substr(0, 65)));

    const std::string maximized = from_hex(
        testing::qt_text({"geometry-save", "120", "80", "1100", "720", "maximized"}, home.root));
    const auto max = convert_legacy_geometry(maximized);
    ASSERT_TRUE(max);
    EXPECT_TRUE(max->maximized);
    EXPECT_TRUE(max->client_origin);
    EXPECT_EQ(max->width, 1100u); // the normal rectangle
    EXPECT_EQ(max->height, 720u);
}

TEST(LegacyGeometry, QtRestoresOurRecord) {
    TempHome home;
    const PlacementRecord record{120, 80, 1100, 720, false, false, std::nullopt, true, false};
    const std::string bytes = legacy_geometry_bytes(legacy_geometry_of(record));
    ASSERT_EQ(bytes.size(), 66u);
    const json::Value restored = testing::qt({"geometry-restore", to_hex(bytes)}, home.root);
    ASSERT_TRUE(restored.is_object()) << json::write_compact(restored);
    EXPECT_EQ(json::write_compact(restored),
              R"({"height":720,"maximized":false,"ok":true,"width":1100,"x":120,"y":80})");
    // And it reads back as itself.
    EXPECT_EQ(convert_legacy_geometry(bytes),
              (PlacementRecord{120, 80, 1100, 720, false, false, 0, true, true}));
}

std::string record_bytes(int version, LegacyGeometry::Rect frame, LegacyGeometry::Rect normal,
                         std::int32_t screen, bool maximized) {
    LegacyGeometry geometry;
    geometry.frame = frame;
    geometry.normal = normal;
    geometry.content = frame;
    geometry.screen = screen;
    geometry.maximized = maximized;
    std::string bytes = legacy_geometry_bytes(geometry);
    return version == 3 ? bytes : as_version(bytes, version);
}

TEST(LegacyGeometry, EdgesOfTheConversion) {
    const LegacyGeometry::Rect rect{10, 20, 10, 20};
    EXPECT_EQ(convert_legacy_geometry(record_bytes(2, rect, rect, 0, false))->width, 1u);
    EXPECT_FALSE(convert_legacy_geometry(record_bytes(2, {10, 20, 9, 30}, rect, 0, false)));
    EXPECT_FALSE(convert_legacy_geometry(
        record_bytes(2, {-2147483647 - 1, 0, 2147483647, 10}, rect, 0, false))); // width overflows
    EXPECT_EQ(convert_legacy_geometry(record_bytes(2, rect, rect, -1, false))->screen,
              std::nullopt);
    EXPECT_EQ(convert_legacy_geometry(record_bytes(1, rect, rect, 2, false))->screen, 2u);
    std::string foreign = record_bytes(3, rect, rect, 0, false);
    foreign[0] = 0;
    EXPECT_FALSE(convert_legacy_geometry(foreign));
    std::string version4 = record_bytes(3, rect, rect, 0, false);
    version4[5] = 4;
    EXPECT_FALSE(convert_legacy_geometry(version4));
}

TEST(PlacementRecordFile, WhatCountsAsValid) {
    const char* valid = R"({"x":120,"y":80,"width":1100,"height":720,"maximized":false,)"
                        R"("fullscreen":false,"screen":null,"logical":true,"client_origin":false})";
    EXPECT_EQ(
        placement_record_text(*read_placement_record(valid)),
        R"({"x":120,"y":80,"width":1100,"height":720,"maximized":false,"fullscreen":false,"screen":null,"logical":true,"client_origin":false})");
    struct Row {
        const char* text;
        bool accepted;
    };
    const Row rows[] = {
        {R"([1,2,3,4,true,false,7,true,false])", true},
        {R"({"x":1,"y":2,"width":3,"height":4,"maximized":true,"fullscreen":false,"logical":true})",
         true},
        {R"({"x":1,"y":2,"width":3,"height":4,"maximized":true,"fullscreen":false,"logical":true,"other":[1]})",
         true},
        {R"({"x":1,"y":2,"width":3,"height":4,"maximized":true,"fullscreen":false,"logical":true,"screen":-1})",
         false},
        {R"({"x":1,"y":2,"width":3,"height":4,"maximized":true,"fullscreen":false})", false},
        {R"({"x":1,"x":1,"y":2,"width":3,"height":4,"maximized":true,"fullscreen":false,"logical":true})",
         false},
        {R"({"x":2147483648,"y":2,"width":3,"height":4,"maximized":true,"fullscreen":false,"logical":true})",
         false},
        {R"({"x":1,"y":2,"width":-3,"height":4,"maximized":true,"fullscreen":false,"logical":true})",
         false},
        {R"({"x":1,"y":2,"width":3.5,"height":4,"maximized":true,"fullscreen":false,"logical":true})",
         false},
        {R"([1,2,3,4,true,false,7,true])", false},
        {"{} x", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(read_placement_record(row.text).has_value(), row.accepted) << row.text;
}

TEST(PlacementRestore, TheFileWinsAndAnInvalidOneFallsBack) {
    TempHome home;
    StateTable states;
    PlacementRecord qt_record{1, 2, 300, 400, false, false, 0, true, true};
    testing::write_file(home.ini(), "[Designer]\r\nwindowGeometry=" +
                                        settings::byte_array_text(
                                            legacy_geometry_bytes(legacy_geometry_of(qt_record))) +
                                        "\r\n");
    auto restored = [&] {
        testing::HeadlessHolder holder;
        restore_main_window_placement(holder.app);
        return *lock_shared(holder.app.states.get<Placement>().main_window);
    };
    EXPECT_EQ(restored(), qt_record);
    testing::write_file(
        home.app_data() / "main-window.json",
        R"({"x":5,"y":6,"width":7,"height":8,"maximized":false,"fullscreen":false,"logical":true})");
    EXPECT_EQ(restored(), (PlacementRecord{5, 6, 7, 8, false, false, std::nullopt, true, false}));
    testing::write_file(
        home.app_data() / "main-window.json",
        R"({"x":5,"y":6,"width":7,"height":8,"maximized":false,"fullscreen":false,"logical":true,"screen":-1})");
    EXPECT_EQ(restored(), qt_record);
}

} // namespace
} // namespace kesmo::app
