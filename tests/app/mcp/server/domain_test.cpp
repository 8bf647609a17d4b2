// The domain tools on one session: history steps and the inspection refusal.

#include <gtest/gtest.h>

#include <kesmo/app/mcp/domain.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/editing/commit.hpp>
#include <kesmo/project/files/open_project.hpp>

namespace kesmo::app {
namespace {

const std::string fixture = std::string(KESMO_FIXTURES) + "/app/documents/Two.kesmo";

Session open_fixture(Clock& clock, bool stage = true) {
    auto project = project::open_project_file(fixture, nullptr);
    EXPECT_TRUE(project) << project.error().message;
    Session session(clock, std::move(*project),
                    stage ? std::make_unique<HeadlessStage>() : nullptr);
    session.document_id = "3";
    session.current_scene = 1;
    session.scene_selection = {1};
    return session;
}

SessionEdit rename_element(const Session& session, std::int64_t id, std::string name) {
    auto outcome =
        project::apply_manifest_edit(session.project(), [&](json::Value& document) -> Result<void> {
            for (auto& child : document.at_pointer("/scenes/0/children")->as_array())
                if (child.find("id")->as_integer() == id)
                    child.as_object().set("name", name);
            return {};
        });
    EXPECT_TRUE(outcome);
    return SessionEdit{std::move(*outcome), 1, {}};
}

std::string text_of(const Result<json::Value>& result) {
    return result ? json::write_compact(*result) : "error: " + result.error().message;
}

TEST(DomainTools, UndoAndRedoAnswerTheStepAndTheLists) {
    ManualClock clock;
    Session session = open_fixture(clock);
    const json::Value none = json::Object{};
    EXPECT_EQ(text_of(run_domain_tool(session, "undo", none)), "error: No change to undo");
    EXPECT_EQ(text_of(run_domain_tool(session, "redo", none)), "error: No change to redo");
    const std::string before = *project::write_manifest_text(session.project());
    ASSERT_TRUE(
        commit_session_edit(session, rename_element(session, 12, "Box"), "Rename Box", false, 0));
    EXPECT_EQ(text_of(run_domain_tool(session, "redo", none)), "error: No change to redo");
    EXPECT_EQ(text_of(run_domain_tool(session, "undo", none)),
              R"({"can_redo":true,"can_undo":false,"undone":"Rename Box"})");
    EXPECT_EQ(*project::write_manifest_text(session.project()), before);
    EXPECT_EQ(text_of(run_domain_tool(session, "redo", none)),
              R"({"can_redo":false,"can_undo":true,"redone":"Rename Box"})");
    EXPECT_NE(*project::write_manifest_text(session.project()), before);
}

TEST(DomainTools, InspectionRefusesEveryEditBeforeDispatch) {
    ManualClock clock;
    Session session = open_fixture(clock, false);
    const json::Value none = json::Object{};
    for (std::string_view edit : {"add_element", "undo", "redo", "update_scene", "add_keyframe"})
        EXPECT_EQ(text_of(run_domain_tool(session, edit, none)),
                  "error: This project is open for inspection")
            << edit;
    EXPECT_EQ(text_of(run_domain_tool(session, "list_scenes", none)),
              "error: Unknown domain tool list_scenes");
    session.current_scene.reset();
    EXPECT_EQ(text_of(run_domain_tool(session, "get_selection", none)),
              R"({"elements":[],"scene_id":null})");
}

TEST(DomainTools, ElementRowsAndTheSelection) {
    ManualClock clock;
    Session session = open_fixture(clock, false);
    auto rows = run_domain_tool(session, "list_elements",
                                json::Object{{"scene_id", json::Value::integer(1)}});
    ASSERT_TRUE(rows) << rows.error().message;
    ASSERT_FALSE(rows->as_array().empty());
    const json::Value& group = rows->as_array()[0];
    EXPECT_EQ(group.find("element_id")->as_integer(), 10);
    EXPECT_EQ(group.find("type")->as_string(), "group");
    EXPECT_EQ(group.find("layer")->as_string(), "main");
    EXPECT_EQ(group.find("parent_id")->as_integer(), 0);
    EXPECT_EQ(group.find("x")->as_double(), 20);
    EXPECT_EQ(group.find("y")->as_double(), 30);
    EXPECT_EQ(group.find("width")->as_double(), 200);

    session.selection = {{12, 0}, {99, 0}};
    auto selected = run_domain_tool(session, "get_selection", json::Object{});
    ASSERT_TRUE(selected) << selected.error().message;
    EXPECT_EQ(selected->find("scene_id")->as_integer(), 1);
    ASSERT_EQ(selected->find("elements")->as_array().size(), 1u);
    EXPECT_EQ(selected->find("elements")->as_array()[0].find("element_id")->as_integer(), 12);

    const std::vector<std::pair<json::Value, std::string>> refusals = {
        {json::Object{}, "error: Expected integer scene_id"},
        {json::Object{{"scene_id", "1"}}, "error: Expected integer scene_id"},
        {json::Object{{"scene_id", json::Value::integer(99)}}, "error: Unknown scene"},
    };
    for (const auto& [arguments, text] : refusals)
        EXPECT_EQ(text_of(run_domain_tool(session, "list_elements", arguments)), text);
}

} // namespace
} // namespace kesmo::app
