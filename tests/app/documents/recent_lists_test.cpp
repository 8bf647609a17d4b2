#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <kesmo/app/documents/recent_lists.hpp>
#include <kesmo/app/documents/thumbnail_cache.hpp>
#include <kesmo/app/shell/launches.hpp>
#include <kesmo/app/shell/recent_projects.hpp>
#include <kesmo/app/state/settings_store.hpp>

#include "../support/app_harness.hpp"
#include "../support/test_support.hpp"

namespace kesmo::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::AppHarness;
using testing::as_qt_reads;
using testing::TempHome;
using List = std::vector<std::string>;

std::string stored(const List& recent, const List& pinned) {
    return "[Kesmo]\r\nRecentProjects=" + settings::escape_ini_value(recent) +
           "\r\nPinnedProjects=" + settings::escape_ini_value(pinned) + "\r\n";
}

RecentLists lists_in(const fs::path& ini) {
    return *read_recent_projects_setting(ini);
}

List numbered(std::string_view stem, int count) {
    List paths;
    for (int i = 0; i < count; ++i)
        paths.push_back("/p/" + std::string(stem) + std::to_string(i) + ".kesmo");
    return paths;
}

TEST(RecentLists, ActionsKeepTheInvariants) {
    const List twelve = numbered("r", 12);
    struct Row {
        const char* name;
        std::optional<std::string> before; // none: no settings file
        List paths;
        RecentAction action;
        List recent;
        List pinned;
        bool written;
    };
    const Row rows[] = {
        {"pin outside the visible set",
         stored(twelve, {}),
         {twelve[10]},
         RecentAction::pin,
         twelve,
         {},
         false},
        {"pinned again moves to the front",
         stored({}, {"/a", "/b", "/c"}),
         {"/c"},
         RecentAction::pin,
         {},
         {"/c", "/a", "/b"},
         true},
        {"unpinned third recent stays",
         stored({"/a", "/b", "/c"}, {"/c"}),
         {"/c"},
         RecentAction::unpin,
         {"/a", "/b", "/c"},
         {},
         true},
        {"remove of a pinned recent path",
         stored({"/a", "/b"}, {"/b", "/x"}),
         {"/b"},
         RecentAction::remove,
         {"/a"},
         {"/x"},
         true},
        {"empty path list",
         stored({"/a"}, {"/a"}),
         {},
         RecentAction::remove,
         {"/a"},
         {"/a"},
         false},
        {"empty path text", stored({"/a"}, {}), {""}, RecentAction::pin, {"/a"}, {}, false},
        {"duplicated entry",
         "[Kesmo]\r\nRecentProjects=/a, /b, /a\r\n",
         {"/b"},
         RecentAction::remove,
         {"/a"},
         {},
         true},
        {"no settings file", std::nullopt, {"/a"}, RecentAction::pin, {}, {}, false},
        {"eleventh of twelve",
         stored(twelve, {}),
         {twelve[10]},
         RecentAction::remove,
         twelve,
         {},
         false},
        {"pin then later paths see the change",
         stored({"/a", "/b"}, {}),
         {"/b", "/a", "/b"},
         RecentAction::pin,
         {"/a", "/b"},
         {"/b", "/a"},
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempHome home;
        const fs::path ini = home.ini();
        if (row.before)
            testing::write_file(ini, *row.before);
        ManualClock clock;
        ASSERT_TRUE(apply_recent_action(ini, row.paths, row.action, clock));
        EXPECT_TRUE(fs::is_directory(ini.parent_path()));
        if (!row.before) {
            EXPECT_FALSE(fs::exists(ini));
            continue;
        }
        const std::string after = testing::read_file(ini);
        EXPECT_EQ(after != *row.before, row.written);
        const RecentLists lists = lists_in(ini);
        EXPECT_EQ(lists.recent, row.recent);
        EXPECT_EQ(lists.pinned, row.pinned);
        if (!row.written)
            continue;
        const json::Value read = testing::qt(
            {"ini-read", ini.string(), "Kesmo/RecentProjects", "Kesmo/PinnedProjects"}, home.root);
        ASSERT_TRUE(read.is_object()) << json::write_compact(read);
        EXPECT_EQ(*read.find("Kesmo/PinnedProjects"), as_qt_reads(row.pinned));
        EXPECT_EQ(*read.find("Kesmo/RecentProjects"), as_qt_reads(row.recent));
    }

    // The stored forms: both keys for a remove, "@Invalid()" for an empty
    // list, a repeated entry stored once.
    TempHome home;
    testing::write_file(home.ini(),
                        "[Kesmo]\r\nRecentProjects=/a, /b, /a\r\nPinnedProjects=/b\r\n");
    ManualClock clock;
    const List b{"/b"};
    ASSERT_TRUE(apply_recent_action(home.ini(), b, RecentAction::remove, clock));
    EXPECT_EQ(testing::read_file(home.ini()),
              "[Kesmo]\r\nRecentProjects=/a\r\nPinnedProjects=@Invalid()\r\n");
}

TEST(RecentLists, AnOpenKeepsDotDotAndLinksAndLeavesThePinnedList) {
    TempHome home;
    AppHarness harness(false);
    testing::write_file(home.ini(), stored(numbered("r", 10), {"/keep"}));
    fs::create_directories(home.root / "real");
    fs::create_directory_symlink(home.root / "real", home.root / "link");
    const fs::path opened = home.root / "link" / "." / ".." / "link//x.kesmo";
    update_recent_projects(harness.app, opened);
    const RecentLists lists = lists_in(home.ini());
    ASSERT_EQ(lists.recent.size(), 10u);
    EXPECT_EQ(lists.recent.front(), (home.root / "link/../link/x.kesmo").string());
    EXPECT_EQ(lists.recent.back(), "/p/r8.kesmo");
    EXPECT_EQ(lists.pinned, List{"/keep"});
    EXPECT_EQ(recent_project_text("/a/./b//c.kesmo"), "/a/b/c.kesmo");
}

// Writers racing on the blocking pool: none may undo another's change.
TEST(RecentLists, ConcurrentWritersLoseNothing) {
    TempHome home;
    AppHarness harness(false);
    const List unpinned = numbered("u", 25);
    const List repinned = numbered("k", 25);
    const List opened = numbered("o", 50);
    List pinned = unpinned;
    pinned.insert(pinned.end(), repinned.begin(), repinned.end());
    testing::write_file(home.ini(), stored({}, pinned));

    Runtime runtime(2, 16);
    std::atomic<int> done{0};
    std::atomic<int> failed{0};
    for (int i = 0; i < 50; ++i) {
        runtime.spawn_blocking([&, i] {
            const bool pin = i % 2 == 0;
            const List path{pin ? repinned[i / 2] : unpinned[i / 2]};
            if (!apply_recent_action(home.ini(), path,
                                     pin ? RecentAction::pin : RecentAction::unpin, steady_clock()))
                ++failed;
            ++done;
        });
        runtime.spawn_blocking([&, i] {
            update_recent_projects(harness.app, opened[i]);
            ++done;
        });
    }
    ASSERT_TRUE(testing::eventually([&] { return done == 100; }, 60s));
    runtime.stop();
    EXPECT_EQ(failed, 0);

    const RecentLists lists = lists_in(home.ini());
    // Unpinned paths are gone, the pinned ones all kept in some order.
    List kept = lists.pinned;
    std::sort(kept.begin(), kept.end());
    List expected = repinned;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kept, expected);
    // One by one, the last ten opens would be listed: ten distinct opens.
    ASSERT_EQ(lists.recent.size(), 10u);
    for (const std::string& path : lists.recent)
        EXPECT_NE(std::find(opened.begin(), opened.end(), path), opened.end()) << path;
}

