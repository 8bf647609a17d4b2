// A document window's close and save requests with the editor page's
// stand-in: the close question and its answers, and Save writing the file.

#include <filesystem>
#include <mutex>

#include <gtest/gtest.h>

#include <kesmo/json/json_members.hpp>

#include "support/document_page.hpp"
#include "support/test_support.hpp"

namespace kesmo::app {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::Reply;
using testing::TempHome;

class DocumentRequests : public testing::DocumentPage {
public:
    DocumentRequests() : DocumentPage(std::nullopt) {
        project = home.root / "Show" / "Two.kesmo";
        fs::create_directories(project.parent_path());
        fs::copy_file(fs::path(KESMO_FIXTURES) / "app" / "documents" / "Two.kesmo", project);
        policy->file_answer = [this](const json::Value&) -> std::optional<std::string> {
            std::lock_guard lock(mutex);
            return answer;
        };
    }
    void drive(std::function<void()> steps) { DocumentPage::drive(project, std::move(steps)); }

    // Renames the first scene, so the document has changes.
    void change() {
        const Reply info = call("editor_info", {});
        ASSERT_TRUE(info.resolved) << json::write_compact(info.value);
        const std::int64_t scene =
            *json::integer_at(info.value.find("scenes")->as_array()[0], "id");
        const Reply renamed = call("edit", json::Object{{"action", "rename"},
                                                        {"scene", json::Value::integer(scene)},
                                                        {"name", "Changed"}});
        ASSERT_TRUE(renamed.resolved) << json::write_compact(renamed.value);
    }
    std::vector<std::string> asked() {
        std::lock_guard lock(log->mutex);
        std::vector<std::string> kinds;
        for (const json::Value& question : log->questions)
            kinds.push_back(question.find("kind")->as_string() + ":" +
                            question.find("name")->as_string());
        return kinds;
    }
    bool open() { return lock_shared(app.states.get<SessionMap>().shared)->contains(label); }

    TempHome home;
    fs::path project;
    std::mutex mutex;
    std::string answer = "Cancel";
};

TEST(DocumentRequestsTest, CloseAsksForChangesAndFollowsTheAnswer) {
    DocumentRequests page;
    const std::string before = read_file(page.project);
    page.drive([&] {
        page.change();
        // Cancel keeps the changed document; No closes it unsaved.
        Reply closed = page.call("close_project", {});
        EXPECT_TRUE(closed.resolved) << json::write_compact(closed.value);
        EXPECT_TRUE(closed.value.is_null());
        EXPECT_TRUE(page.open());
        EXPECT_EQ(page.asked(), std::vector<std::string>{"close:Two"});
        // Another page's route is refused before anything is asked.
        const Reply stale = page.call("close_project", json::Object{{"page", "other"}});
        EXPECT_FALSE(stale.resolved);
        EXPECT_EQ(page.asked().size(), 1u);
        {
            std::lock_guard lock(page.mutex);
            page.answer = "No";
        }
        closed = page.call("close_project", {});
        EXPECT_TRUE(closed.resolved) << json::write_compact(closed.value);
        EXPECT_FALSE(page.open());
        EXPECT_EQ(page.asked().size(), 2u);
    });
    EXPECT_EQ(read_file(page.project), before);
}

TEST(DocumentRequestsTest, SaveWritesTheFileAndAnUnchangedDocumentClosesUnasked) {
    DocumentRequests page;
    const std::string before = read_file(page.project);
    page.drive([&] {
        page.change();
        const Reply saved = page.call("export_project", json::Object{{"format", "save"}});
        ASSERT_TRUE(saved.resolved) << json::write_compact(saved.value);
        EXPECT_EQ(fs::path(saved.value.as_string()), fs::canonical(page.project));
        const std::string written = read_file(page.project);
        EXPECT_NE(written, before);
        EXPECT_NE(written.find("Changed"), std::string::npos);
        const Reply closed = page.call("close_project", {});
        EXPECT_TRUE(closed.resolved) << json::write_compact(closed.value);
        EXPECT_FALSE(page.open());
        EXPECT_TRUE(page.asked().empty());
    });
}

} // namespace
} // namespace kesmo::app
