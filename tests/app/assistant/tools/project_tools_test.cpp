// The project and file tools through the executor, in a headless application
// whose editor pages are the stand-in: new and open, saving, packages,
// closing, and what a save leaves on disk.

#include <future>
#include <map>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <kesmo/app/assistant/executor.hpp>
#include <kesmo/app/assistant/tools/save_target.hpp>
#include <kesmo/app/documents/editor_stand_in.hpp>
#include <kesmo/app/documents/opening.hpp>
#include <kesmo/app/state/states.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/userdirs/userdirs.hpp>

#include "support/app_harness.hpp"
#include "support/test_support.hpp"

namespace kesmo::app {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempHome;
using testing::write_file;

// Tests read this file as the reference text or open a copy of it, never the file itself, so
// comparisons against it see unchanged bytes.
const fs::path two_fixture = fs::path(KESMO_FIXTURES) / "app" / "documents" / "Two.kesmo";

// A headless application plus an executor bound to it. A test declares its TempHome before this
// object, so the folder outlives the application that has files open in it. Tool calls are made
// inside drive(), while the application is running.
class Tools : public testing::AppHarness {
public:
    // Both arguments go straight to the harness. The two tests that export HTML pass a resources
    // folder, and the test of an editor that never loads passes a clock; the others use the
    // defaults.
    explicit Tools(Clock* clock = nullptr, std::optional<fs::path> resources = std::nullopt)
        : AppHarness(true, clock, std::move(resources)) {
        install_editor_page_stand_in(app, platform, policy, log);
        // The lock is a temporary and is held for this one statement.
        lock_shared(app.states.get<Launches>().shared)->ready = true;
    }

    // The steps run on a thread of their own, as the endpoint's would.
    void drive(std::function<void()> steps) {
        // Declared outside the callback so that it is still there to join once run() has returned.
        std::thread driver;
        (void)run([&] {
            // The steps are copied into the thread. A failed ASSERT inside them returns from the
            // steps alone, so exit is still reached and a failing test ends instead of leaving the
            // application running. An exception that escapes the steps would end the whole
            // process.
            driver = std::thread([this, steps] {
                steps();
                platform.exit(0);
            });
        });
        // The exit request is the thread's last act, so the thread may still be finishing when
        // run() returns. Destroying a std::thread that was not joined terminates the process.
        driver.join();
    }

    // Gives back the text and the error flag without judging them, which is what a test of a
    // refusal needs. Use answer() where the tool should succeed.
    mcp::ToolText call(std::string_view name, json::Object arguments = {}) {
        return mcp::read_tool_result(mcp::run_tool_guarded(executor, name, arguments));
    }
    // For calls that should succeed: an error is recorded as a test failure together with the
    // tool's name and text, and the steps go on. The result is the parsed JSON, or a default
    // json::Value if the text does not parse.
    json::Value answer(std::string_view name, json::Object arguments = {}) {
        const mcp::ToolText text = call(name, std::move(arguments));
        EXPECT_FALSE(text.is_error) << name << ": " << text.text;
        auto value = json::parse(text.text);
        return value ? *value : json::Value();
    }

    // Locks the map just long enough to count it, so the number may be out of date as soon as
    // another thread opens or closes a document.
    std::size_t sessions() { return lock_shared(app.states.get<SessionMap>().shared)->size(); }