// A holder that was killed leaves its lock file; the next writer takes it
// over at once, while another program's empty lock file still holds 30 s.
TEST(RecentLists, AKilledHoldersLockIsTakenOverAtOnce) {
    TempHome home;
    const fs::path ini = home.ini();
    testing::write_file(ini, stored({"/a"}, {}));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        auto lock = settings::lock_settings_file(ini, steady_clock());
        const char byte = lock ? 'y' : 'n';
        (void)::write(ready[1], &byte, 1);
        for (;;)
            ::pause();
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    ::kill(holder, SIGKILL);
    int status = 0;
    ::waitpid(holder, &status, 0);
    fs::path lock_path = ini;
    lock_path += ".lock";
    ASSERT_TRUE(fs::exists(lock_path));

    ManualClock clock;
    const List a{"/a"};
    ASSERT_TRUE(apply_recent_action(ini, a, RecentAction::pin, clock));
    EXPECT_LT(clock.now(), ManualClock::Duration(1s));
    EXPECT_EQ(lists_in(ini).pinned, a);
    EXPECT_FALSE(fs::exists(lock_path));

    testing::write_file(lock_path, "");
    const auto refused = apply_recent_action(ini, a, RecentAction::unpin, clock);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Kesmo Studio settings are in use.");
    EXPECT_GE(clock.now(), ManualClock::Duration(30s));
    EXPECT_EQ(lists_in(ini).pinned, a);
    ::close(ready[0]);
    ::close(ready[1]);
}

} // namespace
} // namespace kesmo::app

