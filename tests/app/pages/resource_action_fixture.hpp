#pragma once

// The frame of the `resource_action` tests: a document window whose page is
// the stand-in, a project with resources, dialogs and questions answered
// from lists, and the page's calls made from a thread of their own.

#include <future>
#include <thread>

#include <gtest/gtest.h>

#include <kesmo/app/assistant/executor.hpp>
#include <kesmo/app/documents/editor_stand_in.hpp>
#include <kesmo/app/documents/snapshot_commit.hpp>
#include <kesmo/app/edits/stage_inserts.hpp>
#include <kesmo/app/state/media_probe.hpp>
#include <kesmo/app/state/states.hpp>
#include <kesmo/media/media_prober.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/resources/resource_deletion.hpp>
#include <kesmo/project/storage/base64.hpp>
#include <kesmo/project/storage/zip_archive.hpp>

#include "app/support/app_harness.hpp"
#include "app/support/session_edits.hpp"
#include "app/support/test_support.hpp"
#include "http/scripted_server.hpp"

namespace kesmo::json {
// Answers print as JSON in failure messages.
inline void PrintTo(const Value& value, std::ostream* out) {
    *out << write_compact(value);
}
} // namespace kesmo::json

namespace kesmo::app {
namespace testing_pages {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempHome;
using testing::write_file;

const fs::path two_fixture = fs::path(KESMO_FIXTURES) / "app" / "documents" / "Two.kesmo";

constexpr std::string_view resources = R"([
    {"id":1,"type":0,"name":"shown","fileName":"shown.png"},
    {"id":2,"type":0,"name":"spare","fileName":"spare.png"},
    {"id":3,"type":5,"resourceType":0,"name":"app","fileName":"app.js","includeHeader":true,"order":0},
    {"id":4,"type":5,"resourceType":0,"name":"lib","fileName":"lib.js","includeHeader":false,"order":1},
    {"id":5,"type":0,"name":"Photo","fileName":"photo.png"},
    {"id":6,"type":5,"resourceType":1,"name":"remote","fileName":"https://cdn.example/x.js","order":2},
    {"id":7,"type":0,"name":"upper","fileName":"SPARE.png"},
    {"id":8,"type":2,"name":"clip","fileName":"clip.mp4","fileNames":["clip.mp4"]}])";

// Two.kesmo with the resources above, the first shown by the rectangle.
inline fs::path write_project(const TempHome& home) {
    const fs::path project = home.root / "Show" / "Show.kesmo";
    fs::create_directories(project.parent_path() / "Show_res");
    std::string text = read_file(two_fixture);
    const std::string empty = R"("resources": [])";
    text.replace(text.find(empty), empty.size(), R"("resources": )" + std::string(resources));
    const std::string corner = R"("name": "Corner",)";
    text.replace(text.find(corner), corner.size(), corner + R"( "resourceId": 1,)");
    write_file(project, text);
    for (const char* name : {"shown.png", "spare.png", "photo.png", "SPARE.png", "clip.mp4"})
        write_file(project.parent_path() / "Show_res" / name,
                   std::string("\x89PNG\r\n\x1a\n") + name);
    write_file(project.parent_path() / "Show_res" / "app.js", "let a = 1;\n");
    write_file(project.parent_path() / "Show_res" / "lib.js", "let b = 2;\n");
    return project;
}

class ResourceAction : public ::testing::Test {
protected:
    ResourceAction() {
        install_editor_page_stand_in(harness.app, harness.platform, policy, log);
        lock_shared(harness.app.states.get<Launches>().shared)->ready = true;
        harness.platform.set_file_answers(
            [this](const FileDialog& dialog) -> std::optional<std::vector<std::string>> {
                std::lock_guard lock(scripted);
                dialogs.push_back(dialog);
                if (chosen.empty())
                    return std::nullopt;
                auto answer = chosen.front();
                chosen.erase(chosen.begin());
                return answer;
            });
        policy->file_answer = [this](const json::Value& question) -> std::optional<std::string> {
            std::lock_guard lock(scripted);
            const std::string kind = question.find("kind")->as_string();
            if (kind == "script-exported")
                return std::string("Close");
            if (choices.empty())
                return std::string(kind == "resource-export-error" ? "OK" : "No");
            std::string answer = choices.front();
            choices.erase(choices.begin());
            return answer;
        };
    }
    std::mutex scripted;

    // Opens the project, then runs the steps on a thread of their own while
    // the loop runs, as pages' calls arrive.
    void drive(std::function<void()> steps) {
        std::thread driver;
        (void)harness.run([&] {
            driver = std::thread([this, steps] {
                auto opened = mcp::read_tool_result(mcp::run_tool_guarded(
                    executor, "open_project", json::Object{{"path", project.string()}}));
                EXPECT_FALSE(opened.is_error) << opened.text;
                {
                    auto sessions = lock_shared(harness.app.states.get<SessionMap>().shared);
                    ASSERT_EQ(sessions->size(), 1u);
                    label = sessions->begin()->first;
                    const Session& session = sessions->begin()->second;
                    document = session.document_id;
                    page = *session.page_token;
                }
                steps();
                harness.platform.exit(0);
            });
        });
        driver.join();
    }

    // The page's call; a rejection reads {"rejected": message}.
    json::Value call(const std::string& action, const json::Value& args) {
        std::promise<json::Value> answer;
        const json::Object arguments{
            {"document", document}, {"page", page}, {"action", action}, {"args", args}};
        harness.platform.invoke(
            label, "resource_action", json::write_compact(arguments),
            [&](bool resolved, const json::Value& value) {
                answer.set_value(resolved ? value : json::Object{{"rejected", value}});
            });
        return answer.get_future().get();
    }
    static json::Value rejected(std::string_view message) {
        return json::Object{{"rejected", message}};
    }

    template <class F>
    auto with_session(F&& f) {
        return harness.with_session(std::forward<F>(f), label);
    }
    std::vector<std::string> undo_labels() {
        return with_session(
            [](const Session& session) { return app::testing::undo_labels(session); });
    }
    std::string manifest() {
        return with_session(
            [](const Session& session) { return app::testing::manifest_text(session); });
    }
    json::Value row_of(const json::Value& rows, std::int64_t id) {
        for (const json::Value& row : rows.as_array())
            if (row.find("resource_id")->as_integer() == id)
                return row;
        return json::Value();
    }

    TempHome home;
    fs::path project = write_project(home);
    testing::AppHarness harness;
    std::shared_ptr<EditorPagePolicy> policy = std::make_shared<EditorPagePolicy>();
    std::shared_ptr<EditorPageLog> log = std::make_shared<EditorPageLog>();
    McpExecutor executor{harness.app};
    std::vector<FileDialog> dialogs;              // as shown, oldest first
    std::vector<std::vector<std::string>> chosen; // the next dialogs' answers
    std::vector<std::string> choices;             // the next questions' answers
    std::string label;                            // the document window
    std::string document;
    std::string page;
};

} // namespace testing_pages
} // namespace kesmo::app