    std::shared_ptr<EditorPagePolicy> policy = std::make_shared<EditorPagePolicy>();
    std::shared_ptr<EditorPageLog> log = std::make_shared<EditorPageLog>();
    // Refers to the application in the base class, which is built before any member here.
    McpExecutor executor{app};
};

// The fixture as a loose project of its own.
fs::path copy_two(const TempHome& home) {
    // Makes Two/Two.kesmo with an empty Two_res beside it. Creating the resource folder first also
    // creates the parent the file is copied into. The copy throws if the file is already there, so
    // call this once for a home.
    const fs::path project = home.root / "Two" / "Two.kesmo";
    fs::create_directories(project.parent_path() / "Two_res");
    fs::copy_file(two_fixture, project);
    return project;
}

// Arguments for new_project. The width comes first here although the keys are written in
// alphabetical order; sized(800, 600, 2) asks for two scenes of 800 by 600.
json::Object sized(std::int64_t width, std::int64_t height, std::int64_t scenes = 1) {
    return json::Object{{"height", json::Value::integer(height)},
                        {"scenes", json::Value::integer(scenes)},
                        {"width", json::Value::integer(width)}};
}

// One project goes through its whole life, and the steps depend on their order: the refusals need
// a project without a file, the byte comparisons need successive saves, and the last check
// compares the reopened file with rows listed before the first save.
TEST(ProjectTools, NewProjectSavedClosedAndOpenedAgain) {
    TempHome home;
    const fs::path saved = home.root / "Show.kesmo";
    Tools tools;
    tools.drive([&] {
        const json::Value info = tools.answer("new_project", sized(800, 600, 2));
        EXPECT_TRUE(info.find("path")->is_null());
        EXPECT_EQ(info.find("name")->as_string(), "");
        EXPECT_EQ(info.find("scene_count")->as_integer(), 2);
        // Compared as text so that the number's written form counts too: 800.0 would not pass.
        EXPECT_EQ(json::write_compact(*info.find("width")), "800");
        EXPECT_FALSE(info.find("modified")->as_bool());
        EXPECT_EQ(json::write_compact(*info.find("breakpoints")),
                  R"({"current":{"horizontal_id":0,"vertical_id":0},"horizontal":[],)"
                  R"("vertical":[]})");
        // The new project lives in a temporary folder until it is saved.
        fs::path folder;
        {
            // The inner block ends the lock before the next tool is called, since the tools run
            // against the same session map.
            auto sessions = lock_shared(tools.app.states.get<SessionMap>().shared);
            ASSERT_EQ(sessions->size(), 1u);
            // Copied out, because the session gives this folder up when the project is saved and
            // the test looks for it on disk afterwards.
            folder = sessions->begin()->second.temporary_folder->path;
        }
        EXPECT_TRUE(fs::is_directory(folder));

        const json::Value scenes = tools.answer("list_scenes");
        // Stops the steps here if the count is wrong, because the lines below index both scenes.
        ASSERT_EQ(scenes.as_array().size(), 2u);
        EXPECT_TRUE(scenes.as_array()[0].find("current")->as_bool());
        EXPECT_FALSE(scenes.as_array()[1].find("current")->as_bool());
        EXPECT_EQ(json::write_compact(*scenes.as_array()[1].find("perspective")),
                  R"({"x":50,"y":50,"z":1200})");
        EXPECT_EQ(json::write_compact(*scenes.as_array()[1].find("transition")),
                  R"({"direction":0,"duration_ms":500,"easing_type":"linear","type":0})");

        // These two refusals have to come before the first successful save. Once the project has a
        // file, save_project without a path is a valid call, as the later steps show.
        EXPECT_EQ(tools.call("save_project").text,
                  "save_project failed: the project has no file yet. Call save_project with an "
                  "absolute .kesmo path.");
        EXPECT_EQ(tools.call("save_project", json::Object{{"path", "/x/a.txt"}}).text,
                  "save_project failed: /x/a.txt does not end in .kesmo. Give a .kesmo path.");

        const json::Value text = tools.answer(
            "add_element", json::Object{{"scene_id", json::Value::integer(1)},
                                        {"type", "text"},
                                        {"properties", json::Object{{"text", "Hello"}}}});
        EXPECT_EQ(text.find("type")->as_string(), "text");
        tools.answer("add_element",
                     json::Object{{"scene_id", json::Value::integer(1)}, {"type", "rectangle"}});
        EXPECT_TRUE(tools.answer("get_project_info").find("modified")->as_bool());
        // Kept until the end of the test. The list read from the reopened file must match it
        // exactly, so undo, redo, saving and opening may not alter ids, order or properties.
        const json::Value rows =
            tools.answer("list_elements", json::Object{{"scene_id", json::Value::integer(1)}});
        ASSERT_EQ(rows.as_array().size(), 2u);
        // The rectangle's insertion is taken back. The text's insertion is still below it on the
        // undo list, hence can_undo stays true, and the rectangle can now be redone.
        EXPECT_EQ(json::write_compact(tools.answer("undo")),
                  R"({"can_redo":true,"can_undo":true,"undone":"Insert Element"})");
        // Puts the rectangle back, so that the saved file holds both elements listed in rows.
        tools.answer("redo");

        // The expected path goes through json::quote, so a home folder with characters that JSON
        // escapes still compares equal.
        EXPECT_EQ(json::write_compact(
                      tools.answer("save_project", json::Object{{"path", saved.string()}})),
                  R"({"path":)" + json::quote(saved.string()) + "}");
        EXPECT_TRUE(fs::is_directory(home.root / "Show_res"));
        EXPECT_FALSE(fs::exists(folder)) << "the temporary folder goes after a save-as";
        {
            // The stage reads the resource files from where they now are.
            auto open = lock_shared(tools.app.states.get<SessionMap>().shared);
            // Saving under a path keeps the same document open; it does not add a second session.
            ASSERT_EQ(open->size(), 1u);
            // The session holds its stage through a base type. The cast gives null for any other
            // kind of stage, which the ASSERT catches before the pointer is used.
            const auto* stage =
                dynamic_cast<const HeadlessStage*>(open->begin()->second.stage.get());
            ASSERT_NE(stage, nullptr);
            // The home folder may be reached through a symbolic link, so the expected path is
            // resolved before comparing.
            EXPECT_EQ(stage->project_path, fs::weakly_canonical(saved));
        }
        // What the save-as wrote, kept to show that the next plain save changes the file once.
        const std::string bytes = read_file(saved);
        EXPECT_FALSE(tools.answer("get_project_info").find("modified")->as_bool());
        // The next plain save writes the user's folders into the manifest's
        // locations, and then a plain save writes the same bytes again.
        tools.answer("save_project");
        const std::string located = read_file(saved);
        const auto manifest = json::parse(located);
        ASSERT_TRUE(manifest);
        // The pointer walks the parsed manifest: member locations, then member 1001. The expected
        // folder is asked of userdirs and not written out, because it depends on the machine and
        // the home in use.
        EXPECT_EQ(manifest->at_pointer("/locations/1001")->as_string(),
                  userdirs::documents_folder()->string());
        EXPECT_EQ(manifest->at_pointer("/locations/1000")->as_string(), "");
        EXPECT_NE(located, bytes);
        tools.answer("save_project");
        EXPECT_EQ(read_file(saved), located);

        // Everything is saved at this point, so closing needs no save_changes argument and reports
        // that it had nothing to save.
        EXPECT_EQ(json::write_compact(tools.answer("close_project")),
                  R"({"closed":true,"saved":false})");
        EXPECT_EQ(tools.sessions(), 0u);
        EXPECT_EQ(tools.call("list_scenes").text, no_project_text);

        // The name is now the file's stem, where the unsaved project answered with an empty name
        // and a null path.
        const json::Value opened =
            tools.answer("open_project", json::Object{{"path", saved.string()}});
        EXPECT_EQ(opened.find("name")->as_string(), "Show");
        EXPECT_EQ(opened.find("path")->as_string(), fs::canonical(saved).string());
        EXPECT_EQ(json::write_compact(tools.answer(
                      "list_elements", json::Object{{"scene_id", json::Value::integer(1)}})),
                  json::write_compact(rows));
    });
}

// The text read after the first save is the baseline for the rest: neither a refused save, a
// package copy nor a discarded edit may change the project's file. The second opening then saves
// on closing, and the last part shows a project without a file refusing to do so.
TEST(ProjectTools, SavingOverFilesAndClosingWithChanges) {
    TempHome home;
    const fs::path project = copy_two(home);
    const fs::path other = home.root / "Other.kesmo";
    write_file(other, "theirs");
    const fs::path package = home.root / "Two.kesmopack";
    Tools tools;
    tools.drive([&] {
        tools.answer("open_project", json::Object{{"path", project.string()}});
        // Its own file needs no overwrite; another file does. Saved, it
        // remembers that it has no web export folder.
        tools.answer("save_project", json::Object{{"path", project.string()}});
        const std::string saved = read_file(project);
        EXPECT_EQ(saved, testing::with_empty_web_folder(read_file(two_fixture)));
        // The refusal is followed by a read of the other file, because the error text alone would
        // not show that nothing had been written.
        EXPECT_EQ(tools.call("save_project", json::Object{{"path", other.string()}}).text,
                  "save_project failed: " + other.string() +
                      " already exists. Ask the user, then call save_project with overwrite "
                      "true, or use another path.");
        EXPECT_EQ(read_file(other), "theirs");

        // Makes the project modified before the package is written, so the later check can show
        // that save_package does not clear that state as save_project does.
        tools.answer("add_element",
                     json::Object{{"scene_id", json::Value::integer(1)}, {"type", "rectangle"}});
        // The first call finds the name free and needs no overwrite. The same call repeated is
        // refused, and with overwrite it goes through.
        tools.answer("save_package", json::Object{{"path", package.string()}});
        ASSERT_TRUE(fs::exists(package));
        EXPECT_EQ(tools.call("save_package", json::Object{{"path", package.string()}}).text,
                  "save_package failed: " + package.string() +
                      " already exists. Ask the user, then call save_package with overwrite "
                      "true, or use another path.");
        tools.answer("save_package", json::Object{{"path", package.string()}, {"overwrite", true}});
        EXPECT_FALSE(read_file(package).empty());
        // A package copy leaves the project's own file and state as they were.
        EXPECT_EQ(read_file(project), saved);
        EXPECT_TRUE(tools.answer("get_project_info").find("modified")->as_bool());
        // Counts everything directly in the home folder, including Two, Other.kesmo and
        // Two.kesmopack. A step added above that puts another file or folder there has to raise
        // the 5. A default directory_iterator is the end of the range.
        EXPECT_EQ(std::distance(fs::directory_iterator(home.root), fs::directory_iterator()), 5)
            << "no temporary folder is left beside the package";

        // Without save_changes a modified project is neither saved nor dropped. The session count
        // below confirms that it is still open.
        EXPECT_EQ(tools.call("close_project").text,
                  "close_project failed: the project has unsaved changes and stays open. Ask the "
                  "user, then call close_project with save_changes true to save them or false "
                  "to discard them.");
        EXPECT_EQ(tools.sessions(), 1u);
        EXPECT_EQ(json::write_compact(
                      tools.answer("close_project", json::Object{{"save_changes", false}})),
                  R"({"closed":true,"saved":false})");
        // Discarding means the rectangle never reaches the file, which still holds the text of the
        // first save.
        EXPECT_EQ(read_file(project), saved);

        tools.answer("open_project", json::Object{{"path", project.string()}});
        tools.answer("add_element",
                     json::Object{{"scene_id", json::Value::integer(1)}, {"type", "rectangle"}});
        EXPECT_EQ(json::write_compact(
                      tools.answer("close_project", json::Object{{"save_changes", true}})),
                  R"({"closed":true,"saved":true})");
        EXPECT_NE(read_file(project), read_file(two_fixture));

        // An unsaved new project cannot be saved on its way out.
        tools.answer("new_project", sized(100, 100));
        tools.answer("add_element",
                     json::Object{{"scene_id", json::Value::integer(1)}, {"type", "rectangle"}});
        // A refused close must keep the document, and the save that follows relies on it: it
        // writes the same new project over Other.kesmo.
        EXPECT_EQ(tools.call("close_project", json::Object{{"save_changes", true}}).text,
                  "close_project failed: the project has no file yet and stays open. Call "
                  "save_project with a path, then close_project, or call close_project with "
                  "save_changes false to discard it.");
        tools.answer("save_project", json::Object{{"path", other.string()}, {"overwrite", true}});
        EXPECT_NE(read_file(other), "theirs");
    });
}

// The text cut around the first scene's `nextChildId` value and its
// `children` array: {before, between, after}.
std::vector<std::string> outside_children(const std::string& text) {
    // The needle is 15 characters long, so counter points at the first digit. The text must
    // contain it, written with one space after the colon.
    const auto counter = text.find("\"nextChildId\": ") + 15;
    // The digits belong to neither piece, so a counter that goes from 9 to 10 and grows by a
    // character makes no difference to the result.
    const auto counter_end = text.find_first_not_of("0123456789", counter);
    // Searching from the counter's end picks the first children array that follows it. The needle
    // has 13 characters, and adding 12 lands on the opening bracket itself, which the scan below
    // must count.
    const auto open = text.find("\"children\": [", counter_end) + 12;
    std::size_t close = open;
    int depth = 0;
    bool quoted = false;
    // Finds the bracket that closes the array. Brackets inside strings do not count, so a text
    // element holding one cannot end the scan early. In [1, "]", [2]] the depth goes to 1, ignores
    // the quoted bracket, then goes 2, 1 and 0 at the last one.
    for (; close < text.size(); ++close) {
        const char c = text[close];
        if (quoted) {
            // Skips the character after a backslash, so an escaped quote does not end the string.
            if (c == '\\')
                ++close;
            else if (c == '"')
                quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == '[') {
            // In the branch below, the depth drops at every closing bracket outside a string, and
            // the loop ends at the one that brings it to zero.
            ++depth;
        } else if (c == ']' && --depth == 0) {
            break;
        }
    }
    // The last piece starts at the closing bracket and runs to the end of the text, so later
    // scenes and everything else after the array are compared as well.
    return {text.substr(0, counter), text.substr(counter_end, open - counter_end),
            text.substr(close)};
}

// The same project is exported to a folder and then as an ad's ZIP. The file's text is taken
// before the application starts and compared after it has stopped, so a write at any point in
// between would show.
TEST(ProjectTools, ExportHtmlIntoAFolderWithTheCallsSettingsOnly) {
    TempHome home;
    const fs::path project = home.root / "Show" / "fixture.kesmo";
    // The recursive copy creates the Show folder and brings along whatever lies beside the project
    // in the fixture.
    fs::copy(fs::path(KESMO_FIXTURES) / "export" / "publish", project.parent_path(),
             fs::copy_options::recursive);
    const std::string saved = read_file(project);
    Tools tools(nullptr, fs::path(KESMO_BIN_DIR) / "share" / "kesmo-studio");
    const fs::path out = home.root / "site";
    tools.drive([&] {
        tools.answer("open_project", json::Object{{"path", project.string()}});
        // A ZIP needs an ad target, and nothing is written without one.
        EXPECT_EQ(
            tools
                .call("export_html", json::Object{{"output_file", (home.root / "ad.zip").string()}})
                .text,
            "output_file is the ZIP of an ad: set settings.target to google_ads, "
            "google_ad_manager or campaign_manager_360");
        // The same output path is used again below with a target set, so this also makes sure that
        // the later ZIP comes from the later call.
        EXPECT_FALSE(fs::exists(home.root / "ad.zip"));
        const json::Value exported = tools.answer(
            "export_html", json::Object{{"output_dir", out.string()},
                                        {"settings", json::Object{{"exclude_unused", false}}}});
        // find() gives null for a missing member, so the member is checked before it is
        // dereferenced. The page takes its name from the project file: fixture.kesmo becomes
        // fixture.html.
        ASSERT_NE(exported.find("entry_file"), nullptr);
        EXPECT_EQ(json::write_compact(*exported.find("entry_file")),
                  json::quote((out / "fixture.html").string()));
        ASSERT_NE(exported.find("output_dir"), nullptr);
        EXPECT_EQ(json::write_compact(*exported.find("output_dir")), json::quote(out.string()));
        const json::Value* report = exported.find("report");
        ASSERT_NE(report, nullptr);
        EXPECT_EQ(json::write_compact(*report->find("file_count")), "4");
        // All four files appear in the list of the largest. A ZIP size is left out of the report
        // for a folder export, and the packed export below must have it.
        EXPECT_EQ(report->find("largest")->as_array().size(), 4u);
        EXPECT_EQ(report->find("zip_bytes"), nullptr);
        EXPECT_TRUE(fs::exists(out / "ksplayer.js"));

        // With a target the ZIP is accepted, and the report gains the size and the ad checks. The
        // backup image is turned off, so the answer must not name a backup file.
        const json::Value packed = tools.answer(
            "export_html", json::Object{{"output_file", (home.root / "ad.zip").string()},
                                        {"settings", json::Object{{"target", "google_ads"},
                                                                  {"backup_image", false}}}});
        const json::Value* packed_report = packed.find("report");
        ASSERT_NE(packed_report, nullptr);
        EXPECT_NE(packed_report->find("zip_bytes"), nullptr);
        EXPECT_NE(packed_report->find("checks"), nullptr);
        EXPECT_EQ(packed.find("backup_file"), nullptr);
        EXPECT_TRUE(fs::is_regular_file(home.root / "ad.zip"));
        // The call's settings are not stored.
        const json::Value info = tools.answer("get_project_info");
        ASSERT_NE(info.find("modified"), nullptr);
        EXPECT_FALSE(info.find("modified")->is_true());
    });
    EXPECT_EQ(read_file(project), saved);
}

// The one page an export folder holds.
fs::path page_in(const fs::path& folder) {
    // Looks at the folder itself, not below it. The order of a directory listing is not defined,
    // so the result is dependable just when the folder has a single page. An empty path means that
    // there was none.
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".html")
            return entry.path();
    return {};
}