namespace kesmo::app {
namespace {

TEST(ThumbnailCache, NamesAndPruning) {
    TempHome home;
    const fs::path folder = *thumbnail_cache_folder();
    EXPECT_EQ(folder.filename(), "welcome-thumbnails");
    EXPECT_FALSE(thumbnail_cache_path(folder, ""));
    // The name is the SHA-1 of the path with ".." folded, as Python gives it.
    const auto python =
        testing::run({"/usr/bin/python3", "-c",
                      "import hashlib; print(hashlib.sha1(b'/a/c.kesmo').hexdigest(), end='')"},
                     home.root);
    EXPECT_EQ(*thumbnail_cache_path(folder, "/a/c.kesmo"), folder / (python.out + ".png"));
    for (const char* spelling : {"/a/b/../c.kesmo", "/a//./c.kesmo", "/../a/c.kesmo"})
        EXPECT_EQ(thumbnail_cache_path(folder, spelling),
                  thumbnail_cache_path(folder, "/a/c.kesmo"))
            << spelling;
    EXPECT_NE(thumbnail_cache_path(folder, "/a/C.kesmo"),
              thumbnail_cache_path(folder, "/a/c.kesmo"));

    // /x/p.kesmo leaves the lists while /x/y/../p.kesmo stays pinned: the
    // shared picture stays; /x/q.kesmo's goes.
    const fs::path shared = *thumbnail_cache_path(folder, "/x/p.kesmo");
    const fs::path alone = *thumbnail_cache_path(folder, "/x/q.kesmo");
    testing::write_file(shared, "png");
    testing::write_file(alone, "png");
    testing::write_file(home.ini(), stored({}, {"/x/y/../p.kesmo"}));
    ManualClock clock;
    prune_welcome_thumbnails(home.ini(), folder, {"/x/p.kesmo", "/x/q.kesmo"}, clock);
    EXPECT_TRUE(fs::exists(shared));
    EXPECT_FALSE(fs::exists(alone));

    // A remove through the list transaction prunes on the blocking pool.
    testing::write_file(home.ini(), stored({"/x/y/../p.kesmo"}, {}));
    {
        AppHarness harness(false);
        ASSERT_TRUE(record_recent_project(harness.app, {"/x/y/../p.kesmo"}, RecentAction::remove));
        harness.runtime.stop();
    }
    EXPECT_FALSE(fs::exists(shared));

    EXPECT_TRUE(is_project_file("/p/A.KESMO"));
    EXPECT_TRUE(is_project_file("/p/b.KesmoPack"));
    EXPECT_FALSE(is_project_file("/p/A.kesmobak"));
    EXPECT_FALSE(is_project_file("/p/kesmo"));
}

} // namespace
} // namespace kesmo::app
