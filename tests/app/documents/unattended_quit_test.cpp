// A quit with nobody to answer its questions (no display): every unsaved
// document is backed up beside its project and named on standard error,
// then the program ends; a second quit meanwhile changes nothing.

#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include <kesmo/app/documents/opening.hpp>
#include <kesmo/app/documents/unattended_quit.hpp>
#include <kesmo/app/state/states.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/files/open_project.hpp>
#include <kesmo/project/files/project_lock.hpp>

#include "../support/documents_app.hpp"
#include "../support/test_support.hpp"

namespace kesmo::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::DocumentsApp;
using testing::read_file;
using testing::TempHome;
using testing::write_file;

const fs::path fixture = fs::path(KESMO_FIXTURES) / "app" / "documents" / "Two.kesmo";

class UnattendedQuit : public ::testing::Test {
protected:
    fs::path project(const std::string& name) {
        const fs::path path = home.root / name / (name + ".kesmo");
        fs::create_directories(path.parent_path() / (name + "_res"));
        write_file(path, read_file(fixture));
        return path;
    }

    void rename(const std::string& label, const std::string& name) {
        ASSERT_TRUE(
            docs.call(label, "edit",
                      docs.route(label, R"(,"action":"rename","scene":1,"name":")" + name + "\""))
                .resolved);
    }

    // Whether the event loop still takes tasks: the program has not ended.
    bool loop_runs(std::chrono::milliseconds within = 2000ms) {
        auto ran = std::make_shared<std::promise<void>>();
        auto done = ran->get_future();
        docs.platform.post([ran] { ran->set_value(); });
        return done.wait_for(within) == std::future_status::ready;
    }

    // Called once the program should be ending: one that goes on is ended
    // with 77 instead.
    void await_end() {
        docs.exited = testing::eventually([&] { return !loop_runs(100ms); });
    }

    std::string kept_line(const fs::path& path) {
        return "Kesmo Studio: the unsaved changes of " + path.string() + " are kept in " +
               project::backup_file_path(path).string() + "; opening the project offers them\n";
    }

    TempHome home;
    DocumentsApp docs;
};

// Edited, unchanged and never saved: each is named in document order, only
// the edited one gets a backup (also with automatic backups off), and the
// backup opens with the edit.
TEST_F(UnattendedQuit, EveryUnsavedDocumentIsBackedUpAndNamedThenTheProgramEnds) {
    const fs::path edited = project("Edited");
    const fs::path unchanged = project("Unchanged");
    lock_shared(docs.app.states.get<Requests>().preferences)->enabled = false;
    docs.app.documents.unattended_quit = quit_unattended;
    std::string untitled;
    ::testing::internal::CaptureStderr();
    const int status = docs.drive([&] {
        const std::string first = docs.open(edited);
        (void)docs.open(unchanged);
        auto opened = open_loose_project_session(
            docs.app, *project::open_project_text(read_file(fixture), fixture, nullptr));
        ASSERT_TRUE(opened) << opened.error().message;
        untitled = *opened;
        rename(first, "Kept");
        docs.platform.request_quit();
        await_end();
    });
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors, kept_line(edited) + "Kesmo Studio: Untitled (" + untitled +
                          ") was never saved and is not kept\n");
    EXPECT_EQ(status, 0) << errors;
    EXPECT_FALSE(fs::exists(project::backup_file_path(unchanged)));
    EXPECT_EQ(read_file(edited), read_file(fixture));
    EXPECT_NE(read_file(project::backup_file_path(edited)).find(R"("name": "Kept")"),
              std::string::npos);
}

// The second quit arrives while the first waits for the project file; the
// program ends once, with the one line, when the backup is written.
TEST_F(UnattendedQuit, ASecondQuitWhileBackupsAreWrittenChangesNothing) {
    const fs::path path = project("Two");
    docs.app.documents.unattended_quit = quit_unattended;
    ::testing::internal::CaptureStderr();
    const int status = docs.drive([&] {
        const std::string label = docs.open(path);
        rename(label, "Changed");
        const auto file =
            docs.with_session(label, [](Session& s) { return s.recovery.value().file; });
        {
            auto held = lock_shared(*file);
            docs.platform.request_quit();
            ASSERT_TRUE(testing::eventually([&] { return docs.app.quitting.load(); }));
            docs.platform.request_quit();
            docs.settle();
            EXPECT_TRUE(loop_runs()) << "the program waits for the backup";
            EXPECT_FALSE(fs::exists(project::backup_file_path(path)));
        }
        await_end();
    });
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(errors, kept_line(path));
}

// A backup that cannot be written is named with its reason, and the program
// ends with 1: the changes were not kept.
TEST_F(UnattendedQuit, ABackupThatCannotBeWrittenEndsWithOne) {
    const fs::path path = project("Two");
    ::testing::internal::CaptureStderr();
    const int status = docs.drive([&] {
        const std::string label = docs.open(path);
        rename(label, "Mine");
        // Another program changes the project meanwhile.
        write_file(path, read_file(fixture) + "\n");
        quit_unattended(docs.app);
        await_end();
    });
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(errors, "Kesmo Studio: cannot keep the unsaved changes of " + path.string() +
                          ": The project has changed on disk. Use Save As to keep your "
                          "changes.\n");
    EXPECT_FALSE(fs::exists(project::backup_file_path(path)));
}

} // namespace
} // namespace kesmo::app