// A new project has no title: its page is titled by the project's name,
// "Untitled" until it is saved, and is valid HTML either way.
TEST(ProjectTools, ANewProjectsPageIsTitledByTheProjectsName) {
    TempHome home;
    Tools tools(nullptr, fs::path(KESMO_BIN_DIR) / "share" / "kesmo-studio");
    // Two output folders, because page_in expects one page in each and both exports are looked at
    // after the application has stopped.
    const fs::path unsaved = home.root / "unsaved", saved = home.root / "saved";
    tools.drive([&] {
        tools.answer("new_project", sized(400, 300));
        tools.answer("export_html", json::Object{{"output_dir", unsaved.string()}});
        // Gives the project its name: the file's stem, My Show, is the title expected of the
        // second page.
        tools.answer("save_project",
                     json::Object{{"path", (home.root / "My Show.kesmo").string()}});
        tools.answer("export_html", json::Object{{"output_dir", saved.string()}});
    });
    // Built after drive() because page_in reads the folders at once, and the exports create them.
    const std::pair<fs::path, const char*> pages[] = {{page_in(unsaved), "Untitled"},
                                                      {page_in(saved), "My Show"}};
    for (const auto& [page, title] : pages) {
        SCOPED_TRACE(title);
        // The search includes both tags, so a title with anything before or after the name does
        // not match.
        EXPECT_NE(read_file(page).find("<title>" + std::string(title) + "</title>"),
                  std::string::npos);
        // Runs the HTML checker as a separate program, so this test needs Java at that path and
        // the jar under node_modules. Only errors are reported, and the checker's output is shown
        // when the status is not zero.
        const auto checked = testing::run(
            {"/usr/bin/java", "-jar",
             (fs::path(KESMO_SOURCE_DIR) / "node_modules/vnu-jar/build/dist/vnu.jar").string(),
             "--errors-only", page.string()},
            home.root);
        EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
    }
}

