// The read-only tools answer from the parse's spans exactly what they
// answer through the whole manifest, on the fixtures and after an edit.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/app/assistant/tools/domain.hpp>
#include <kesmo/app/assistant/tools/project_tools.hpp>
#include <kesmo/project/document/indexed_reads.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/files/open_project.hpp>
#include <kesmo/project/history/commit.hpp>

#include "../../support/element_round_trip.hpp"
#include "../../support/session_edits.hpp"

namespace kesmo::app {
namespace {

// Folds a result into one line of text, compact JSON on success or "error: " and the message on
// failure, so that refusals are compared word for word like answers.
std::string text_of(const Result<json::Value>& result) {
    return result ? json::write_compact(*result) : "error: " + result.error().message;
}

json::Value scene_arguments(std::int64_t scene) {
    return json::Object{{"scene_id", json::Value::integer(scene)}};
}

// Every read tool's answer, each element of each scene on its layer.
std::vector<std::string> read_answers(Session& session) {
    std::vector<std::string> answers{text_of(run_domain_tool(session, "list_scenes", {})),
                                     text_of(describe_project(session)),
                                     text_of(run_domain_tool(session, "get_selection", {}))};
    // The ids are gathered first, so the tools below do not run inside a loop over the project's
    // own scene list. A project with scenes 1 and 2 gives 1, 2 and 404.
    std::vector<std::int64_t> ids;
    for (const auto& scene : session.project().scenes)
        ids.push_back(scene.id);
    ids.push_back(404); // no such scene
    for (std::int64_t id : ids) {
        const json::Value arguments = scene_arguments(id);
        const auto rows = run_domain_tool(session, "list_elements", arguments);
        answers.push_back(text_of(rows));
        answers.push_back(text_of(run_domain_tool(session, "list_timelines", arguments)));
        // The refusal's text is already among the answers, and there are no rows to walk.
        if (!rows)
            continue;
        for (const json::Value& row : rows->as_array()) {
            // Each row starts from a fresh copy holding the scene id alone, and the row's own id
            // and layer are added to it. The dereferences rely on every row carrying both keys.
            json::Value element = arguments;
            element.as_object().set("element_id", *row.find("element_id"));
            element.as_object().set("layer", *row.find("layer"));
            answers.push_back(text_of(run_domain_tool(session, "get_element", element)));
        }
    }
    return answers;
}

// The answers through the spans, then through the whole manifest (the
// same text with a blank after it, which the parse did not make and for
// which none are kept).
void expect_same_answers(Session& session) {
    // This check and its opposite below prove that the two readings take different paths. Without
    // them the comparison could pass by setting one path against itself.
    ASSERT_TRUE(*project::indexed_scene_outlines(session.project()));
    const std::vector<std::string> indexed = read_answers(session);
    const project::SharedText parsed = session.project().text;
    session.project().text = std::string(parsed.view()) + " ";
    ASSERT_FALSE(*project::indexed_scene_outlines(session.project()));
    const std::vector<std::string> whole = read_answers(session);
    // The parsed text goes back before the comparison, because a failed size check returns from
    // here and callers run this helper several times on one session. The next run needs the spans
    // again for its first check.
    session.project().text = parsed;
    // Equal lengths are required first, since the loop indexes both lists by the same number.
    ASSERT_EQ(indexed.size(), whole.size());
    for (std::size_t i = 0; i < indexed.size(); ++i)
        EXPECT_EQ(indexed[i], whole[i]) << "answer " << i;
}

// A project that fails to open is reported with EXPECT, as ASSERT cannot be used in a function
// that returns a value, and an empty project stands in so that a session can still be returned.
// The clock is passed by reference; the tests declare it before the session, so it is destroyed
// after it.
Session open_fixture(Clock& clock, const std::string& name) {
    auto project =
        project::open_project_file(std::string(KESMO_FIXTURES) + "/app/documents/" + name, nullptr);
    EXPECT_TRUE(project) << project.error().message;
    Session session(clock, project ? std::move(*project) : project::Project{},
                    std::make_unique<HeadlessStage>());
    session.document_id = "3";
    if (!session.project().scenes.empty())
        session.current_scene = session.project().scenes.front().id;
    return session;
}

TEST(ReadTools, AnswerFromTheSpansAsFromTheWholeManifest) {
    for (const char* name : {"Two.kesmo", "KeyedScene.kesmo", "Organise.kesmo", "Stage.kesmo",
                             "SceneKeys.kesmo", "BehaviourWalk.kesmo"}) {
        // Names the fixture in any failure. A failed ASSERT inside the helper returns from the
        // helper only, so the fixtures after it still run.
        SCOPED_TRACE(name);
        ManualClock clock;
        Session session = open_fixture(clock, name);
        expect_same_answers(session);
    }
}

TEST(ReadTools, FollowAnEditAndItsUndo) {
    ManualClock clock;
    Session session = open_fixture(clock, "Two.kesmo");
    session.current_scene = 1;
    const auto before = read_answers(session);
    ASSERT_TRUE(commit_session_edit(session, testing::rename_element(session, 12, "Box"),
                                    "Rename Box", false, 0));
    expect_same_answers(session);
    // Both paths could agree on an answer that missed the edit, so the answers must also differ
    // from those before it.
    EXPECT_NE(read_answers(session), before);
    ASSERT_TRUE(run_domain_tool(session, "undo", json::Object{}));
    expect_same_answers(session);
    EXPECT_EQ(read_answers(session), before);
}

// After an edit, the reads start from the tree the edit left (numbers made
// from doubles included), and a read again answers from the trees the
// first one kept.
TEST(ReadTools, AnswerFromTheLastEditsTreeAsFromItsText) {
    ManualClock clock;
    Session session = open_fixture(clock, "Two.kesmo");
    session.current_scene = 1;
    const auto before = read_answers(session);
    auto outcome =
        project::apply_manifest_edit(session.project(), [](json::Value& document) -> Result<void> {
            // Doubles put into the tree must read the same as the numbers in the text written from
            // it. 0.1 + 0.2 is the harder case: as a double it is 0.30000000000000004, not 0.3, so
            // a rounded digit on either path would show.
            document.as_object().set("width", json::Value::from_double(640.25));
            for (auto& child : document.at_pointer("/scenes/0/children")->as_array()) {
                child.as_object().set("name", "Moved");
                if (json::Value* path = child.at_pointer("/path"))
                    path->as_object().set("l", json::Value::from_double(0.1 + 0.2));
            }
            return {};
        });
    ASSERT_TRUE(outcome) << outcome.error().message;
    ASSERT_TRUE(
        commit_session_edit(session, SessionEdit{std::move(*outcome), 1, {}}, "Move", false, 0));
    const auto& base = session.project().edit_base;
    // The kept tree has to belong to the session's present text, by shared storage and not just
    // equal content. Otherwise the reads below would not be starting from the edit's tree.
    ASSERT_TRUE(base && base->text.shares_with(session.project().text));
    const auto after = read_answers(session);
    EXPECT_NE(after, before);
    EXPECT_EQ(read_answers(session), after);
    expect_same_answers(session);
}

// The scene listing keeps the rows it made, and an edit's text keeps the
// trees of the scenes it left alone: each listing still answers as the
// whole manifest does while the current scene moves and either scene
// changes.
TEST(ReadTools, ListedScenesFollowTheCurrentSceneAndEachEdit) {
    ManualClock clock;
    Session session = open_fixture(clock, "Two.kesmo");
    // Finds a scene by its place in the listing, not its id. A refused listing gives its error
    // message, which then shows up in the failed comparison.
    auto scene_named = [&](std::size_t index) {
        const auto rows = run_domain_tool(session, "list_scenes", {});
        return rows ? rows->as_array()[index].find("name")->as_string() : rows.error().message;
    };
    // Coming back to 1 asks for a listing already made with that current scene, after another was
    // made for 2.
    for (std::int64_t current : {1, 2, 1}) {
        SCOPED_TRACE(current);
        session.current_scene = current;
        expect_same_answers(session);
    }
    ASSERT_TRUE(commit_session_edit(session, testing::rename_element(session, 12, "Box"),
                                    "Rename Box", false, 0));
    expect_same_answers(session);
    // Each change goes to the scene that is not current: scene 2 is renamed while 1 is current,
    // then scene 1 while 2 is.
    for (const auto& [scene, name] : {std::pair{2, "Last"}, std::pair{1, "First"}}) {
        // The name is pasted into the JSON unescaped, so it must hold no quote or backslash.
        json::Value arguments =
            testing::parse_json(R"({"changes":{"name":")" + std::string(name) + R"("}})");
        arguments.as_object().set("scene_id", json::Value::integer(scene));
        const auto answer = run_domain_tool(session, "update_scene", arguments);
        ASSERT_TRUE(answer) << answer.error().message;
        EXPECT_EQ(scene_named(static_cast<std::size_t>(scene - 1)), name);
        session.current_scene = scene;
        expect_same_answers(session);
    }
    // Read once more at the end, to show that the second rename left the first in place.
    EXPECT_EQ(scene_named(0), "First");
    EXPECT_EQ(scene_named(1), "Last");
}

TEST(ReadTools, ASceneRenamedInPlaceReadsThroughTheWholeManifest) {
    ManualClock clock;
    Session session = open_fixture(clock, "Two.kesmo");
    // This changes the parsed scene but not the text, where the old name still stands. The spans
    // point into that text, so no outlines may be given and the listing has to take the name from
    // the project.
    session.project().scenes.change()[0].name = "Renamed";
    EXPECT_FALSE(*project::indexed_scene_outlines(session.project()));
    const auto rows = run_domain_tool(session, "list_scenes", {});
    ASSERT_TRUE(rows) << rows.error().message;
    EXPECT_EQ(rows->as_array()[0].find("name")->as_string(), "Renamed");
}

} // namespace
} // namespace kesmo::app
