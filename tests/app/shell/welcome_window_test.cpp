#include <mutex>

#include <gtest/gtest.h>

#include <kesmo/app/documents/window_events.hpp>
#include <kesmo/app/shell/sample_images.hpp>

#include "../support/app_harness.hpp"
#include "../support/test_support.hpp"

namespace kesmo::app {
namespace {

namespace fs = std::filesystem;
using testing::AppHarness;
using testing::TempHome;
using List = std::vector<std::string>;

std::string drop_state(std::string_view kind) {
    return "window.kesmoWelcomeDropState?.('" + std::string(kind) + "')";
}

// What the drop handler asked to open, and which failures it reported.
struct Opens {
    std::mutex mutex;
    List requested;
    List reported;
};

// Window events go through the event loop: sent, handled, then the loop
// ends.
void send(AppHarness& harness, std::vector<WindowEvent> events) {
    harness.run([&] {
        for (WindowEvent& event : events)
            harness.platform.send_window_event("shell", std::move(event));
        harness.platform.post([&] { harness.platform.exit(0); });
    });
}

TEST(WelcomeDrops, TheFirstPathDecides) {
    TempHome home;
    AppHarness harness;
    auto opens = std::make_shared<Opens>();
    harness.app.documents.open = [opens](App&, const std::string& path) -> Result<void> {
        std::lock_guard lock(opens->mutex);
        opens->requested.push_back(path);
        if (path.find("broken") != std::string::npos)
            return fail("The project file is damaged.");
        return {};
    };
    harness.app.documents.report_failed_open = [opens](App&, const std::string& path,
                                                       const Error& error) {
        std::lock_guard lock(opens->mutex);
        opens->reported.push_back(path + ": " + error.message);
    };
    ASSERT_TRUE(open_shell_window(harness.app, {}));

    struct Row {
        const char* name;
        List paths;
        const char* overlay;
        List opened;
    };
    const Row rows[] = {
        {"capitals", {"/p/A.KESMO"}, "project", {"/p/A.KESMO"}},
        {"package", {"/p/b.kesmopack"}, "project", {"/p/b.kesmopack"}},
        {"folder", {"/p/folder"}, "unsupported", {}},
        {"image", {"/p/picture.png"}, "unsupported", {}},
        {"backup", {"/p/A.kesmobak"}, "unsupported", {}},
        {"image then project", {"/p/picture.png", "/p/A.kesmo"}, "unsupported", {}},
        {"two projects", {"/p/one.kesmo", "/p/two.kesmo"}, "project", {"/p/one.kesmo"}},
        {"nothing", {}, "unsupported", {}},
    };
    List opened;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::size_t before = harness.platform.scripts("shell").size();
        send(harness, {WindowEvent{WindowEventKind::drag_entered, false, row.paths},
                       WindowEvent{WindowEventKind::drag_over},
                       WindowEvent{WindowEventKind::files_dropped, false, row.paths}});
        const List scripts = harness.platform.scripts("shell");
        EXPECT_EQ(List(scripts.begin() + static_cast<std::ptrdiff_t>(before), scripts.end()),
                  (List{drop_state(row.overlay), drop_state("")}));
        opened.insert(opened.end(), row.opened.begin(), row.opened.end());
    }

    // Leaving hides the overlay; other events do nothing.
    const std::size_t before = harness.platform.scripts("shell").size();
    send(harness, {WindowEvent{WindowEventKind::drag_entered, false, {"/p/A.kesmo"}},
                   WindowEvent{WindowEventKind::drag_left}, WindowEvent{WindowEventKind::resized}});
    const List scripts = harness.platform.scripts("shell");
    EXPECT_EQ(List(scripts.begin() + static_cast<std::ptrdiff_t>(before), scripts.end()),
              (List{drop_state("project"), drop_state("")}));

    // A failed open is reported, not swallowed.
    send(harness, {WindowEvent{WindowEventKind::files_dropped, false, {"/p/broken.kesmo"}}});
    ASSERT_TRUE(testing::eventually([&] {
        std::lock_guard lock(opens->mutex);
        return !opens->reported.empty();
    }));
    opened.push_back("/p/broken.kesmo");
    // Every open has run once the pool has stopped.
    harness.runtime.stop();
    std::lock_guard lock(opens->mutex);
    EXPECT_EQ(opens->reported, List{"/p/broken.kesmo: The project file is damaged."});
    std::sort(opens->requested.begin(), opens->requested.end());
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opens->requested, opened);
}

TEST(SampleImages, OnlyNamedWebpFilesOfTheSamplesFolder) {
    TempHome home;
    const fs::path resources = home.root / "share";
    const fs::path samples = resources / "resources" / "samples";
    testing::write_file(samples / "park.webp", "RIFF-park");
    testing::write_file(samples / "park_2x.webp", "RIFF-park-2x");
    testing::write_file(samples / "a b.webp", "spaced");
    testing::write_file(resources / "resources" / "x.webp", "outside");
    testing::write_file(samples / "park.png", "png");
    AppHarness harness(true, nullptr, resources);

    const SchemeAnswer park = serve_sample_image(harness.app, "/samples/park.webp");
    EXPECT_EQ(park.status, 200);
    EXPECT_EQ(park.content_type, "image/webp");
    EXPECT_EQ(park.body, "RIFF-park");
    EXPECT_EQ(serve_sample_image(harness.app, "/samples/park_2x.webp").body, "RIFF-park-2x");
    for (const char* path :
         {"/samples/.webp", "/samples/park.png", "/samples/../x.webp", "/samples/a%20b.webp",
          "/samples/a b.webp", "/other/park.webp", "/samples/missing.webp", "/samples/park.webp/",
          "samples/park.webp", ""}) {
        const SchemeAnswer answer = serve_sample_image(harness.app, path);
        EXPECT_EQ(answer.status, 404) << path;
        EXPECT_TRUE(answer.content_type.empty() && answer.body.empty()) << path;
    }
}

} // namespace
} // namespace kesmo::app