TEST(ProjectTools, SavingKeepsEveryByteTheEditLeftAlone) {
    TempHome home;
    const fs::path project = copy_two(home);
    const std::string original = read_file(two_fixture);
    Tools tools;
    tools.drive([&] {
        tools.answer("open_project", json::Object{{"path", project.string()}});
        // Used for both insertions, so the undone edit and the saved one are the same edit.
        const json::Object insert{{"scene_id", json::Value::integer(1)}, {"type", "rectangle"}};
        tools.answer("add_element", insert);
        tools.answer("undo");
        tools.answer("save_project");
        // Insert and undo must cancel out completely, the scene's nextChildId included. What
        // remains is the difference that any save of this fixture makes, which the helper adds to
        // the expected text.
        EXPECT_EQ(read_file(project), testing::with_empty_web_folder(original));

        tools.answer("add_element", insert);
        tools.answer("save_project");
        const std::string edited = read_file(project);
        EXPECT_NE(edited, original);
        // After a real insertion the first scene's counter and children array may change.
        // Everything around them has to match byte for byte, including spacing and the order of
        // members.
        EXPECT_EQ(outside_children(edited),
                  outside_children(testing::with_empty_web_folder(original)));
    });
}

// The fixture with a resource table of its own.
fs::path project_with_resources(const TempHome& home) {
    // Edits the fixture's text and does not parse it, so the rest keeps its form. If the fixture
    // no longer held an empty resources array written exactly this way, replace() would throw
    // out_of_range.
    std::string text = read_file(two_fixture);
    const std::string empty = "\"resources\": []";
    text.replace(
        text.find(empty), empty.size(),
        R"("resources": [{"id": 1, "type": 0, "name": "Logo", "fileName": "logo.png"},)"
        R"( {"id": 2, "type": 4, "name": "Body", "fileName": "body.woff"},)"
        R"( {"id": 3, "type": 4, "name": "Gone", "fileName": "g.woff", "deleted": true}])");
    const fs::path project = home.root / "Res" / "Res.kesmo";
    write_file(project, text);
    // The folder stays empty. None of the three named files exists on disk, so a listing of this
    // project has to come from the manifest.
    fs::create_directories(project.parent_path() / "Res_res");
    return project;
}

