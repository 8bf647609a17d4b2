/*
 * Follows the video and HTML output settings from their check as complete records, through the
 * move out of the document to the top level, to the pending copies a project stores and writes
 * into its next manifest. Completeness decides the path: a complete record inside the document is
 * moved and preferred, an incomplete one is passed over. The comparable form of a manifest builds
 * on the same move, so that two texts can be compared without differences that are no edits.
 */
#include <string>

#include <gtest/gtest.h>

#include <kesmo/json/json.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/document/output_settings.hpp>

#include "../project_test_support.hpp"
#include "../test_json.hpp"

namespace kesmo::project {
namespace {

// Complete for format 0, which asks for audio_bitrate and not for audio_quality. Other records
// here are derived from it by changing or removing a member; extra shows that an unknown member
// does no harm and survives a move.
constexpr const char* complete_config =
    R"({"video_format":0,"output_file":"/tmp/a.mp4","project_location":"","keep_aspect_ratio":true,)"
    R"("export_audio":false,"video_width":1280,"video_height":720,"video_framerate":30,)"
    R"("video_quality":80,"video_pics_group":12,"audio_channels":2,"audio_samplerate":44100,)"
    R"("audio_bitrate":128,"extra":"kept"})";

// The value is JSON text, so a string needs its own quotes, and it must parse because the result
// is used directly. A nullptr removes the key.
json::Value config_with(const std::string& key, const char* value) {
    auto config = json::parse(complete_config);
    EXPECT_TRUE(config);
    if (value)
        config->as_object().set(key, *json::parse(value));
    else
        config->as_object().erase(key);
    return *config;
}

TEST(IsValidVideoConfig, RequiresEveryMemberInItsForm) {
    EXPECT_TRUE(is_valid_video_config(config_with("extra", "1")));
    struct Row {
        const char* key;
        const char* value; // nullptr removes the member
        bool valid;
    };
    // Sizes and rates must be unsigned whole numbers written as digits that fit 64 bits:
    // 18446744073709551615 is accepted, one more is refused, and so are 1280.5, -720 and 4.41e4.
    // The text decides and not the value, so -0 and 2.0 fail too. A string passes for
    // audio_quality here, as format 0 does not ask for it.
    const Row rows[] = {
        {"video_format", "3", false},
        {"video_format", "-0", false},
        {"video_format", "2.0", false},
        {"output_file", "\"\"", false},
        {"output_file", "5", false},
        {"project_location", nullptr, false},
        {"keep_aspect_ratio", "1", false},
        {"export_audio", "null", false},
        {"video_width", "1280.5", false},
        {"video_height", "-720", false},
        {"audio_samplerate", "4.41e4", false},
        {"audio_bitrate", nullptr, false},
        {"audio_quality", "\"high\"", true},
        {"video_width", "18446744073709551615", true},
        {"video_width", "18446744073709551616", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.key) + " " + (row.value ? row.value : "(missing)"));
        EXPECT_EQ(is_valid_video_config(config_with(row.key, row.value)), row.valid);
    }
    EXPECT_FALSE(is_valid_video_config(json::Value()));
    EXPECT_FALSE(is_valid_video_config(*json::parse("[]")));
}

TEST(IsValidVideoConfig, AsksForTheAudioSettingOfTheFormat) {
    json::Value lossy = config_with("video_format", "1");
    EXPECT_FALSE(is_valid_video_config(lossy)); // needs audio_quality
    lossy.as_object().set("audio_quality", json::Value::integer(5));
    // Format 1 swaps the requirement: with audio_quality set, the record is valid even without
    // audio_bitrate.
    lossy.as_object().erase("audio_bitrate");
    EXPECT_TRUE(is_valid_video_config(lossy));
}

// Builds a manifest around the given texts and splits it into raw member texts by key. On a read
// failure the map is empty, so a later at() throws.
MemberMap top_members(const std::string& document, const char* top_config = nullptr) {
    std::string text = R"({"document":)" + document;
    if (top_config)
        text += std::string(R"(,"videoConfig":)") + top_config;
    text += "}";
    auto members = read_member_map(text);
    EXPECT_TRUE(members) << members.error().message;
    return members ? *members : MemberMap();
}

TEST(HoistVideoConfig, MovesACompleteRecordToTheTopLevel) {
    std::string config = complete_config;
    // The 12 bytes are the path with its quotes. Writing the same path with escaped slashes lets
    // the expected output show that it is read and written anew instead of copied.
    config.replace(config.find("\"/tmp/a.mp4\""), 12, R"("\/tmp\/a.mp4")");
    MemberMap top =
        top_members(R"({"docVersion": 4, "videoConfig": )" + config + R"(, "a" : [1, 2]})");
    auto changed = hoist_video_config(top, KeepExisting::No);
    ASSERT_TRUE(changed) << changed.error().message;
    EXPECT_TRUE(*changed);
    // The document loses the record and has its members sorted by name, while the space inside [1,
    // 2] stays because values are copied as text.
    EXPECT_EQ(top.at("document"), R"({"a":[1, 2],"docVersion":4})");
    // Members in key order, values verbatim, the paths written anew.
    EXPECT_EQ(top.at("videoConfig"),
              R"({"audio_bitrate":128,"audio_channels":2,"audio_samplerate":44100,)"
              R"("export_audio":false,"extra":"kept","keep_aspect_ratio":true,)"
              R"("output_file":"/tmp/a.mp4","project_location":"","video_format":0,)"
              R"("video_framerate":30,"video_height":720,"video_pics_group":12,)"
              R"("video_quality":80,"video_width":1280})");
}

TEST(HoistVideoConfig, KeepsOrDropsTheTopLevelRecord) {
    std::string document = std::string(R"({"videoConfig":)") + complete_config + "}";
    MemberMap kept = top_members(document, R"({"old":true})");
    // The flag is true though the top-level record stays, since the inner one was still removed
    // from the document.
    ASSERT_TRUE(*hoist_video_config(kept, KeepExisting::Yes));
    EXPECT_EQ(kept.at("videoConfig"), R"({"old":true})");
    EXPECT_EQ(kept.at("document"), "{}");

    MemberMap replaced = top_members(document, R"({"old":true})");
    ASSERT_TRUE(*hoist_video_config(replaced, KeepExisting::No));
    EXPECT_NE(replaced.at("videoConfig").find("\"video_format\":0"), std::string::npos);
}

TEST(HoistVideoConfig, LeavesIncompleteRecordsAndReportsReaderErrors) {
    MemberMap incomplete = top_members(R"({"videoConfig":{"video_format":3}})");
    MemberMap before = incomplete;
    auto changed = hoist_video_config(incomplete, KeepExisting::No);
    ASSERT_TRUE(changed);
    // An incomplete record is no error: it stays where it is, and the flag tells that nothing was
    // moved.
    EXPECT_FALSE(*changed);
    EXPECT_EQ(incomplete, before);

    MemberMap broken{{"document", "[1]"}};
    auto failed = hoist_video_config(broken, KeepExisting::No);
    ASSERT_FALSE(failed);
    // The position counts within the text of the document member, and a failed call leaves the map
    // as it was.
    EXPECT_NE(failed.error().message.find(" at line 1 column 1"), std::string::npos);
    EXPECT_EQ(broken.at("document"), "[1]");
}

TEST(ReadOutputLocations, ReadsTheTwentyCodes) {
    // Codes 1001 to 1020 get an entry. A value that is no string (1020) or is absent (1010) reads
    // as empty text, while 1000 and 2000 fall outside and are ignored.
    auto locations =
        read_output_locations(R"({"locations":{"1001":"/out","1020":5,"1000":"/x","2000":"/y"}})");
    ASSERT_TRUE(locations) << locations.error().message;
    ASSERT_TRUE(*locations);
    EXPECT_EQ((*locations)->size(), 20u);
    EXPECT_EQ((*locations)->at(1001), "/out");
    EXPECT_EQ((*locations)->at(1020), "");
    EXPECT_EQ((*locations)->at(1010), "");
    EXPECT_FALSE((*locations)->contains(1000));

    // Nothing to read is a success without a map, so callers must tell it from the error that a
    // top level other than an object gives.
    for (const char* text : {R"({"locations":{}})", R"({"document":{}})", R"({"locations":[1]})"}) {
        SCOPED_TRACE(text);
        auto none = read_output_locations(text);
        ASSERT_TRUE(none);
        EXPECT_FALSE(*none);
    }
    EXPECT_FALSE(read_output_locations("[1]"));
}

TEST(ComparableManifest, NormalisesWhatChangesWithoutAnEdit) {
    // Both texts stand for the same project. They differ in selection, current timeline and time,
    // next ids, auto keyframe settings, deleted resources, editor locations and display options
    // that are missing or at their defaults, and none of this may count as an edit.
    const char* saved = R"({"document":{"docVersion":4,"autoKeyframeMode":false,
        "layoutBreakpoints":{"nextId":2},
        "resources":[{"id":1},{"id":2,"deleted":true}],
        "scenes":[{"id":1,"isSelected":false,"nextChildId":1000,
                   "timelines":{"current_timeline":1,"timelines":[{"id":1,"current_time":0}]}}]},
        "locations":{"1005":"/a"}})";
    std::string current =
        std::string(R"({"document":{"docVersion":4,"autoKeyframeMode":true,"autoKeyframeRange":true,
        "layoutBreakpoints":{"nextId":9},
        "resources":[{"id":1},{"id":3,"deleted":true}],
        "videoConfig":)") +
        complete_config + R"(,
        "scenes":[{"id":1,"isSelected":true,"nextChildId":1040,
                   "timelines":{"current_timeline":2,"timelines":[{"id":1,"current_time":800,"auto_keyframe_time":3,
                     "grid_size":1,"pixel_per_second":50.0,"show_snapping":true,"show_grid":false,"snap_to_grid":true,
                     "snap_to_playhead":true,"snap_to_keyframes":true,"only_show_anim_element":false,
                     "show_effect_name":true,"loop_timeline":false,"next_preset_id":2000}]}}],
        "acrossScenes":[{"id":5,"nextChildId":1001}]},
        "videoConfig":{"old":1}})";
    std::string saved_with_config = saved;
    // The last brace closes the manifest, so the record lands at the top level, where the other
    // text has it too once its inner record replaces the old one.
    saved_with_config.insert(saved_with_config.rfind('}'),
                             std::string(R"(,"videoConfig":)") + complete_config);
    saved_with_config.replace(saved_with_config.find(R"("scenes")"), 0,
                              R"("acrossScenes":[{"id":5}],)");
    auto a = comparable_manifest(saved_with_config);
    auto b = comparable_manifest(current);
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_EQ(json::write_compact(*a), json::write_compact(*b));

    auto changed = comparable_manifest(R"({"document":{"docVersion":5}})");
    auto base = comparable_manifest(R"({"document":{"docVersion":4}})");
    EXPECT_FALSE(*changed == *base);
    EXPECT_FALSE(comparable_manifest("{"));
}

