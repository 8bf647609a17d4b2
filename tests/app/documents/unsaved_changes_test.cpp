// Whether an open document counts as changed: what only the view changes,
// what opening completes and spacing are no change; values, stored export
// settings and unreadable text are.

#include <string>

#include <gtest/gtest.h>

#include <kesmo/app/documents/document_state.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/document/output_settings.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/files/open_project.hpp>

namespace kesmo::app {
namespace {

// One scene, one timeline, two resources; `%` marks where a case puts its
// variation of the timeline.
std::string manifest(std::string_view timeline_extra, std::string_view scene_extra = "",
                     std::string_view document_extra = "", std::string_view resources = "") {
    // The arguments are pasted in as they stand, so each must bring its own leading comma:
    // document_extra goes after autoKeyframeMode, resources behind the first resource, scene_extra
    // after isSelected and timeline_extra at the end of the timeline. For example,
    // `,"grid_size":2` as the first argument gives `"width":1,"grid_size":2}`.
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
    // The session's project is the base one whatever `saved` holds, because has_unsaved_changes
    // gets the current text as an argument. The check is an EXPECT since ASSERT works only in
    // functions that return void.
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
    // Offsets are searched in `base` and applied to a fresh manifest(""), which fits because both
    // hold the same characters. `"width":` has 8 characters, so find + 8 is the digit;
    // `"current_time":` has 15. The literals must stay spelled as manifest() writes them.
    // Inserting at size() - 1 lands before the last brace, which makes `locations` a sibling of
    // `document`, not a member of it.
    const std::string base = manifest("");
    // Spacing and member order are levelled out, but the spelling of a number is not: 1 against
    // 1.0 counts. A grid_size of 3 is taken as 1, while 2 and 4 stay apart, and a resource marked
    // deleted equals an absent one.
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
        // Each row gets a new session, so nothing carries over from the row before.
        Session session = session_saved_as(clock, c.saved);
        EXPECT_EQ(has_unsaved_changes(session, c.current), c.changed) << c.name;
    }
}

TEST(UnsavedChanges, StoredExportSettingsCountUntilSaved) {
    ManualClock clock;
    const std::string text = manifest("");
    Session session = session_saved_as(clock, text);
    // The same text stands on both sides throughout, so a later answer of true comes from the
    // export settings alone.
    ASSERT_FALSE(has_unsaved_changes(session, text));
    session.project().pending_video_config = R"({"video_format":0})";
    EXPECT_TRUE(has_unsaved_changes(session, text));
    // As of a save that stored them, the same settings are no change.
    session.saved_video_config = session.project().pending_video_config;
    EXPECT_FALSE(has_unsaved_changes(session, text));
    // The video settings still equal the saved ones here, so only the HTML settings can make this
    // a change.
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
    // `saved` has no capType, so this proves that opening added one; without the check the test
    // could pass on a project that opening left alone.
    ASSERT_NE(current.find("capType"), std::string::npos) << current;
    ManualClock clock;
    Session session(clock, std::move(*opened), nullptr);
    session.saved_text = saved;
    EXPECT_FALSE(has_unsaved_changes(session, current));
    // Another border width is a change all the same.
    std::string edited = current;
    // The literal is 9 characters long and must match the writer's spacing. If it were not found,
    // replace would get npos and throw std::out_of_range, so the test could not go on with
    // unedited text.
    edited.replace(edited.find("\"width\":2"), 9, "\"width\":3");
    EXPECT_TRUE(has_unsaved_changes(session, edited));
}

// After edits through the driver, both manifests are compared through the
// trees kept for them, and those give what their texts give: the same forms,
// so the same answer. A save moves the earlier side to the saved text.
TEST(UnsavedChanges, EditsAreComparedThroughTheirTreesAsThroughTheirTexts) {
    // Each step edits the project the one before left, while `changed` is measured against the
    // last save, not the previous step. After the rename to T and back to S the answer is false
    // though the playhead stays at 750. The save after the fifth step moves the saved width from 1
    // to 2, so going back to 1 in the last step is a change.
    struct Step {
        const char* name;
        const char* pointer;
        json::Value value;
        bool changed;
        bool save_after = false;
    };
    const Step steps[] = {
        {"the playhead", "/scenes/0/timelines/timelines/0/current_time", json::Value::integer(750),
         false},
        {"a scene renamed", "/scenes/0/name", "T", true},
        {"renamed back, playhead still moved", "/scenes/0/name", "S", false},
        {"the selected scene", "/scenes/0/isSelected", false, false},
        {"a width", "/scenes/0/timelines/timelines/0/width", json::Value::integer(2), true, true},
        {"the playhead after the save", "/scenes/0/timelines/timelines/0/current_time",
         json::Value::integer(10), false},
        {"the width back as it was opened", "/scenes/0/timelines/timelines/0/width",
         json::Value::integer(1), true},
    };
    ManualClock clock;
    auto opened = project::parse_manifest(manifest(""));
    ASSERT_TRUE(opened) << opened.error().message;
    Session session(clock, std::move(*opened), nullptr);
    session.keep_saved_text(session.project().text.str());
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Pointers start inside the `document` member, hence /scenes and not /document/scenes.
        // Each must name a member that manifest() writes, since the result is dereferenced, and
        // must set a value other than the present one, since the edit has to report a change.
        auto edited = project::apply_manifest_edit(
            session.project(), [&](json::Value& document) -> Result<void> {
                *document.at_pointer(step.pointer) = step.value;
                return {};
            });
        ASSERT_TRUE(edited && edited->is_changed()) << (edited ? "" : edited.error().message);
        session.project() = std::move(*edited->changed);
        const project::SharedText text = session.project().text;

        auto trees = project::comparable_manifests(session.project(), session.saved_text, text);
        ASSERT_TRUE(trees);
        // The reference is the form built from the text alone, so a tree that drifts from its text
        // shows up even where the yes or no answer would still agree.
        EXPECT_EQ(trees->earlier, *project::comparable_manifest(session.saved_text));
        EXPECT_EQ(trees->current, *project::comparable_manifest(text));
        EXPECT_EQ(has_unsaved_changes(session, text), step.changed);
        if (step.save_after) {
            session.keep_saved_text(text.str());
            EXPECT_FALSE(has_unsaved_changes(session, text));
        }
    }
    // Another text than the one the trees are of is read as it stands.
    const std::string copy = session.project().text.str();
    // The characters are equal, but the copy is another string than the project's own text, and
    // that is enough for no trees to be given. The answer below stays true: the copy has width 1,
    // the saved text 2.
    EXPECT_FALSE(project::comparable_manifests(session.project(), session.saved_text, copy));
    EXPECT_TRUE(has_unsaved_changes(session, copy));
}

} // namespace
} // namespace kesmo::app