// The check covers the manifest and all ten files, read after the application has stopped.
TEST(ProjectTools, ASaveOverAProjectReplacesItsResourceFolderWhole) {
    TempHome home;
    // A source with ten image files, and a destination whose resource folder
    // holds the same names, one of them a folder: the old folder is set
    // aside whole, so nothing of it mixes with the new files.
    std::string text = read_file(two_fixture);
    const std::string empty = "\"resources\": []";
    std::string table = "\"resources\": [";
    // Builds rows with ids 1 to 10 for image0.png to image9.png, so id and file number differ by
    // one. The comma goes before every row but the first. The std::string makes the first plus
    // join text, as two plain literals cannot be added.
    for (int i = 0; i < 10; ++i)
        table += (i ? ", " : "") + std::string("{\"id\": ") + std::to_string(i + 1) +
                 ", \"type\": 0, \"name\": \"Image" + std::to_string(i) +
                 "\", \"fileName\": \"image" + std::to_string(i) + ".png\"}";
    text.replace(text.find(empty), empty.size(), table + "]");
    const fs::path source = home.root / "Src" / "Src.kesmo";
    const fs::path target = home.root / "Dest" / "Dest.kesmo";
    write_file(source, text);
    // This is not JSON, so overwriting cannot depend on reading the old file as a project.
    write_file(target, "the old manifest");
    for (int i = 0; i < 10; ++i) {
        const std::string name = "image" + std::to_string(i) + ".png";
        write_file(source.parent_path() / "Src_res" / name, "new " + name);
        // The destination has a folder where the source has the file image5.png. Copying files one
        // by one onto the old folder would fail at this name.
        if (i == 5)
            fs::create_directories(target.parent_path() / "Dest_res" / name);
        else
            write_file(target.parent_path() / "Dest_res" / name, "old " + name);
    }
    Tools tools;
    tools.drive([&] {
        tools.answer("open_project", json::Object{{"path", source.string()}});
        EXPECT_FALSE(
            tools.call("save_project", json::Object{{"path", target.string()}, {"overwrite", true}})
                .is_error);
    });
    // The last row of the table shows that the manifest was replaced and is complete, not just the
    // resource folder.
    EXPECT_NE(read_file(target).find("image9.png"), std::string::npos);
    for (int i = 0; i < 10; ++i) {
        const std::string name = "image" + std::to_string(i) + ".png";
        EXPECT_EQ(read_file(target.parent_path() / "Dest_res" / name), "new " + name);
    }
}

TEST(ProjectTools, ResourceListingAndItsArgumentChecks) {
    TempHome home;
    const fs::path project = project_with_resources(home);
    Tools tools;
    tools.drive([&] {
        tools.answer("open_project", json::Object{{"path", project.string()}});
        const json::Value all = tools.answer("list_resources");
        // The table has three rows; the one marked deleted is left out.
        ASSERT_EQ(all.as_array().size(), 2u);
        EXPECT_EQ(all.as_array()[0].find("name")->as_string(), "Logo");
        const json::Value fonts = tools.answer("list_resources", json::Object{{"type", "font"}});
        // Rows 2 and 3 share the type that the filter calls font. The deleted one is missing here
        // too, which leaves id 2.
        ASSERT_EQ(fonts.as_array().size(), 1u);
        EXPECT_EQ(fonts.as_array()[0].find("resource_id")->as_integer(), 2);

        struct Refusal {
            std::string tool;
            json::Object arguments;
            std::string text;
        };
        // The texts are matched whole. The add_resource row with spaces around its address is
        // refused for its type, not its address, so the spaces do not make the address invalid.
        // The last row has valid arguments and fails at the lookup, because id 99 is not in the
        // table.
        const Refusal refusals[] = {
            {"edit_symbol", {}, "Give resource_id or element_id"},
            {"edit_symbol",
             {{"resource_id", json::Value::integer(1)}, {"element_id", json::Value::integer(2)}},
             "Give resource_id or element_id"},
            {"edit_symbol",
             {{"element_id", json::Value::integer(2)}},
             "An element requires scene_id"},
            {"update_resource",
             {{"resource_id", json::Value::integer(1)}, {"changes", json::Object{}}},
             "Missing changes"},
            {"update_resource",
             {{"resource_id", json::Value::integer(1)},
              {"changes", json::Object{{"path", "/a.png"}, {"url", "https://x/a.png"}}}},
             "Give only one replacement source"},
            {"update_resource",
             {{"resource_id", json::Value::integer(1)},
              {"changes", json::Object{{"url", "not an address"}}}},
             "Invalid URL"},
            {"update_resource",
             {{"resource_id", json::Value::integer(1)},
              {"changes", json::Object{{"url", "ftp://x/a.css"}}}},
             "An HTTP or HTTPS address is required"},
            {"add_resource", {{"url", "https://x/a.css"}}, "Give resource_type only with url"},
            {"add_resource",
             {{"url", " http://x/a.css "}, {"resource_type", "font"}},
             "Unknown URL resource type"},
            {"add_resource",
             {{"download_url", "http://x/a.mp3"}},
             "A secure HTTPS address is required"},
            {"add_resource", {{"google_font", "  "}}, "A Google font is named by its family"},
            {"add_resource",
             {{"google_font", "Lato"}, {"name", "Body"}},
             "A Google font is named by its family"},
            // Removal reaches the resource table.
            {"remove_resource", {{"resource_id", json::Value::integer(99)}}, "Resource not found"},
        };
        for (const Refusal& row : refusals) {
            const mcp::ToolText answered = tools.call(row.tool, row.arguments);
            EXPECT_TRUE(answered.is_error) << row.tool;
            EXPECT_EQ(answered.text, row.text) << row.tool;
        }
    });
}