TEST(ComparableManifest, KeepsLocationsOtherThanTheEditorsOwn) {
    auto only_editor = comparable_manifest(R"({"document":{},"locations":{"1005":"/a"}})");
    ASSERT_TRUE(only_editor);
    // Code 1005 is one of the editor's own; once it is taken out nothing is left, and the whole
    // member goes rather than staying as an empty object.
    EXPECT_FALSE(only_editor->find("locations"));
    auto mixed = comparable_manifest(R"({"document":{},"locations":{"1005":"/a","2000":"/b"}})");
    ASSERT_TRUE(mixed);
    EXPECT_EQ(json::write_compact(*mixed->find("locations")), R"({"2000":"/b"})");
}

// A manifest with a video record inside `document` and one at the top.
std::string export_manifest(const std::string& inner, const std::string& top,
                            const std::string& html = "") {
    // The arguments go in as JSON text: the word null gives a member that is null, while an empty
    // html leaves its member out.
    return R"({"document":{"docVersion":4,"scenes":[],"videoConfig":)" + inner + "}" +
           (html.empty() ? "" : R"(,"htmlExportConfig":)" + html) + R"(,"videoConfig":)" + top +
           "}";
}

TEST(DocumentVideoConfig, PrefersACompleteRecordInsideTheDocument) {
    const std::string top = R"({"video_format":1})";
    // Without output_file the inner record is incomplete, so the one at the top is returned,
    // although that one is not complete either.
    const std::string incomplete = json::write_compact(config_with("output_file", nullptr));
    EXPECT_EQ(json::write_compact(
                  document_video_config(testing::parse(export_manifest(complete_config, top)))),
              testing::compact(complete_config));
    EXPECT_EQ(json::write_compact(
                  document_video_config(testing::parse(export_manifest(incomplete, top)))),
              top);
    EXPECT_TRUE(document_video_config(testing::parse(R"({"document":{}})")).is_null());
}

