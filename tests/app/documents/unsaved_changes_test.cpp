// Whether an open document counts as changed: what only the view changes,
// what opening completes and spacing are no change; values, stored export
// settings and unreadable text are.

#include <string>

#include <gtest/gtest.h>

#include <kesmo/app/documents/document_state.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/files/open_project.hpp>

namespace kesmo::app {
namespace {

// One scene, one timeline, two resources; `%` marks where a case puts its
// variation of the timeline.
std::string manifest(std::string_view timeline_extra, std::string_view scene_extra = "",
                     std::string_view document_extra = "", std::string_view resources = "") {
    std::string text =
        R"({"document":{"docVersion":4,"autoKeyframeMode":false)" + std::string(document_extra) +
        R"(,"resources":[{"id":1,"fileName":"a.png","type":2})" + std::string(resources) +
        R"(],"scenes":[{"id":1,"name":"S","isSelected":true)" + std::string(scene_extra) +
        R"(,"timelines":{"current_timeline":1,"timelines":[{"id":1,"current_time":0,"width":1)" +
        std::string(timeline_extra) + R"(}]}}],"acrossScenes":[]}})";
    return text;
}

// A session of the base project whose file holds `saved`.
Session session_saved_as(Clock& clock, const std::string& saved) {
    auto project = project::parse_manifest(manifest(""));
    EXPECT_TRUE(project) << project.error().message;
    Session session(clock, std::move(*project), nullptr);
    session.saved_text = saved;
    return session;
}

TEST(UnsavedChanges, ComparesWhatTheUserChangedOnly) {
    struct Case {
        const char* name;
        std::string saved;
        std::string current;
        bool changed;
    };
    const std::string base = manifest("");
    const Case cases[] = {
        {"same bytes", base, base, false},
        {"spacing and member order", manifest(R"(,"grid_size":2,"show_grid":true)"),
         R"({ "document" : { "acrossScenes":[], "autoKeyframeMode":false, "docVersion":4,
             "scenes":[{"timelines":{"timelines":[{"show_grid":true,"grid_size":2,"width":1,
             "current_time":0,"id":1}],"current_timeline":1},"isSelected":true,"name":"S","id":1}],
             "resources":[{"type":2,"fileName":"a.png","id":1}]}})",
         false},
        {"1 against 1.0", base, manifest("").replace(base.find("\"width\":1") + 8, 1, "1.0"), true},
        {"grid_size 3 on both sides", manifest(R"(,"grid_size":3)"),
         manifest(R"(, "grid_size" : 3)"), false},
        {"grid_size 3 taken as 1", manifest(R"(,"grid_size":3)"), manifest(R"(,"grid_size":1)"),
         false},
        {"grid_size 2 against 4", manifest(R"(,"grid_size":2)"), manifest(R"(,"grid_size":4)"),
         true},
        {"a deleted resource on one side", manifest("", "", "", R"(,{"id":2,"deleted":true})"),
         base, false},
        {"a live resource on one side", manifest("", "", "", R"(,{"id":2})"), base, true},
        {"the playhead", base, manifest("").replace(base.find("\"current_time\":0") + 15, 1, "750"),
         false},
        {"the selected scene", base,
         manifest("").replace(base.find("\"isSelected\":true"), 17, "\"isSelected\":false"), false},
        {"auto-keyframe mode", base,
         manifest("").replace(base.find("\"autoKeyframeMode\":false"), 24,
                              "\"autoKeyframeMode\":true"),
         false},
        {"a scene renamed", base, manifest("").replace(base.find("\"S\""), 3, "\"T\""), true},
        {"editor locations", base,
         manifest("").insert(manifest("").size() - 1, R"(,"locations":{"1005":"/tmp/out"})"),
         false},
        {"current text not JSON", base, "{\"document\":", true},
        {"saved text not JSON", "not json", base, true},
    };
    ManualClock clock;
    for (const Case& c : cases) {
        Session session = session_saved_as(clock, c.saved);
        EXPECT_EQ(has_unsaved_changes(session, c.current), c.changed) << c.name;
    }
}

TEST(UnsavedChanges, StoredExportSettingsCountUntilSaved) {
    ManualClock clock;
    const std::string text = manifest("");
    Session session = session_saved_as(clock, text);
    ASSERT_FALSE(has_unsaved_changes(session, text));
    session.project().pending_video_config = R"({"video_format":0})";
    EXPECT_TRUE(has_unsaved_changes(session, text));
    // As of a save that stored them, the same settings are no change.
    session.saved_video_config = session.project().pending_video_config;
    EXPECT_FALSE(has_unsaved_changes(session, text));
    session.project().pending_html_export_config = R"({"width":1})";
    EXPECT_TRUE(has_unsaved_changes(session, text));
}

TEST(UnsavedChanges, AnOlderProjectWhoseOpenOnlyCompletedBorderCapsIsUnchanged) {
    // A freeform element with a border, written before caps were stored.
    const std::string saved =
        R"({"document":{"docVersion":3,"resources":[],"acrossScenes":[],"scenes":[{"id":1,)"
        R"("name":"S","children":[{"id":5,"type":11,"respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"border":)"
        R"({"width":2}}}]}],"timelines":{"timelines":[]}}]}})";
    auto opened = project::open_project_text(saved, "/nowhere/Old.kesmo", nullptr);
    ASSERT_TRUE(opened) << opened.error().message;
    const std::string current = *project::write_manifest_text(*opened);
    ASSERT_NE(current.find("capType"), std::string::npos) << current;
    ManualClock clock;
    Session session(clock, std::move(*opened), nullptr);
    session.saved_text = saved;
    EXPECT_FALSE(has_unsaved_changes(session, current));
    // Another border width is a change all the same.
    std::string edited = current;
    edited.replace(edited.find("\"width\":2"), 9, "\"width\":3");
    EXPECT_TRUE(has_unsaved_changes(session, edited));
}

} // namespace
} // namespace kesmo::app