// Follows the conversion through the tool's answer, the resource list, the session's own state,
// and then undo and redo.
TEST(ProjectTools, ElementsBecomeASymbolWithItsInstanceSelected) {
    TempHome home;
    const fs::path project = copy_two(home);
    Tools tools;
    tools.drive([&] {
        tools.answer("open_project", json::Object{{"path", project.string()}});
        // Sent twice without change: the first call converts element 12, the second must fail.
        const json::Object selection{{"scene_id", json::Value::integer(1)},
                                     {"element_ids", json::Array{json::Value::integer(12)}},
                                     {"name", "badge"}};
        const json::Value made = tools.answer("create_symbol_from_elements", selection);
        ASSERT_NE(made.find("element_id"), nullptr) << json::write_compact(made);
        // The id of the element that stands in for the converted ones. The selection checked below
        // must hold exactly this one.
        const std::int64_t instance = *made.find("element_id")->as_integer();
        EXPECT_TRUE(made.find("changed")->as_bool());
        const json::Value symbols =
            tools.answer("list_resources", json::Object{{"type", "symbol"}});
        ASSERT_EQ(symbols.as_array().size(), 1u);
        EXPECT_EQ(symbols.as_array()[0].find("name")->as_string(), "badge");
        EXPECT_EQ(symbols.as_array()[0].find("resource_id")->as_integer(),
                  made.find("resource_id")->as_integer());
        {
            // The undo label and the selection are read from the session itself, inside a block so
            // that the lock is gone before the next tool call.
            auto sessions = lock_shared(tools.app.states.get<SessionMap>().shared);
            const Session& session = sessions->begin()->second;
            EXPECT_EQ(session.project().undo_list.back().label, "Convert to Symbol");
            EXPECT_EQ(session.selection,
                      (std::vector<std::pair<std::int64_t, std::int64_t>>{{instance, 0}}));
        }
        // The name is taken now; the element moved into the symbol.
        const mcp::ToolText again = tools.call("create_symbol_from_elements", selection);
        EXPECT_TRUE(again.is_error);
        // The refused second call has left no entry of its own, since the conversion is still the
        // next thing to undo. One undo takes back the whole step, symbol included.
        EXPECT_EQ(tools.answer("undo").find("undone")->as_string(), "Convert to Symbol");
        EXPECT_TRUE(
            tools.answer("list_resources", json::Object{{"type", "symbol"}}).as_array().empty());
        EXPECT_EQ(tools.answer("redo").find("redone")->as_string(), "Convert to Symbol");
        EXPECT_EQ(
            tools.answer("list_resources", json::Object{{"type", "symbol"}}).as_array().size(), 1u);
    });
}

