/*
 * Drives the commands behind the recent project list and the welcome preferences, from JSON
 * arguments to JSON answer. Most tests write a settings file below a temporary home, send calls
 * through the dispatcher and compare the whole answer, with a refusal folded into a string so that
 * both outcomes compare alike. The settings file is the shared state: tests rewrite it while the
 * harness is running and expect the next call to follow the new content. The last test skips the
 * dispatcher and calls the command bodies directly.
 */
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <utime.h>

#include <kesmo/app/documents/thumbnail_cache.hpp>
#include <kesmo/app/pages/welcome_commands.hpp>
#include <kesmo/app/state/settings_store.hpp>
#include <kesmo/project/storage/base64.hpp>

#include "../support/app_harness.hpp"
#include "../support/test_support.hpp"

namespace kesmo::app {
namespace {

namespace fs = std::filesystem;
using testing::AppHarness;
using testing::TempHome;
using List = std::vector<std::string>;

// Both lists go through the settings code's own escaping, so the file has the form that code reads
// back.
std::string stored(const List& recent, const List& pinned) {
    return "[Kesmo]\r\nRecentProjects=" + settings::escape_ini_value(recent) +
           "\r\nPinnedProjects=" + settings::escape_ini_value(pinned) + "\r\n";
}

// Order comes from paths alone; pinned only sets the flag. With paths /a, /b and pinned /b, the
// flags are false, then true.
json::Value entries(const List& paths, const List& pinned) {
    json::Array out;
    for (const std::string& path : paths)
        out.emplace_back(json::Object{
            {"path", path},
            {"pinned", std::find(pinned.begin(), pinned.end(), path) != pinned.end()}});
    return out;
}

// The upper bound is excluded: numbered(0, 10) ends at /p/r9.kesmo.
List numbered(int from, int to) {
    List paths;
    for (int i = from; i < to; ++i)
        paths.push_back("/p/r" + std::to_string(i) + ".kesmo");
    return paths;
}

// Calls from the shell window through the dispatcher; a rejection is its
// message.
json::Value call(AppHarness& harness, const std::string& command, const std::string& arguments,
                 const std::string& label = "shell") {
    const auto answer = harness.call(label, command, arguments);
    // The rejected value is written as JSON, so a message keeps its quotation marks. That is why
    // the expected texts contain \" after "rejected: ".
    if (!answer.resolved)
        return json::Value("rejected: " + json::write_compact(answer.value));
    return answer.value;
}

TEST(WelcomeCommands, ListsFromTheSettingsFile) {
    TempHome home;
    AppHarness harness;
    EXPECT_EQ(call(harness, "recent_projects", "{}"), json::Value(json::Array{}));
    EXPECT_EQ(call(harness, "welcome_preferences", "{}"),
              json::Value(json::Object{{"recentView", nullptr}, {"whatsNewSeen", nullptr}}));
    // Neither of the two reads above may create the settings file.
    EXPECT_FALSE(fs::exists(home.ini()));

    // Three pinned, the first recent entry among them, ten recent.
    const List recent = numbered(0, 10);
    // recent[0] is in both lists, to show that the welcome list names it once, at its pinned
    // place.
    const List pinned{"/p/x.kesmo", recent[0], "/p/y.kesmo"};
    testing::write_file(home.ini(), stored(recent, pinned));
    // Pinned entries in stored order, then the recent ones without the first: 3 + 9 = 12 rows. The
    // limit of ten therefore does not cut the combined list.
    List welcome = pinned;
    welcome.insert(welcome.end(), recent.begin() + 1, recent.end());
    EXPECT_EQ(call(harness, "recent_projects", "{}"), entries(welcome, pinned));
    EXPECT_EQ(call(harness, "recent_projects", R"({"forMenu":null})"), entries(welcome, pinned));
    // The menu follows the recent list only: the two paths that are just pinned are absent, while
    // recent[0] keeps its place and its pinned flag.
    EXPECT_EQ(call(harness, "recent_projects", R"({"forMenu":true})"), entries(recent, pinned));
    // A document window gets the list too.
    EXPECT_EQ(call(harness, "recent_projects", R"({"forMenu":true})", "editor-1"),
              entries(recent, pinned));

    // Twelve recent entries: the menu and the welcome list stop at ten.
    testing::write_file(home.ini(), stored(numbered(0, 12), {}));
    // recent still holds r0 to r9, so the entries dropped must be the last two, r10 and r11.
    EXPECT_EQ(call(harness, "recent_projects", R"({"forMenu":true})"), entries(recent, {}));
    EXPECT_EQ(call(harness, "recent_projects", "{}"), entries(recent, {}));
}

TEST(WelcomeCommands, PinUnpinAndRemoveThroughTheDispatcher) {
    TempHome home;
    AppHarness harness;
    testing::write_file(home.ini(), stored({"/a", "/b"}, {}));
    EXPECT_TRUE(call(harness, "update_recent", R"({"paths":["/b"],"action":"pin"})").is_null());
    // The action may also be an object with the action's name as key, but its value must then be
    // null; the last call of this test sends 1 and is refused.
    EXPECT_TRUE(
        call(harness, "update_recent", R"({"paths":["/a"],"action":{"pin":null}})").is_null());
    // /a was pinned after /b and yet comes first.
    EXPECT_EQ(call(harness, "recent_projects", "{}"), entries({"/a", "/b"}, {"/a", "/b"}));
    EXPECT_TRUE(
        call(harness, "update_recent", R"({"paths":["/a","/b"],"action":"remove"})").is_null());
    // Both paths were pinned as well as recent, so an empty answer proves that removal clears both
    // lists.
    EXPECT_EQ(call(harness, "recent_projects", "{}"), json::Value(json::Array{}));
    EXPECT_EQ(call(harness, "update_recent", R"({"paths":["/a"],"action":{"pin":1}})"),
              json::Value("rejected: \"invalid args `action` for command `update_recent`: "
                          "invalid type: integer `1`, expected unit variant\""));
}

TEST(WelcomeCommands, ProjectInfoAndCachedPictures) {
    TempHome home;
    AppHarness harness;
    const fs::path project = home.root / "Show" / "Show.kesmo";
    testing::write_file(project, "{}");
    const fs::path gone = home.root / "Gone" / "Gone.kesmo";
    testing::write_file(home.ini(), stored({project.string(), gone.string()}, {}));
    // A fixed file time in seconds makes the answer predictable; the command reports milliseconds,
    // hence 1700000000000 below.
    const utimbuf times{1700000000, 1700000000};
    ASSERT_EQ(::utime(project.c_str(), &times), 0);

    // Without a known time the key is left out altogether rather than sent as null.
    const auto info = [&](const fs::path& path, std::optional<std::uint64_t> known = {}) {
        json::Object arguments{{"path", path.string()}};
        if (known)
            arguments.set("thumbnailTime", json::Value::integer(std::int64_t(*known)));
        return call(harness, "recent_project_info", json::write_compact(arguments));
    };
    const auto expect = [](bool exists, json::Value modified, json::Value thumbnail,
                           json::Value time) {
        return json::Value(json::Object{{"exists", exists},
                                        {"modified", std::move(modified)},
                                        {"thumbnail", std::move(thumbnail)},
                                        {"thumbnailTime", std::move(time)}});
    };
    const json::Value modified = json::Value::integer(1700000000000);
    EXPECT_EQ(info(project), expect(true, modified, nullptr, nullptr));
    // This file was never written, but its path is in the recent list, so the answer is exists =
    // false and not a rejection.
    EXPECT_EQ(info(gone), expect(false, nullptr, nullptr, nullptr));

    const fs::path cache = *thumbnail_cache_path(*thumbnail_cache_folder(), project.string());
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "picture";
    testing::write_file(cache, png);
    // 100 seconds later than the project file, so mixing up the two times would fail the
    // comparison.
    const utimbuf cached{1700000100, 1700000100};
    ASSERT_EQ(::utime(cache.c_str(), &cached), 0);
    const json::Value time = json::Value::integer(1700000100000);
    EXPECT_EQ(info(project), expect(true, modified, project::base64_encode(png), time));

    // The page holds this picture already: the time, no bytes, the file not
    // even opened.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watch starts only now, so the opens caused by the earlier write and read are not
    // counted.
    ASSERT_GE(::inotify_add_watch(watch, cache.c_str(), IN_OPEN), 0);
    EXPECT_EQ(info(project, 1700000100000), expect(true, modified, nullptr, time));
    char events[4096];
    // The descriptor is non-blocking: with no event queued, read returns -1 at once instead of
    // hanging the test.
    EXPECT_EQ(::read(watch, events, sizeof events), -1) << "the cache file was opened";
    EXPECT_EQ(info(project, 1), expect(true, modified, project::base64_encode(png), time));
    // A different known time makes the command read the file. The event seen here also proves that
    // the watch works, which gives the -1 above its meaning.
    EXPECT_GT(::read(watch, events, sizeof events), 0);
    ::close(watch);

    // Too large by one byte, or no PNG signature: no picture.
    for (const std::string& bytes :
         {png + std::string(1048577 - png.size(), 'x'), std::string("GIF89a-not-a-png")}) {
        // png has 8 + 7 = 15 bytes, so the first case adds 1048562 fillers to reach 1048577.
        testing::write_file(cache, bytes);
        // The time must be null along with the picture, although the cache file exists.
        EXPECT_EQ(info(project), expect(true, modified, nullptr, nullptr)) << bytes.size();
    }
    // Exactly 1 MiB is still sent.
    testing::write_file(cache, png + std::string(1048576 - png.size(), 'x'));
    // Only the type is checked, as rewriting the file has changed its time.
    EXPECT_TRUE(info(project).find("thumbnail")->is_string());

    // Removed a moment before: no longer answered.
    ASSERT_TRUE(call(harness, "update_recent",
                     json::write_compact(json::Object{{"paths", json::Array{project.string()}},
                                                      {"action", "remove"}}))
                    .is_null());
    // The project file is still on disk; being off the list is enough for the refusal.
    EXPECT_EQ(info(project),
              json::Value("rejected: \"This project is no longer in the recent list.\""));
}

TEST(WelcomeCommands, ShowFolderLaunchesOnlyForAnExistingFile) {
    TempHome home;
    AppHarness harness;
    const fs::path project = home.root / "Show" / "Show.kesmo";
    const fs::path deleted = home.root / "Deleted" / "Deleted.kesmo";
    testing::write_file(project, "{}");
    testing::write_file(home.ini(), stored({project.string(), deleted.string()}, {}));
    const auto show = [&](const fs::path& path) {
        return call(harness, "show_recent_folder",
                    json::write_compact(json::Object{{"path", path.string()}}));
    };
    // Listed but missing on disk gives false; a path that is not listed, as at the end of this
    // test, is rejected instead.
    EXPECT_EQ(show(deleted), json::Value(false));
    EXPECT_TRUE(harness.platform.launches().empty());
    EXPECT_EQ(show(project), json::Value(true));
    // The folder is launched, not the project file, and the single entry shows that the other call
    // added nothing.
    EXPECT_EQ(harness.platform.launches(), List{"file " + project.parent_path().string()});
    EXPECT_EQ(show("/elsewhere/x.kesmo"),
              json::Value("rejected: \"This project is no longer in the recent list.\""));
}

TEST(WelcomeCommands, Preferences) {
    TempHome home;
    AppHarness harness;
    EXPECT_EQ(
        call(harness, "welcome_preferences", R"({"change":{"key":"RecentView","value":"tiles"}})"),
        json::Value("rejected: \"invalid args `change` for command `welcome_preferences`: "
                    "unknown variant `tiles`, expected `grid` or `list`\""));
    // The refused change must leave no trace, not even an empty settings file.
    EXPECT_FALSE(fs::exists(home.ini()));
    // The members of change may come in either order, and the answer holds both preferences as
    // they stand after the change.
    EXPECT_EQ(
        call(harness, "welcome_preferences", R"({"change":{"value":"4.0","key":"WhatsNewSeen"}})"),
        json::Value(json::Object{{"recentView", nullptr}, {"whatsNewSeen", "4.0"}}));
    EXPECT_EQ(
        call(harness, "welcome_preferences", R"({"change":{"key":"RecentView","value":"list"}})"),
        json::Value(json::Object{{"recentView", "list"}, {"whatsNewSeen", "4.0"}}));
    // The comparison is exact: keys stand in the order they were first set, with CRLF line ends.
    EXPECT_EQ(testing::read_file(home.ini()),
              "[Welcome]\r\nWhatsNewSeen=4.0\r\nRecentView=list\r\n");
    // A two-element value ("a, b") is no view.
    testing::write_file(home.ini(), "[Welcome]\r\nRecentView=grid, list\r\nWhatsNewSeen=x\r\n");
    EXPECT_EQ(call(harness, "welcome_preferences", "{}"),
              json::Value(json::Object{{"recentView", nullptr}, {"whatsNewSeen", "x"}}));
    // An unknown key, a number instead of text and a missing value. Only the common start of the
    // message is compared, since the rest differs by case.
    for (const char* change :
         {R"({"change":{"key":"Other","value":"x"}})",
          R"({"change":{"key":"WhatsNewSeen","value":4}})", R"({"change":{"key":"RecentView"}})"}) {
        const json::Value refused = call(harness, "welcome_preferences", change);
        ASSERT_TRUE(refused.is_string()) << change;
        EXPECT_TRUE(refused.as_string().starts_with(
            "rejected: \"invalid args `change` for command `welcome_preferences`: "))
            << refused.as_string();
    }
}

// The table refuses these windows first; the bodies refuse them as well.
TEST(WelcomeCommands, BodiesCheckTheWindowThemselves) {
    TempHome home;
    AppHarness harness;
    using Body = Result<json::Value> (*)(CommandCall&);
    const std::pair<const char*, Body> bodies[] = {
        {"update_recent", update_recent_body},
        {"show_recent_folder", show_recent_folder_body},
        {"recent_project_info", recent_project_info_body},
        {"welcome_preferences", welcome_preferences_body},
    };
    for (const auto& [name, body] : bodies) {
        // No arguments are filled in, yet the expected error is about the window, so that check
        // must come before any complaint about arguments.
        CommandCall direct{harness.app, name, "editor-3", {}};
        const auto answer = body(direct);
        ASSERT_FALSE(answer) << name;
        EXPECT_EQ(answer.error().message, "Recent projects are available on the Welcome page.");
    }
    // Kept out of the table because this command does serve editor-1 in the first test; an import
    // window is refused.
    CommandCall other{harness.app, "recent_projects", "import-1", {}};
    EXPECT_EQ(recent_projects_body(other).error().message,
              "Recent projects are available on the Welcome page.");
}

} // namespace
} // namespace kesmo::app
