// Scenes through the edit rows: cut, copy and paste between documents,
// deleting every scene and the blank scene of a document that shows none,
// the refusals that change nothing, and what a symbol's document refuses.

#include <gtest/gtest.h>

#include <kesmo/app/edits/edit_table.hpp>
#include <kesmo/app/edits/editor_clipboard.hpp>
#include <kesmo/app/edits/scene_clipboard.hpp>
#include <kesmo/project/document/file_bytes.hpp>

#include "../support/session_edits.hpp"

namespace kesmo::app {
namespace {

const std::string fixture = std::string(KESMO_FIXTURES) + "/app/documents/Organise.kesmo";

Session open_fixture(Clock& clock, std::string id, std::shared_ptr<SharedClipboard> clipboard) {
    Session session = testing::open_session(clock, fixture, std::move(id));
    session.clipboard = std::move(clipboard);
    return session;
}

EditRequest scene_request(std::optional<std::int64_t> shown, std::string operation,
                          std::vector<std::int64_t> ids) {
    json::Array list;
    for (std::int64_t id : ids)
        list.push_back(json::Value::integer(id));
    EditRequest request;
    request.action = "scene-clipboard";
    request.scene = shown;
    request.changes = json::Object{{"operation", std::move(operation)}, {"scene_ids", list}};
    return request;
}

std::string run(Session& session, EditRequest request,
                std::optional<std::int64_t> symbol = std::nullopt,
                std::optional<EditNotice>* notice = nullptr) {
    auto result = dispatch_edit(session, request, symbol);
    if (result && notice)
        *notice = *result;
    return result ? "ok" : result.error().message;
}

std::vector<std::string> scene_names(const Session& session) {
    std::vector<std::string> names;
    for (const auto& scene : session.project().scenes)
        names.push_back(scene.name);
    return names;
}

TEST(SceneClipboardRows, CutScenesPasteIntoAnotherDocument) {
    ManualClock clock;
    auto clipboard = std::make_shared<SharedClipboard>();
    Session source = open_fixture(clock, "4", clipboard);
    Session destination = open_fixture(clock, "5", clipboard);

    ASSERT_EQ(run(source, scene_request(1, "cut", {1})), "ok");
    EXPECT_EQ(scene_names(source), (std::vector<std::string>{"Two", "Three"}));
    EXPECT_EQ(testing::undo_labels(source).back(), "Cut Scene");
    EXPECT_EQ(source.current_scene, 2);
    EXPECT_TRUE(scenes_pasteable(clipboard_content(destination), 0));
    EXPECT_FALSE(scenes_pasteable(clipboard_content(destination), 1));

    const std::size_t steps = destination.project().undo_list.size();
    std::optional<EditNotice> notice;
    ASSERT_EQ(run(destination, scene_request(1, "paste", {}), std::nullopt, &notice), "ok");
    EXPECT_FALSE(notice);
    EXPECT_EQ(scene_names(destination), (std::vector<std::string>{"One", "One_1", "Two", "Three"}));
    ASSERT_EQ(destination.project().undo_list.size(), steps + 1);
    EXPECT_EQ(destination.project().undo_list.back().label, "Paste Scene");
    EXPECT_EQ(destination.current_scene, 4);
    EXPECT_EQ(destination.scene_selection, (std::vector<std::int64_t>{4}));
    EXPECT_TRUE(destination.selection.empty());

    // The paste leaves the entry in place: a second one works as well.
    ASSERT_EQ(run(destination, scene_request(4, "paste", {})), "ok");
    EXPECT_EQ(scene_names(destination),
              (std::vector<std::string>{"One", "One_1", "One_2", "Two", "Three"}));
}

TEST(SceneClipboardRows, RefusalsChangeNothing) {
    ManualClock clock;
    auto clipboard = std::make_shared<SharedClipboard>();
    Session session = open_fixture(clock, "4", clipboard);
    auto state = [&] {
        return std::pair{testing::manifest_text(session), session.project().undo_list.size()};
    };
    const auto before = state();
    EXPECT_EQ(run(session, scene_request(1, "paste", {})), "No scenes on the clipboard");
    EXPECT_EQ(run(session, scene_request(2, "copy", {1})), "The displayed scene changed");
    EXPECT_EQ(run(session, scene_request(1, "copy", {})), "Select a scene");
    EXPECT_EQ(run(session, scene_request(1, "cut", {1, 1})), "The selected scenes changed");
    EXPECT_EQ(run(session, scene_request(1, "move", {1})), "Unknown scene operation");
    EXPECT_EQ(run(session, scene_request(1, "new", {})), "Unknown scene operation");
    EditRequest bare = scene_request(1, "copy", {1});
    bare.changes.reset();
    EXPECT_EQ(run(session, bare), "Missing scene operation");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(clipboard_content(session)));