// Every file below the folder, as relative paths.
std::vector<std::string> tree_of(const fs::path& folder) {
    // Folders are listed as well as files. The listing order is not defined, so the names are
    // sorted to make two results comparable.
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

// First come the files that must be refused, with the manifest, the undo list and the project
// folder compared before and after. Then three accepted files show how names are cleaned and kept
// apart.
TEST(ProjectTools, LocalFilesAreCheckedBeforeTheyBecomeResources) {
    TempHome home;
    const fs::path project = copy_two(home);
    const fs::path pick = home.root / "pick";
    // A 1 x 1 PNG.
    const std::string png(
        "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4"
        "\x89\0\0\0\nIDATx\x9c\x63\0\x01\0\0\x05\0\x01\r\n-\xb4\0\0\0\0IEND\xae"
        "B`\x82",
        67);
    write_file(pick / "photo.png", png);
    write_file(pick / "a b?:c.png", png);
    write_file(pick / "silent.mp3", "");
    write_file(pick / "words.png", "not an image");
    // The byte 0xff does not occur in valid UTF-8. The file system takes such a name, but the tool
    // must refuse it.
    write_file(pick / "\xff.png", png);
    // Opening a pipe for reading normally waits for a writer, and there is none here. The tool has
    // to look at the kind of file first, or this test would hang.
    ASSERT_EQ(::mkfifo((pick / "pipe.png").c_str(), 0600), 0);
    Tools tools;
    tools.drive([&] {
        tools.answer("open_project", json::Object{{"path", project.string()}});
        // Takes the manifest's text and the length of the undo list together, as copies made under
        // the lock. An edit that was made and then reverted by another edit would still show in
        // the length.
        const auto manifest = [&] {
            auto sessions = lock_shared(tools.app.states.get<SessionMap>().shared);
            const Session& session = sessions->begin()->second;
            return std::pair{*project::write_manifest_text(session.project()),
                             session.project().undo_list.size()};
        };
        const auto before = manifest();
        const auto tree = tree_of(project.parent_path());
        const std::string relative = "path must be a local absolute path, such as "
                                     "/home/name/Projects/name";
        // The first two paths fail as not absolute or not local, a leading double slash counting
        // as the latter. The root has no file name to use. The rest are files prepared above.
        const std::pair<std::string, std::string> refusals[] = {
            {"pick/photo.png", relative},
            {"//x/photo.png", relative},
            {"/", "Invalid resource filename"},
            {(pick / "\xff.png").string(), "Invalid resource filename"},
            {(pick / "pipe.png").string(), "Not a regular file"},
            {(pick / "silent.mp3").string(), "The media file is empty"},
            {(pick / "words.png").string(), "Unrecognised image format"},
        };
        for (const auto& [path, text] : refusals) {
            const mcp::ToolText answered = tools.call("add_resource", {{"path", path}});
            EXPECT_TRUE(answered.is_error) << path;
            EXPECT_EQ(answered.text, text) << path;
        }
        // Compared once after all the refusals, so a trace left by any of them fails here. The
        // folder listing would also show a file copied in before its check failed.
        EXPECT_EQ(manifest(), before);
        EXPECT_EQ(tree_of(project.parent_path()), tree);

        const json::Value odd =
            tools.answer("add_resource", {{"path", (pick / "a b?:c.png").string()}});
        const json::Value first =
            tools.answer("add_resource", {{"path", (pick / "photo.png").string()}});
        // The same file added twice gives two resources. The second gets _1 in both its name and
        // its file name, so neither replaces the other.
        const json::Value second =
            tools.answer("add_resource", {{"path", (pick / "photo.png").string()}});
        EXPECT_EQ(first.find("name")->as_string(), "photo");
        EXPECT_EQ(second.find("name")->as_string(), "photo_1");
        // Keyed by id so that the checks do not depend on the order in which the resources are
        // listed.
        std::map<std::int64_t, std::string> files;
        const json::Value rows = tools.answer("list_resources");
        for (const json::Value& row : rows.as_array())
            files[*row.find("resource_id")->as_integer()] = row.find("file_name")->as_string();
        // The question mark and the colon each become an underscore, while the space is kept: a
        // b?:c.png turns into a b__c.png.
        EXPECT_EQ(files[*odd.find("resource_id")->as_integer()], "a b__c.png");
        EXPECT_EQ(files[*first.find("resource_id")->as_integer()], "photo.png");
        EXPECT_EQ(files[*second.find("resource_id")->as_integer()], "photo_1.png");
    });
}

TEST(ProjectTools, ReadsRefreshNothingAndEditsRefreshTheEditor) {
    TempHome home;
    const fs::path project = copy_two(home);
    Tools tools;
    tools.drive([&] {
        tools.answer("open_project", json::Object{{"path", project.string()}});
        // The key of the session map is also the label under which the platform records the
        // scripts run in that window. It is copied, as the lock ends with this statement.
        const std::string label =
            lock_shared(tools.app.states.get<SessionMap>().shared)->begin()->first;
        // Counts exact matches of the script text, so a change to how the editor is told to
        // refresh has to be made here too.
        auto refreshes = [&] {
            const auto scripts = tools.platform.scripts(label);
            return std::count(scripts.begin(), scripts.end(), "window.refreshEditor?.()");
        };
        // Opening may already have refreshed the editor, so the checks below count from here and
        // not from zero.
        const auto before = refreshes();
        const json::Object scene{{"scene_id", json::Value::integer(1)}};
        tools.answer("list_scenes");
        tools.answer("list_elements", scene);
        tools.answer("list_timelines", scene);
        tools.answer("get_selection");
        tools.answer("get_project_info");
        tools.answer("list_resources");
        EXPECT_EQ(refreshes(), before);
        tools.answer("add_element",
                     json::Object{{"scene_id", json::Value::integer(1)}, {"type", "rectangle"}});
        // One edit gives one refresh, and the undo below adds exactly one more.
        EXPECT_EQ(refreshes(), before + 1);
        tools.answer("undo");
        EXPECT_EQ(refreshes(), before + 2);
    });
}

TEST(ProjectTools, SceneResourcesReadTheManifestAsItStands) {
    TempHome home;
    const fs::path project = copy_two(home);
    Tools tools;
    tools.drive([&] {
        tools.answer("open_project", json::Object{{"path", project.string()}});
        // Turns a failed read into text with its code and message, so that both outcomes can be
        // compared as strings.
        auto text_of = [&](const std::string& uri) -> std::string {
            auto read = tools.executor.read_resource(json::Object{{"uri", uri}});
            if (!read)
                return "error " + std::to_string(read.error().code) + ": " + read.error().message;
            return read->at_pointer("/contents/0/text")->as_string();
        };
        auto scene = json::parse(text_of("kesmo://scene/2"));
        ASSERT_TRUE(scene);
        EXPECT_EQ(scene->find("name")->as_string(), "Outro");
        auto timelines = json::parse(text_of("kesmo://timelines/1"));
        ASSERT_TRUE(timelines);
        EXPECT_EQ(timelines->find("timelines")->as_array().size(), 2u);
        // The fixture has no scene 9. The message repeats the address asked for and then gives the
        // reason.
        EXPECT_EQ(text_of("kesmo://scene/9"), "error -32002: Resource not found: kesmo://scene/9. "
                                              "Unknown scene");
        // An edit shows in the next read.
        tools.answer("add_element",
                     json::Object{{"scene_id", json::Value::integer(2)}, {"type", "rectangle"}});
        // Read again, because the value parsed earlier is a copy that the edit does not touch.
        scene = json::parse(text_of("kesmo://scene/2"));
        ASSERT_TRUE(scene);
        EXPECT_EQ(scene->find("children")->as_array().size(), 1u);
        // The resource and the tool must give the same list in the same written form, so a change
        // to one has to be made to the other.
        EXPECT_EQ(text_of("kesmo://elements/2"),
                  json::write_compact(tools.answer(
                      "list_elements", json::Object{{"scene_id", json::Value::integer(2)}})));
    });
}

TEST(ProjectTools, NewProjectWhoseEditorNeverLoads) {
    // Declared before the tools because the application is given a pointer to it and must not
    // outlive it.
    ManualClock clock;
    Tools tools(&clock);
    // Set before drive(), so the policy is in place when the editor page is created.
    tools.policy->acknowledge = false;
    tools.drive([&] {
        EXPECT_EQ(tools.call("new_project", sized(800, 600)).text,
                  "new_project created the project, but its editor did not finish loading within "
                  "30 seconds. Call get_project_info before editing; do not call new_project "
                  "again.");
        // The answer reads like a failure, yet the document exists. This is why its text warns
        // against calling new_project again, which would not resume this one.
        EXPECT_EQ(tools.sessions(), 1u) << "the document stays open";
    });
}

// A project opened from its backup keeps the backup beside it until it is
// saved: open_project then answers with the open document, as for any open
// project, while the backup refuses it before the user has opened it.
TEST(ProjectTools, OpenProjectUsesTheDocumentOpenedFromItsBackup) {
    TempHome home;
    const fs::path project = copy_two(home);
    // Two.kesmobak lies beside Two.kesmo with the same stem, which is how the project is found to
    // have a backup.
    fs::path backup = project;
    backup.replace_extension(".kesmobak");
    write_file(backup, read_file(two_fixture));
    const json::Object arguments{{"path", project.string()}};
    Tools tools;
    tools.drive([&] {
        EXPECT_EQ(tools.call("open_project", arguments).text,
                  "open_project failed: " + project.string() +
                      " has a backup from a session that closed unexpectedly, and opening it "
                      "asks whether to open the backup, the last saved project or both. Ask the "
                      "user to open it in Kesmo Studio, then continue with the project they "
                      "opened.");
        // The user opens it and is asked first.
        ASSERT_TRUE(open_project_request(tools.app, {project.string()}));
        // The same call now gets another text, because the question is already on screen and waits
        // for the user.
        EXPECT_EQ(tools.call("open_project", arguments).text,
                  "Finish the recovery dialog in Kesmo Studio");
        std::optional<std::string> window;
        for (const auto& entry : *lock_shared(tools.app.states.get<Requests>().prompts))
            if (entry.first.starts_with("recovery-"))
                window = entry.first;
        // The label is dereferenced to answer the dialog, so the steps stop here if no recovery
        // prompt was found.
        ASSERT_TRUE(window);
        // Carries the reply from the callback to this thread. The callback refers to this local
        // promise, so the steps wait for the future before they go on.
        std::promise<bool> chosen;
        tools.platform.invoke(
            *window, "choose_recovery", R"({"choice":"backup"})",
            [&](bool resolved, const json::Value&) { chosen.set_value(resolved); });
        ASSERT_TRUE(chosen.get_future().get());
        // The reply to the dialog may come before the document is in the session map, so the count
        // is polled.
        ASSERT_TRUE(testing::eventually([&] { return tools.sessions() == 1; }));
        // Choosing the backup does not use it up. With the file still there, the success below
        // must come from the open document being found before the backup is considered.
        ASSERT_TRUE(fs::exists(backup));

        const json::Value info = tools.answer("open_project", arguments);
        EXPECT_EQ(info.find("name")->as_string(), "Two");
        EXPECT_EQ(info.find("path")->as_string(), project.string());
        // The content came from the backup and has not been saved to the project's file, so it
        // counts as modified although nothing was edited.
        EXPECT_TRUE(info.find("modified")->as_bool());
        EXPECT_EQ(json::write_compact(info), json::write_compact(tools.answer("get_project_info")));
        EXPECT_EQ(tools.sessions(), 1u) << "the open document is used, not a second one";
    });
}

// A write that fails once the place was found fit, say a full disk or a
// folder that takes no new files, speaks of the path given, never of the
// file staged beside it; other failures keep their own text.
TEST(ProjectTools, AFailedWriteNamesThePathGivenNotTheStagedFile) {
    TempHome home;
    const fs::path target = home.root / "Show.kesmo";
    const std::string staged = (home.root / ".tmpAb12Cd").string();
    // Pairs of an error's text and the message expected for it. The first five name a staging file
    // or the journal, also below the resource folder: the path becomes the target's and the cause
    // starts in lower case. The sixth names a real resource file and the last names no file, so
    // both keep their text behind the tool's name.
    const std::pair<std::string, std::string> rows[] = {
        {staged + ": No space left on device",
         "save_project failed: " + target.string() +
             " cannot be written here: no space left on device"},
        {staged + "/Show_res/part.bin: Read-only file system",
         "save_project failed: " + target.string() +
             " cannot be written here: read-only file system"},
        {(home.root / ".Show.kesmo.journal" / "record").string() + ": No space left on device",
         "save_project failed: " + target.string() +
             " cannot be written here: no space left on device"},
        {(home.root / ".Show.kesmo.journal").string() + ": Permission denied",
         "save_project failed: " + target.string() + " cannot be written here: permission denied"},
        {(home.root / "Show_res" / ".tmpXy98Zw").string() + ": Disk quota exceeded",
         "save_project failed: " + target.string() +
             " cannot be written here: disk quota exceeded"},
        {(home.root / "Show_res" / "a.png").string() + ": Input/output error",
         "save_project failed: " + (home.root / "Show_res" / "a.png").string() +
             ": Input/output error"},
        {"The project is locked", "save_project failed: The project is locked"},
    };
    // save_failure is called directly, so these messages are tested without an application and
    // without having to make a disk fail.
    for (const auto& [message, expected] : rows)
        EXPECT_EQ(save_failure("save_project", target, Error(message, ErrorKind::io)).message,
                  expected);
    // A folder removed while the save ran is named as missing.
    const fs::path gone = home.root / "gone" / "Show.kesmo";
    // The error names a file in the home folder, which exists, while the message must name the
    // target's own folder, which was never created. The answer therefore depends on the target and
    // not on the path in the error.
    EXPECT_EQ(
        save_failure("save_project", gone, Error(staged + ": No such file or directory")).message,
        "save_project failed: The folder " + gone.parent_path().string() +
            " does not exist. Create it, or give a path in an existing folder.");
}

} // namespace
} // namespace kesmo::app
