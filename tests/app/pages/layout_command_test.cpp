// The pages' layout command from a document window with the editor page's
// stand-in: the read-only lists, the page fields of the project
// information, merged steps and the refusals.

#include <filesystem>

#include <gtest/gtest.h>

#include <kesmo/project/document/manifest.hpp>

#include "support/document_page.hpp"
#include "support/test_support.hpp"

namespace kesmo::app {
namespace {

namespace fs = std::filesystem;
using testing::Reply;
using testing::TempHome;

class Layouts : public testing::DocumentPage {
public:
    Layouts() : DocumentPage(std::nullopt) {
        project = home.root / "Show" / "Selection.kesmo";
        fs::create_directories(project.parent_path());
        fs::copy_file(fs::path(KESMO_FIXTURES) / "app" / "state" / "Selection.kesmo", project);
    }
    Reply command(const std::string& action, std::string_view args, json::Object more = {}) {
        more.set("action", action);
        auto parsed = json::parse(args);
        EXPECT_TRUE(parsed) << args;
        more.set("args", parsed ? *parsed : json::Value());
        return DocumentPage::call("layout_command", std::move(more));
    }
    std::string refused(const std::string& action, std::string_view args, json::Object more = {}) {
        const Reply reply = command(action, args, std::move(more));
        EXPECT_FALSE(reply.resolved) << json::write_compact(reply.value);
        return reply.value.is_string() ? reply.value.as_string() : json::write_compact(reply.value);
    }
    json::Value answered(const std::string& action, std::string_view args) {
        const Reply reply = command(action, args);
        EXPECT_TRUE(reply.resolved) << action << ": " << json::write_compact(reply.value);
        return reply.value;
    }
    std::vector<std::string> undo_labels() {
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        std::vector<std::string> labels;
        for (const auto& entry : sessions->at(label).project().undo_list)
            labels.push_back(entry.label);
        return labels;
    }
    std::string manifest() {
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        return *project::write_manifest_text(sessions->at(label).project());
    }

    TempHome home;
    fs::path project;
};

TEST(LayoutCommand, ListsAndProjectInformationForThePages) {
    Layouts pages;
    pages.drive(pages.project, [&] {
        EXPECT_EQ(pages.answered("project_history", "{}"), json::Value(json::Array{}));
        const json::Value info = pages.answered("get_project_info", "{}");
        ASSERT_TRUE(info.is_object());
        const json::Value* html = info.find("default_html");
        ASSERT_TRUE(html && html->is_string());
        EXPECT_EQ(html->as_string().size(), 827u);
        EXPECT_EQ(std::count(html->as_string().begin(), html->as_string().end(), '\n'), 33);
        EXPECT_TRUE(html->as_string().starts_with("<!DOCTYPE html>\n<html>\n<head>\n\t<title>"));
        EXPECT_EQ(info.find("default_css")->as_string(), "{$systemFonts}");
        EXPECT_FALSE(info.at_pointer("/preloader/open")->is_true());
        EXPECT_FALSE(info.at_pointer("/preloader/custom")->is_true());
        EXPECT_TRUE(info.at_pointer("/output")->is_object());
        EXPECT_FALSE(info.find("has_document_events")->is_true());
        EXPECT_EQ(info.find("scene_count")->as_integer(), 2);

        const json::Value shapes = pages.answered("shape_catalog", "{}");
        ASSERT_TRUE(shapes.is_object());
        EXPECT_FALSE(shapes.as_object().empty());

        // Two scene edits of one run become one step; another run its own.
        const std::string opened = pages.manifest();
        for (const char* name : {"First", "Second"})
            pages.answered("update_scene_properties",
                           std::string(R"({"scene_ids":[2],"merge":"name-1","changes":{"name":")") +
                               name + "\"}}");
        EXPECT_EQ(pages.undo_labels(), std::vector<std::string>{"Change Name"});
        pages.answered("update_scene_properties",
                       R"({"scene_ids":[2],"merge":"name-2","changes":{"name":"Third"}})");
        EXPECT_EQ(pages.undo_labels(), (std::vector<std::string>{"Change Name", "Change Name"}));
        // The redo list only with a boolean true.
        EXPECT_EQ(json::write_compact(pages.answered("project_history", R"({"redo":"yes"})")),
                  R"(["Change Name","Change Name"])");
        EXPECT_EQ(json::write_compact(pages.answered("project_history", R"({"redo":true})")), "[]");

        const std::string before = pages.manifest();
        EXPECT_EQ(pages.refused("set_scene_colour", "{}"), "Unknown project operation");
        EXPECT_EQ(pages.refused("update_preloader", R"({"key":1})"), "Unknown preloader setting");
        EXPECT_EQ(pages.manifest(), before);
        EXPECT_NE(before, opened);
        // A reloaded page's old identity is refused before anything is read.
        EXPECT_NE(pages.refused("shape_catalog", "{}", json::Object{{"page", "stale-page"}}), "");
        EXPECT_EQ(pages.undo_labels().size(), 2u);
    });
}

// Tools of the assistant's other groups are no document operations: a page
// reaches none of them through this command, and nothing changes.
TEST(LayoutCommand, RunsNoOtherToolOfTheAssistant) {
    Layouts pages;
    pages.drive(pages.project, [&] {
        const std::string before = pages.manifest();
        const struct {
            const char* action;
            const char* args;
        } rows[] = {
            {"delete_scene", R"({"scene_id":2})"},
            {"undo", "{}"},
            {"close_project", R"({"save_changes":false})"},
            {"remove_resource", R"({"resource_id":1})"},
            {"add_speech", R"({"text":"Hello"})"},
            {"get_native_scene_data", R"({"scene_id":2})"},
        };
        for (const auto& [action, args] : rows) {
            SCOPED_TRACE(action);
            EXPECT_EQ(pages.refused(action, args), "Unknown project operation");
        }
        EXPECT_EQ(pages.manifest(), before);
        EXPECT_TRUE(pages.undo_labels().empty());
    });
}

TEST(LayoutCommand, TheDefaultPreloaderIsOneStepInTheShownScene) {
    Layouts pages;
    pages.drive(pages.project, [&] {
        pages.answered("update_preloader", R"({"key":"custom","value":true})");
        EXPECT_EQ(pages.undo_labels(), std::vector<std::string>{"Change Preloader Type"});
        const json::Value custom = pages.answered("get_project_info", "{}");
        EXPECT_TRUE(custom.at_pointer("/preloader/custom")->is_true());
        // Switching back while nothing of it changed on the way.
        EXPECT_EQ(pages.answered("update_preloader", R"({"key":"custom","value":false})"),
                  json::Value());
        EXPECT_EQ(pages.undo_labels(),
                  (std::vector<std::string>{"Change Preloader Type", "Change Preloader Type"}));
        const json::Value info = pages.answered("get_project_info", "{}");
        EXPECT_FALSE(info.at_pointer("/preloader/custom")->is_true());
        // Again: nothing changes, no step.
        pages.answered("update_preloader", R"({"key":"custom","value":false})");
        EXPECT_EQ(pages.undo_labels().size(), 2u);
    });
}

} // namespace
} // namespace kesmo::app