TEST(VideoOutputSettings, StoresOnlySettingsThatDiffer) {
    const std::string text = export_manifest(complete_config, R"({"video_format":1})");
    KESMO_PARSE_OK(project, text);
    // The comparison is with the complete record inside the document and not with the video_format
    // 1 at the top, which is why nothing is stored.
    ASSERT_TRUE(video_output_settings(project, testing::parse(complete_config)));
    EXPECT_FALSE(project.pending_video_config); // equal to the manifest's
    EXPECT_EQ(testing::manifest_text(project), text);

    const json::Value newer = config_with("video_width", "1920");
    ASSERT_TRUE(video_output_settings(project, newer));
    ASSERT_TRUE(project.pending_video_config);
    // Storing output settings adds no undo step.
    EXPECT_TRUE(project.undo_list.empty());
    EXPECT_FALSE(html_export_settings(project)); // the HTML settings are apart
    // The next manifest text holds the stored record at the top level.
    const json::Value written = testing::parse(testing::manifest_text(project));
    EXPECT_EQ(*written.find("videoConfig"), newer);
    // Storing the same again keeps the stored copy as it is.
    const std::string stored = *project.pending_video_config;
    ASSERT_TRUE(video_output_settings(project, newer));
    EXPECT_EQ(*project.pending_video_config, stored);
}

TEST(HtmlExportSettings, ReadsTheStoredCopyElseTheManifest) {
    KESMO_PARSE_OK(without, export_manifest("null", "null"));
    EXPECT_FALSE(html_export_settings(without));
    KESMO_PARSE_OK(project, export_manifest("null", "null", R"({"webp":true})"));
    ASSERT_TRUE(html_export_settings(project));
    EXPECT_EQ(json::write_compact(*html_export_settings(project)), R"({"webp":true})");
    project.pending_html_export_config = R"({"webp":false})";
    EXPECT_EQ(json::write_compact(*html_export_settings(project)), R"({"webp":false})");
    // A stored copy that does not parse gives no settings; the manifest's record is not used in
    // its place.
    project.pending_html_export_config = "{";
    EXPECT_FALSE(html_export_settings(project));
}

} // namespace
} // namespace kesmo::project
