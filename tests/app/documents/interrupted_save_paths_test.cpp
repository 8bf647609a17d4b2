// A project whose save over it was killed just as its file had gone aside:
// only the save's journal holds the manifest. Every road that looks at that
// path, or opens it, finishes the save first and finds the project as it
// was, with nothing of the save left beside it.

#include <csignal>
#include <functional>
#include <map>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <kesmo/app/assistant/executor.hpp>
#include <kesmo/app/documents/opening.hpp>
#include <kesmo/app/documents/project_creation.hpp>
#include <kesmo/app/jobs/command_line_jobs.hpp>
#include <kesmo/app/pages/welcome_commands.hpp>
#include <kesmo/app/shell/recent_projects.hpp>
#include <kesmo/mcp/protocol/dispatch.hpp>
#include <kesmo/project/storage/recovery_journal.hpp>
#include <kesmo/project/storage/staged_publication.hpp>

#include "../support/documents_app.hpp"
#include "../support/test_support.hpp"
#include "project/storage/scripted_file_system.hpp"

namespace kesmo::app {
namespace {

namespace fs = std::filesystem;
using testing::DocumentsApp;
using testing::read_file;
using testing::Reply;
using testing::TempHome;
using testing::write_file;

// Copied to become the unrelated document that stays open while the roads are tried.
const fs::path two_fixture = fs::path(KESMO_FIXTURES) / "app" / "documents" / "Two.kesmo";
// A project that the export takes as it is.
const fs::path published = fs::path(KESMO_FIXTURES) / "export" / "publish";

using Files = std::map<std::string, std::string>;

// Maps full paths to contents, with "/" standing for a folder, so that even an empty folder left
// behind makes two snapshots differ. Snapshots can be compared only when taken of the same folder,
// since the keys hold whole paths.
Files files_below(const fs::path& folder) {
    Files files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        files[entry.path().string()] = entry.is_regular_file() ? read_file(entry.path()) : "/";
    return files;
}

// <folder>/P/P.kesmo with its picture, and a save of a new manifest and
// picture over it killed just before the new manifest moves in. Gives the
// project's files as they were before the save.
Files interrupted_project(const fs::path& folder) {
    const fs::path project = folder / "P" / "P.kesmo";
    fs::create_directories(project.parent_path() / "P_res");
    fs::copy_file(published / "fixture.kesmo", project);
    fs::copy_file(published / "fixture_res" / "pic.svg",
                  project.parent_path() / "P_res" / "pic.svg");
    // Taken before the save begins. The roads must bring back this state, not the new manifest and
    // picture, so the interrupted save is undone rather than completed.
    const Files before = files_below(project.parent_path());
    // Staging lies beside P and not in it, so it stays out of the snapshots.
    const fs::path staging = folder / "staging";
    std::string renamed = read_file(project);
    // Five characters are replaced, the quotes included. If the fixture lost its "One", find would
    // give npos and replace would throw.
    renamed.replace(renamed.find("\"One\""), 5, "\"Renamed\"");
    write_file(staging / "P.kesmo", renamed);
    write_file(staging / "P_res" / "pic.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
    // The save runs in a child because SIGKILL lets no destructor or handler run: the disk stays
    // just as a killed program leaves it, while the test goes on.
    const pid_t child = ::fork();
    if (child == 0) {
        project::testing::ScriptedFileSystem files;
        files.before = [&](const project::testing::Operation& op) -> std::optional<Error> {
            // The hook runs ahead of the operation. A rename whose target is the project is the
            // new manifest moving in, and by then the old one has been moved aside.
            if (op.kind == "rename" && op.target == project)
                std::raise(SIGKILL);
            return std::nullopt;
        };
        (void)project::publish_staged_files(staging, project.parent_path(), project::Replace::Allow,
                                            fs::path("P.kesmo"), files);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Had the hook never matched, the child would have left through _exit(0) and this would fail.
    // The next two checks confirm the state the roads need: no project file, but a journal.
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_FALSE(fs::exists(project));
    EXPECT_TRUE(fs::exists(project::recovery_journal_folder(project)));
    // With the staged files gone, recovery has nothing but what the save left around the project.
    fs::remove_all(staging);
    return before;
}

// Holds references alone, so it must not outlive the test's own objects; the loop makes a fresh
// one for every road.
struct Roads {
    DocumentsApp& docs;
    McpExecutor& executor;
    const std::string& other; // a document open meanwhile
    const TempHome& home;

    mcp::ToolText tool(std::string_view name, json::Object arguments) {
        return mcp::read_tool_result(mcp::run_tool_guarded(executor, name, arguments));
    }
};

struct Road {
    const char* name;
    std::function<void(Roads&, const fs::path& project)> take;
};

// Every entry gets an interrupted project of its own, by index, because the first road to touch a
// project repairs it. An ASSERT in an entry leaves just that entry's function, so the snapshot
// comparison still follows.
const Road roads[] = {
    {"the welcome window's recent list",
     [](Roads&, const fs::path& project) {
         // Merely reading the details for the list has to repair the project, or it would be shown
         // as missing.
         const json::Value info = read_recent_project_info(project, std::nullopt, std::nullopt);
         EXPECT_TRUE(info.find("exists")->is_true());
     }},
    {"opening from the recent list",
     [](Roads& r, const fs::path& project) {
         // The path is pasted into the JSON unescaped, which works as long as it holds no quote or
         // backslash.
         const Reply opened = r.docs.call(
             r.other, "open_project",
             r.docs.route(r.other, R"(,"source":"recent","path":")" + project.string() + "\""));
         EXPECT_TRUE(opened.resolved) << json::write_compact(opened.value);
         r.docs.settle();
         EXPECT_TRUE(open_label_of(r.docs.app, project).has_value());
         std::lock_guard lock(r.docs.log->mutex);
         // The message is built only when the check fails, so front() is not called on an empty
         // list.
         EXPECT_TRUE(r.docs.log->questions.empty())
             << json::write_compact(r.docs.log->questions.front());
     }},
    {"the assistant's open_project",
     [](Roads& r, const fs::path& project) {
         const mcp::ToolText opened = r.tool("open_project", {{"path", project.string()}});
         EXPECT_FALSE(opened.is_error) << opened.text;
     }},
    {"the assistant's Save As onto it",
     [](Roads& r, const fs::path& project) {
         // Without the overwrite argument the refusal is the proof: were the save not finished
         // first, the path would look free and be written to.
         const mcp::ToolText saved = r.tool("save_project", {{"path", project.string()}});
         EXPECT_EQ(saved.text, "save_project failed: " + project.string() +
                                   " already exists. Ask the user, then call save_project with "
                                   "overwrite true, or use another path.");
     }},
    {"a new project in its place",
     [](Roads& r, const fs::path& project) {
         NewOptions options;
         options.name = "P";
         // Two levels up from P/P.kesmo, so that the name "P" leads back to the very same path.
         options.location = project.parent_path().parent_path().string();
         const Result<json::Value> created = create_project_task(r.docs.app, options, {});
         ASSERT_TRUE(created) << created.error().message;
         EXPECT_EQ(created->find("status")->as_string(), "confirm-overwrite");
     }},
    {"the command-line export",
     [](Roads& r, const fs::path& project) {
         testing::AppHarness exporter(false, nullptr, fs::path(KESMO_RESOURCES));
         // The output goes outside the project's folder, or the exported files would spoil the
         // comparison with the snapshot.
         const fs::path out = r.home.root / "export";
         const Result<void> exported =
             run_export_html5(exporter.app.paths, ExportHtml5{project.string(), out.string()});
         EXPECT_TRUE(exported) << exported.error().message;
         EXPECT_TRUE(fs::exists(out / "P.html"));
     }},
};

TEST(InterruptedSavePaths, EveryRoadToThePathFinishesTheSaveFirst) {
    TempHome home;
    const auto place = [&](std::size_t i) { return home.root / ("road-" + std::to_string(i)); };
    const std::size_t count = std::size(roads);
    std::vector<Files> before;
    std::string recent;
    for (std::size_t i = 0; i < count; ++i) {
        // The interrupted saves are made before DocumentsApp exists, as fork carries only the
        // calling thread into the child.
        before.push_back(interrupted_project(place(i)));
        recent += (i > 0 ? ", " : "") + (place(i) / "P" / "P.kesmo").string();
    }
    // The recent lists know every one of them.
    write_file(*open_settings_store(), "[Kesmo]\r\nRecentProjects=" + recent + "\r\n");
    const fs::path other = home.root / "Other" / "Other.kesmo";
    fs::create_directories(other.parent_path() / "Other_res");
    fs::copy_file(two_fixture, other);

    DocumentsApp docs;
    // A question is answered, so that a road that asks one goes on.
    docs.policy->file_answer = [](const json::Value&) { return std::optional<std::string>("No"); };
    McpExecutor executor{docs.app};
    docs.drive([&] {
        const std::string label = docs.open(other);
        for (std::size_t i = 0; i < count; ++i) {
            SCOPED_TRACE(roads[i].name);
            const fs::path project = place(i) / "P" / "P.kesmo";
            Roads r{docs, executor, label, home};
            roads[i].take(r, project);
            // Compares the whole P folder, so a leftover of the save counts as a failure just as a
            // changed manifest or picture does.
            EXPECT_EQ(files_below(project.parent_path()), before[i]);
        }
    });
}

} // namespace
} // namespace kesmo::app