    ASSERT_EQ(run(session, scene_request(1, "copy", {2})), "ok");
    EXPECT_EQ(state(), before); // a copy is no step
    EditRequest stale = scene_request(1, "paste", {});
    stale.pasteboard_count = 3; // another program copied since
    EXPECT_EQ(run(session, stale), "The clipboard changed before paste");
    session.current_scene.reset();
    EXPECT_EQ(run(session, scene_request(std::nullopt, "paste", {})), "Select a paste scene");
    EXPECT_EQ(state(), before);
    EXPECT_TRUE(scenes_pasteable(clipboard_content(session), 0));
}

TEST(SceneClipboardRows, EverySceneGoesAndABlankSceneComesBack) {
    ManualClock clock;
    Session session = open_fixture(clock, "4", std::make_shared<SharedClipboard>());
    ASSERT_EQ(run(session, scene_request(1, "delete", {1, 2, 3})), "ok");
    EXPECT_TRUE(session.project().scenes.empty());
    EXPECT_FALSE(session.current_scene);
    EXPECT_EQ(testing::undo_labels(session).back(), "Delete Scene");

    const std::int64_t counter = session.project().next_scene_id;
    EditRequest blank;
    blank.action = "new-scene";
    ASSERT_EQ(run(session, blank), "ok");
    ASSERT_EQ(session.project().scenes.size(), 1u);
    EXPECT_EQ(session.project().scenes[0].name, "Scene_1");
    EXPECT_EQ(session.project().scenes[0].id, std::max<std::int64_t>(1, counter));
    EXPECT_EQ(session.current_scene, session.project().scenes[0].id);
    EXPECT_EQ(testing::undo_labels(session).back(), "Insert Scene");

    // Undo brings the empty document back, with nothing shown.
    EditRequest undo;
    undo.action = "undo";
    ASSERT_EQ(run(session, undo), "ok");
    EXPECT_TRUE(session.project().scenes.empty());
    EXPECT_FALSE(session.current_scene);
}

TEST(SceneClipboardRows, DeleteSceneRowDeletesTheShownScene) {
    ManualClock clock;
    Session session = open_fixture(clock, "4", std::make_shared<SharedClipboard>());
    EditRequest row;
    row.action = "delete-scene";
    EXPECT_EQ(run(session, row), "Missing scene");
    row.scene = 2;
    EXPECT_EQ(run(session, row), "The displayed scene changed");
    row.scene = 1;
    ASSERT_EQ(run(session, row), "ok");
    EXPECT_EQ(scene_names(session), (std::vector<std::string>{"Two", "Three"}));
    EXPECT_EQ(session.current_scene, 2);
}

TEST(SceneClipboardRows, ASymbolsDocumentLeavesOutScenesHoldingTheSymbol) {
    ManualClock clock;
    const Session plain = open_fixture(clock, "4", nullptr);
    json::Value manifest = testing::parse_json(testing::manifest_text(plain));
    manifest.at_pointer("/document/resources")
        ->as_array()
        .push_back(testing::parse_json(
            R"({"id":5,"type":3,"name":"Badge","uuid":"badge-1","fileName":"badge.kesmosym"})"));
    manifest.at_pointer("/document/scenes/0/children")
        ->as_array()
        .push_back(testing::parse_json(R"({"id":15,"type":7,"name":"Badge","resourceId":5,
            "respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"path":{"l":0,"t":0,"w":9,"h":9,"unitX":0,"unitY":0}}}]})"));
    auto project = project::parse_manifest(json::write_compact(manifest));
    ASSERT_TRUE(project) << project.error().message;
    project->renamed_files.emplace("badge.kesmosym",
                                   project::FileBytes(std::string(R"({"document":{}})")));
    Session session(clock, std::move(*project), std::make_unique<HeadlessStage>());
    session.document_id = "4";
    session.current_scene = 1;
    session.clipboard = std::make_shared<SharedClipboard>();

    ASSERT_EQ(run(session, scene_request(1, "copy", {1})), "ok");
    const auto before =
        std::pair{testing::manifest_text(session), session.project().undo_list.size()};
    std::optional<EditNotice> notice;
    ASSERT_EQ(run(session, scene_request(1, "paste", {}), 5, &notice), "ok");
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text, "Cannot insert an element that contains the current symbol.");
    EXPECT_EQ(notice->count, 0u);
    EXPECT_EQ(std::pair(testing::manifest_text(session), session.project().undo_list.size()),
              before);
    // Elsewhere the scene goes with its symbol.
    ASSERT_EQ(run(session, scene_request(1, "paste", {}), std::nullopt, &notice), "ok");
    EXPECT_FALSE(notice);
    EXPECT_EQ(session.project().scenes.size(), 4u);
}

} // namespace
} // namespace kesmo::app
