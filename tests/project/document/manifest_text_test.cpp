/*
 * Parses manifest text into a project, edits that project in memory and compares the text written
 * back with the input. Edits go through change() on an index or into a pending member, and the
 * expected text is often the input with one substring exchanged, so a stray change elsewhere shows
 * up too. Writing leaves the stored text as it is and puts the edits into a new string. The last
 * case damages the stored text to reach the writer's error path.
 */
#include <string>

#include <gtest/gtest.h>

#include <kesmo/project/document/manifest.hpp>

#include "../project_test_support.hpp"

namespace kesmo::project {
namespace {

using testing::manifest_text;
using testing::read_fixture;

// The text with one substring replaced, which must occur exactly once.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // EXPECT_ does not end the function: a missing substring is recorded first, and replace() then
    // throws std::out_of_range for npos. The second search starts one byte on, so overlapping
    // matches count as well.
    auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    EXPECT_EQ(text.find(from, at + 1), std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

TEST(ReadDocumentSettings, IsTheDocumentWithoutItsScenes) {
    {
        KESMO_PARSE_OK(project, read_fixture("basic.kesmo"));
        auto document = read_manifest_document(project);
        ASSERT_TRUE(document) << document.error().message;
        ASSERT_TRUE(document->as_object().erase("scenes"));
        auto settings = read_document_settings(project);
        ASSERT_TRUE(settings) << settings.error().message;
        EXPECT_EQ(json::write_compact(*settings), json::write_compact(*document));
    }
    // Members after the scenes, nested values and escapes keep their text.
    KESMO_PARSE_OK(project, std::string(" {\"document\": {\"docVersion\": 4, \"scenes\": [],\n"
                                        "  \"title\": \"A \\\"t\\\"\", \"z\": [1.50, {\"a\": {}}]},"
                                        " \"other\": 1}\n"));
    // The member other lies outside the document and is left out, the whitespace goes, and 1.50
    // keeps its last zero because numbers carry their source text.
    auto settings = read_document_settings(project);
    ASSERT_TRUE(settings) << settings.error().message;
    EXPECT_EQ(json::write_compact(*settings),
              R"({"docVersion":4,"title":"A \"t\"","z":[1.50,{"a":{}}]})");
}

TEST(WriteManifestText, WritesARenamedSceneAsAJsonString) {
    std::string text = read_fixture("basic.kesmo");
    KESMO_PARSE_OK(project, text);
    project.scenes.change()[1].name = "Say \"hi\"\nnow";
    EXPECT_EQ(manifest_text(project),
              replaced(text, R"("name": "Outro")", R"("name": "Say \"hi\"\nnow")"));
    EXPECT_EQ(project.text, text);
}

TEST(WriteManifestText, RewritesMovedPositionsInEveryLayoutThatFollows) {
    std::string text = read_fixture("basic.kesmo");
    KESMO_PARSE_OK(project, text);
    PositionRecord& box = project.positions.change()[0];
    box.x = 12.5;
    std::string moved = replaced(text, R"("l": 10,)", R"("l": 12.5,)");
    // This layout gets 12.5 / 100 = 0.125. Its old 0.25 was not 10 / 100, so the new number comes
    // from the base value and not from scaling the old one.
    moved = replaced(moved, R"("l": 0.25,)", R"("l": 0.125,)");
    EXPECT_EQ(manifest_text(project), moved);

    // A percent follower gets the value divided by 100.
    box.x = 57;
    // 57 / 100 prints as 0.57, while 57 * 0.01 would give 0.5700000000000001 in doubles.
    EXPECT_NE(manifest_text(project).find(R"("l": 0.57,)"), std::string::npos);

    // With x back at its parsed value nothing counts as moved, so the follower keeps 0.25 instead
    // of becoming 10 / 100 = 0.1.
    box.x = box.parsed_x;
    EXPECT_EQ(manifest_text(project), text);
}

TEST(WriteManifestText, WritesBothNumbersOfAnOpacityKey) {
    std::string text = read_fixture("basic.kesmo");
    KESMO_PARSE_OK(project, text);
    // One index value stands for two numbers in the text; writing just one would leave value and
    // valueMinus apart.
    project.opacity_keys.change()[0].value = 0.5;
    EXPECT_EQ(manifest_text(project),
              replaced(text, R"("value": {"val": 1}, "valueMinus": {"val": 1})",
                       R"("value": {"val": 0.5}, "valueMinus": {"val": 0.5})"));
}

// Reading skips an index nobody changed since its parse; every copy made
// after a change must still write it, and none made before.
TEST(WriteManifestText, ChangesInPlaceAreWrittenByTheCopiesMadeAfterThem) {
    std::string text = read_fixture("basic.kesmo");
    KESMO_PARSE_OK(project, text);
    const ProjectState before = project;
    project.positions.change()[0].x = 12.5;
    project.opacity_keys.change()[0].value = 0.5;
    const std::string changed = manifest_text(project);
    EXPECT_NE(changed.find(R"("l": 12.5,)"), std::string::npos);
    EXPECT_NE(changed.find(R"({"val": 0.5})"), std::string::npos);

    const ProjectState copy = project;
    ProjectState moved = ProjectState(project);
    ProjectState swapped = before;
    // std::swap works by move construction and move assignment, so the knowledge that an index was
    // changed must travel with the state: moved ends up with the old text and swapped with the new
    // one.
    std::swap(swapped, moved);
    EXPECT_EQ(manifest_text(copy), changed);
    EXPECT_EQ(manifest_text(swapped), changed);
    EXPECT_EQ(manifest_text(moved), text);
    EXPECT_EQ(manifest_text(before), text);
}

TEST(WriteManifestText, InsertsOrReplacesPendingTopLevelMembers) {
    std::string text = "{\"document\": {\"docVersion\": 4, \"scenes\": []}}\n";
    KESMO_PARSE_OK(project, text);
    project.pending_video_config = R"({"video_format":1})";
    project.pending_html_export_config = R"({"minify":true})";
    std::string written = manifest_text(project);
    // New members go in front of the last brace with a comma and no space, so the text before them
    // and the final newline stay byte for byte.
    EXPECT_EQ(written, "{\"document\": {\"docVersion\": 4, \"scenes\": []},\"videoConfig\":"
                       "{\"video_format\":1},\"htmlExportConfig\":{\"minify\":true}}\n");

    KESMO_PARSE_OK(again, written);
    again.pending_video_config = R"({"video_format":2})";
    again.pending_html_export_config = R"({"minify":true})";
    EXPECT_EQ(manifest_text(again), replaced(written, "\"video_format\":1", "\"video_format\":2"));
    again.pending_video_config = R"({"video_format":1})";
    EXPECT_EQ(manifest_text(again), written);
}

TEST(WriteManifestText, MovesAnEarlierVideoConfigOutOfTheDocument) {
    std::string text =
        R"({"document": {"docVersion": 4, "scenes": [], "videoConfig": {"video_format":0,
        "output_file":"a.mp4","project_location":"","keep_aspect_ratio":true,"export_audio":true,
        "video_width":1,"video_height":1,"video_framerate":1,"video_quality":1,"video_pics_group":1,
        "audio_channels":1,"audio_samplerate":1,"audio_bitrate":1}}, "locations": {}})";
    KESMO_PARSE_OK(project, text);
    // The inner record is complete, which is what allows it to be moved out. That path writes the
    // members anew, hence the missing spaces in the expected text, and this pending record wins
    // over the moved one.
    project.pending_video_config = R"({"video_format":2})";
    EXPECT_EQ(
        manifest_text(project),
        R"({"document":{"docVersion":4,"scenes":[]},"locations":{},"videoConfig":{"video_format":2}})");
}

TEST(WriteManifestText, FailsWhenAStoredNameNoLongerReads) {
    KESMO_PARSE_OK(project, read_fixture("basic.kesmo"));
    json::Span name = project.scene_name_spans[0];
    std::string broken = project.text.str();
    // Overwriting the opening quote makes the name unreadable as a string but keeps the text
    // length, so the other stored offsets stay right.
    broken[name.start] = '7';
    project.text = std::move(broken);
    // The stored names are read back once a scene has been changed in place.
    const std::string same = project.scenes[0].name;
    project.scenes.change()[0].name = same;
    auto text = write_manifest_text(project);
    ASSERT_FALSE(text);
    EXPECT_NE(text.error().message.find(" at line 10 column 17"), std::string::npos)
        << text.error().message;
}

} // namespace
} // namespace kesmo::project
