/*
 * Checks how a project's thumbnail is drawn and cached, with a headless platform in place of real
 * windows. Saving or queueing a project starts a worker, which starts a stage, opens an invisible
 * window on the thumbnail page, waits for the drawn size in its title, takes a snapshot and writes
 * the cropped PNG. The fixture stands in for the stage, the page and the snapshot, and records
 * what each was asked for. Tests interfere through on_page, which runs just before the size is
 * reported, and use drive() to run the loop until no worker is left.
 */
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/app/documents/saving.hpp>
#include <kesmo/app/documents/thumbnail_cache.hpp>
#include <kesmo/app/documents/thumbnail_renderer.hpp>
#include <kesmo/app/stage/stage_server.hpp>
#include <kesmo/app/state/settings_store.hpp>
#include <kesmo/export/images/png_images.hpp>
#include <kesmo/project/files/open_project.hpp>
#include <kesmo/project/files/project_lock.hpp>
#include <kesmo/project/storage/digest.hpp>

#include "../support/app_harness.hpp"
#include "../support/test_support.hpp"

namespace kesmo::app {
namespace {

namespace fs = std::filesystem;
using testing::AppHarness;
using testing::read_file;
using testing::TempHome;
using testing::write_file;

const fs::path fixture = fs::path(KESMO_FIXTURES) / "app" / "documents" / "Two.kesmo";

TEST(ThumbnailTitle, OnlyAReportOfThisSceneWithinTheViewCounts) {
    // The trailing space is part of the prefix; it keeps scene 71 from passing as scene 7.
    const std::string prefix = "welcome-thumbnail 7 ";
    struct Row {
        const char* title;
        std::optional<ThumbnailSize> size;
    };
    // Sizes run from 1 x 1 to the view's 480 x 270, both included, with a single leading plus
    // allowed. 4294967496 is 2^32 + 200, so a parser that wrapped at 32 bits would take it for a
    // valid 200.
    const Row rows[] = {
        {"welcome-thumbnail 7 +200 100", ThumbnailSize{200, 100}},
        {"welcome-thumbnail 7 480 270", ThumbnailSize{480, 270}},
        {"welcome-thumbnail 7 1 1", ThumbnailSize{1, 1}},
        {"welcome-thumbnail 7 0 100", std::nullopt},
        {"welcome-thumbnail 7 481 100", std::nullopt},
        {"welcome-thumbnail 7 200 271", std::nullopt},
        {"welcome-thumbnail 7 -200 100", std::nullopt},
        {"welcome-thumbnail 7 200", std::nullopt},
        {"welcome-thumbnail 7 200 ", std::nullopt},
        {"welcome-thumbnail 7 200  100", std::nullopt},
        {"welcome-thumbnail 7 ++200 100", std::nullopt},
        {"welcome-thumbnail 7 4294967496 100", std::nullopt},
        {"welcome-thumbnail 7 2e2 100", std::nullopt},
        {"welcome-thumbnail 71 200 100", std::nullopt},
        {"welcome-thumbnail 8 200 100", std::nullopt},
        {"Welcome-thumbnail 7 200 100", std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(read_thumbnail_title(row.title, prefix), row.size) << row.title;
}

// The thumbnail page as the stage page server would serve it: it reports
// the drawn size in its title once loaded.
class ThumbnailPage final : public PageStandIn {
public:
    ThumbnailPage(std::function<void(const WindowSpec&)> loaded, WindowSpec spec)
        : m_loaded(std::move(loaded)), m_spec(std::move(spec)) {}
    // Reports back to the fixture with the window's own spec, which carries the label needed to
    // set its title.
    void loaded() override { m_loaded(m_spec); }

private:
    std::function<void(const WindowSpec&)> m_loaded;
    WindowSpec m_spec;
};

// The least a worker needs from a stage: an address. The worker keeps its origin and folder and
// puts the thumbnail page in place of index.html.
class PageStage final : public Stage {
public:
    [[nodiscard]] Result<void> rebuild(const project::Project&) override { return {}; }
    [[nodiscard]] std::uint64_t revision() const override { return 1; }
    [[nodiscard]] std::optional<std::string> url() const override {
        return "http://127.0.0.1:9/0123abcd/index.html";
    }
    void set_project_path(std::filesystem::path) override {}
};

// Colours depend on both coordinates, so a crop from the wrong corner or with a wrong row length
// gives other pixels. Values wrap at 256: x = 300 is stored as 44. Alpha alternates between 128
// and 129, which shows any loss of partial transparency.
html_export::RgbaImage pattern() {
    html_export::RgbaImage image{thumbnail_view_width, thumbnail_view_height, {}};
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x)
            image.pixels.insert(
                image.pixels.end(),
                {std::uint8_t(x), std::uint8_t(y), std::uint8_t(x ^ y), std::uint8_t(128 + y % 2)});
    return image;
}

class Thumbnails : public ::testing::Test {
protected:
    // Sets up everything a picture depends on: the installed page, the project file and its entry
    // in the recent list. Taking away the page or the entry is how later tests get no picture.
    Thumbnails() {
        fs::create_directories(home.root / "Work" / "sub");
        write_file(stage_page_folder(home.root) / "thumbnail.html", "<!doctype html>");
        project = home.root / "Work" / "Two.kesmo";
        fs::copy_file(fixture, project);
        cache = *thumbnail_cache_path(*thumbnail_cache_folder(), project.native());
        list_project(true);
        // The profile holds zero bytes, the first one included, so it survives only if it is
        // handled by length and not as a C string.
        for (int i = 0; i < 3000; ++i)
            profile.push_back(char(i * 7));
        app().states.add<StagePages>("StagePages").start =
            [this](App&, const project::Project&,
                   const fs::path& path) -> Result<std::unique_ptr<Stage>> {
            std::lock_guard lock(mutex);
            // Keeps the path as it was passed, which tells the attempts apart when several
            // spellings name the same file.
            staged.push_back(path);
            return std::make_unique<PageStage>();
        };
        harness.platform.set_stand_in("thumbnail.html", [this](HeadlessPlatform&,
                                                               const WindowSpec& spec) {
            return std::make_unique<ThumbnailPage>([this](const WindowSpec& shown) { page(shown); },
                                                   spec);
        });
        harness.platform.set_snapshot_answer(
            [this](const std::string& label, std::uint32_t width,
                   std::uint32_t height) -> Result<SnapshotBitmap> {
                ++snapshots;
                // Noted during the snapshot because the window is gone by the time the test can
                // look.
                invisible_when_drawn = harness.platform.window(label)->invisible;
                if (snapshot_failure)
                    return fail(*snapshot_failure);
                SnapshotBitmap bitmap{width, height, pattern().pixels, profile};
                // Claims one row fewer than the pixels fill, so size and data disagree and the
                // snapshot has to be rejected.
                if (short_snapshot)
                    bitmap.height = height - 1;
                return bitmap;
            });
    }

    App& app() { return harness.app; }

    // Rewrites the whole settings file, so the list holds this project or nothing.
    void list_project(bool listed) {
        const std::vector<std::string> recent =
            listed ? std::vector<std::string>{project.string()} : std::vector<std::string>{};
        write_file(home.ini(),
                   "[Kesmo]\r\nRecentProjects=" + settings::escape_ini_value(recent) + "\r\n");
    }

    // An editor window with the project open.
    void open_editor(const std::string& label = "editor-1") {
        // Puts a session into the map directly, with no editor window behind it. An existing label
        // gets its session replaced, which gives tests a fresh one after they have altered it.
        auto opened = project::open_project_file(project, nullptr);
        ASSERT_TRUE(opened) << opened.error().message;
        // The page reports this scene's id in its title; a report for another scene would not
        // count.
        scene = opened->scenes.front().id;
        Session session(app().clock(), std::move(*opened), std::make_unique<HeadlessStage>());
        // The canonical path is stored, so requests that spell the path differently have to be
        // resolved before they match.
        session.project_path = fs::canonical(project);
        // Saved in place, as an opened project is: locked, with its bytes
        // (a second editor of the project, or a package, goes without).
        if (auto state = project::lock_loose_project(project)) {
            session.saved_text = state->saved;
            session.recovery = RecoveryRegistration{
                2, false, std::make_shared<Shared<project::ProjectFileState>>(std::move(*state))};
        }
        lock_shared(app().states.get<SessionMap>().shared)
            ->insert_or_assign(label, std::move(session));
    }

    // Counts the entries of the job list; an entry remains as long as its worker does.
    std::size_t workers() { return lock_shared(app().states.get<ThumbnailJobs>().shared)->size(); }

    // What the page does once loaded; by default it reports 200 x 100.
    void page(const WindowSpec& spec) {
        shown.push_back(spec);
        // Runs before the title is set, so whatever a test does here happens while the attempt is
        // still waiting for its size.
        if (on_page)
            on_page(spec);
        harness.platform.set_page_title(spec.label,
                                        "welcome-thumbnail " + std::to_string(scene) + " +200 100");
    }

    // Runs the loop: `start` on it, then until no worker is left.
    void drive(std::function<void()> start) {
        // `start` runs before the watch is set up; otherwise the empty job list would end the loop
        // before anything was queued. If a worker never finishes, the check after the loop fails.
        harness.run([&] {
            start();
            testing::when(
                harness, [&] { return workers() == 0; }, [&] { harness.platform.exit(0); }, 20000);
        });
        EXPECT_EQ(workers(), 0u);
    }

    TempHome home;
    // Declared after `home`, whose folder it uses, so it is destroyed first.
    AppHarness harness{false, nullptr, home.root};
    fs::path project;
    fs::path cache;
    std::int64_t scene = 0;
    std::string profile;
    std::mutex mutex;
    std::vector<fs::path> staged;
    std::vector<WindowSpec> shown;
    bool invisible_when_drawn = false;
    std::atomic<int> snapshots{0};
    std::optional<std::string> snapshot_failure;
    bool short_snapshot = false;
    std::function<void(const WindowSpec&)> on_page;
};

TEST_F(Thumbnails, ASaveDrawsTheFirstSceneCroppedWithTheSnapshotsProfile) {
    open_editor();
    drive([&] { ASSERT_TRUE(save_document(app(), "editor-1")); });

    ASSERT_EQ(shown.size(), 1u);
    const WindowSpec& window = shown[0];
    EXPECT_TRUE(window.label.starts_with("renderer-thumbnail-")) << window.label;
    EXPECT_EQ(window.label.size(), std::string("renderer-thumbnail-").size() + 36);
    EXPECT_EQ(window.url,
              "http://127.0.0.1:9/0123abcd/thumbnail.html?welcome#" + std::to_string(scene));
    EXPECT_EQ(window.inner_width, 480u);
    EXPECT_EQ(window.inner_height, 270u);
    EXPECT_TRUE(invisible_when_drawn);
    EXPECT_FALSE(harness.platform.has_window(window.label));
    // A save hands on the session's path, which is the canonical one.
    EXPECT_EQ(staged, std::vector<fs::path>{fs::canonical(project)});

    // 8-bit RGBA at the reported size, the pixels of the snapshot's corner,
    // the profile as given; PIL agrees.
    ASSERT_TRUE(fs::exists(cache));
    // Only the owner may enter the folder, since the pictures show the user's projects.
    EXPECT_EQ(testing::mode_of(cache.parent_path()), 0700u);
    const std::string png = read_file(cache);
    const auto decoded = html_export::decode_rgba_png(
        std::span(reinterpret_cast<const std::uint8_t*>(png.data()), png.size()));
    ASSERT_TRUE(decoded);
    const auto corner = html_export::crop_rgba(pattern(), 200, 100);
    EXPECT_EQ(decoded->width, 200u);
    EXPECT_EQ(decoded->height, 100u);
    EXPECT_EQ(decoded->pixels, corner.pixels);
    // An independent decoder reads the file, and the profile's digest is compared because it is
    // binary.
    const auto pil = testing::run(
        {"/usr/bin/python3", "-c",
         "import sys, hashlib; from PIL import Image; i = Image.open(sys.argv[1]); "
         "print(i.mode, i.size, hashlib.sha256(i.info['icc_profile']).hexdigest(), end='')",
         cache.string()},
        home.root);
    EXPECT_EQ(pil.out, "RGBA (200, 100) " + project::sha256_hex(profile)) << pil.err;
    const auto check = testing::run({"/usr/bin/pngcheck", "-v", cache.string()}, home.root);
    EXPECT_EQ(check.status, 0) << check.out;

    // Failed renders keep the picture and let the worker go.
    for (const bool short_one : {false, true}) {
        // The first round makes the snapshot itself fail; the second returns one whose height does
        // not fit its pixels.
        snapshot_failure = short_one ? std::nullopt : std::optional<std::string>("Empty snapshot");
        short_snapshot = short_one;
        drive([&] { queue_project_thumbnail(app(), project); });
        EXPECT_TRUE(read_file(cache) == png) << short_one;
    }
    // One successful snapshot and two failed ones: a failed render is not tried again.
    EXPECT_EQ(snapshots.load(), 3);
}

TEST_F(Thumbnails, NewerRequestsSupersedeTheRunningAttempt) {
    open_editor();
    // A second save while the first renders: the first ends unwritten at
    // its next look, the second draws.
    on_page = [&](const WindowSpec&) {
        // Only the first page queues another request; without this condition each attempt would
        // start the next without end.
        if (shown.size() == 1)
            queue_project_thumbnail(app(), project);
    };
    drive([&] { queue_project_thumbnail(app(), project); });
    EXPECT_EQ(shown.size(), 2u);
    // Two windows but a single snapshot: the first attempt gave up after its page had loaded and
    // before drawing.
    EXPECT_EQ(snapshots.load(), 1);
    EXPECT_TRUE(fs::exists(cache));

    // Three requests during one attempt, each spelling the same file: the
    // waiting one is replaced, and only the third is drawn after it.
    fs::remove(cache);
    shown.clear();
    staged.clear();
    const fs::path second = home.root / "Work" / "." / "Two.kesmo";
    // Leads through `sub`, which the constructor makes so that the path resolves.
    const fs::path third = home.root / "Work" / "sub" / ".." / "Two.kesmo";
    on_page = [&](const WindowSpec&) {
        if (shown.size() == 1) {
            queue_project_thumbnail(app(), second);
            queue_project_thumbnail(app(), third);
        }
    };
    drive([&] { queue_project_thumbnail(app(), project); });
    // Paths compare by their parts, so `third` differs from `project` though both name one file.
    // The list proves that `second` never reached a stage.
    EXPECT_EQ(staged, (std::vector<fs::path>{project, third}));
    EXPECT_TRUE(fs::exists(cache));
}

TEST_F(Thumbnails, AClosedEditorOrAProjectLeavingTheListsGetsNoPicture) {
    open_editor();
    // A recognisable old picture: an attempt that wrongly finishes would replace it.
    write_file(cache, "old picture");
    struct Row {
        const char* name;
        std::function<void()> meanwhile;
    };
    const Row rows[] = {
        {"editor closing",
         [&] {
             lock_shared(app().states.get<SessionMap>().shared)->at("editor-1").closing = true;
         }},
        {"editor gone", [&] { lock_shared(app().states.get<SessionMap>().shared)->clear(); }},
        {"removed from the lists", [&] { list_project(false); }},
    };
    for (const Row& row : rows) {
        // Undoes what the previous row did, so each row fails for its own reason.
        open_editor();
        list_project(true);
        on_page = [&](const WindowSpec&) { row.meanwhile(); };
        drive([&] { queue_project_thumbnail(app(), project); });
        EXPECT_TRUE(read_file(cache) == "old picture") << row.name;
        const auto temporaries =
            std::distance(fs::directory_iterator(cache.parent_path()), fs::directory_iterator());
        // The old picture is the only entry, so an abandoned attempt leaves no half-written file
        // behind.
        EXPECT_EQ(temporaries, 1) << row.name;
    }
    // All three attempts got as far as the page, so the refusal came from a later look and not
    // from the check at queueing.
    EXPECT_EQ(shown.size(), 3u);
}

TEST_F(Thumbnails, NothingIsQueuedForPackagesProjectsOpenNowhereOrAStoppedRuntime) {
    const fs::path package = home.root / "Work" / "Two.kesmopack";
    fs::copy_file(fixture, package);
    // Open nowhere.
    queue_project_thumbnail(app(), project);
    EXPECT_EQ(workers(), 0u);
    // A package, though its window is open.
    open_editor();
    // The session is pointed at the package, so its being open nowhere cannot be the reason for
    // the refusal.
    lock_shared(app().states.get<SessionMap>().shared)->at("editor-1").project_path =
        fs::canonical(package);
    queue_project_thumbnail(app(), package);
    EXPECT_EQ(workers(), 0u);
    // No worker thread can start: the entry goes with it, so a later
    // request is not taken for a waiting one.
    open_editor();
    // Stopped before the request, while the project is open again under its own path and would
    // otherwise be drawn.
    harness.runtime.stop();
    queue_project_thumbnail(app(), project);
    EXPECT_EQ(workers(), 0u);
    EXPECT_TRUE(staged.empty());
}

TEST_F(Thumbnails, WithoutTheInstalledPageNoServerStarts) {
    open_editor();
    // The page is looked for before a stage is started, so neither a stage nor a window may
    // appear.
    fs::remove(stage_page_folder(home.root) / "thumbnail.html");
    drive([&] { queue_project_thumbnail(app(), project); });
    EXPECT_TRUE(staged.empty());
    EXPECT_TRUE(harness.platform.built_labels().empty());
    EXPECT_FALSE(fs::exists(cache));
}

TEST_F(Thumbnails, StoppingTheRuntimeWaitsForABusyWorker) {
    open_editor();
    // The page never reports; the runtime's stop ends the wait at once.
    harness.platform.set_stand_in("thumbnail.html", nullptr);
    // Does not use drive(), because the worker would never finish by itself here.
    harness.run([&] {
        queue_project_thumbnail(app(), project);
        // Waits for the window, so the stop hits a worker that is already waiting for the page's
        // title.
        testing::when(
            harness, [&] { return !harness.platform.built_labels().empty(); },
            [&] {
                harness.runtime.stop();
                harness.platform.exit(0);
            });
    });
    EXPECT_EQ(workers(), 0u);
    ASSERT_EQ(harness.platform.built_labels().size(), 1u);
    // The worker closes its window on the way out, even when its wait is cut short.
    EXPECT_FALSE(harness.platform.has_window(harness.platform.built_labels()[0]));
    EXPECT_FALSE(fs::exists(cache));
}

} // namespace
} // namespace kesmo::app
