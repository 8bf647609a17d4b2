#include <set>

#include <gtest/gtest.h>

#include <kesmo/app/documents/resource_import.hpp>
#include <kesmo/app/shell/recent_projects.hpp>
#include <kesmo/app/state/document_relations.hpp>
#include <kesmo/app/state/page_routes.hpp>
#include <kesmo/app/state/preferences.hpp>
#include <kesmo/app/state/session_lookups.hpp>
#include <kesmo/app/state/settings_store.hpp>
#include <kesmo/app/state/window_labels.hpp>
#include <kesmo/app/state/window_refreshes.hpp>

#include "../support/app_harness.hpp"
#include "../support/test_support.hpp"

namespace kesmo::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HeadlessHolder;
using testing::TempHome;

TEST(Labels, PaneLabelsAndSessionKeys) {
    const std::pair<const char*, std::optional<PaneLabel>> panes[] = {
        {"workspace-properties-abc-1", PaneLabel{"properties", "abc-1"}},
        {"workspace-scenes-", PaneLabel{"scenes", ""}},
        {"workspace-unknown-abc", std::nullopt},
        {"workspace-", std::nullopt},
        {"workspaceX", std::nullopt},
        {"workspace-scenes", std::nullopt},
    };
    for (const auto& [label, pane] : panes)
        EXPECT_EQ(parse_pane_label(label), pane) << label;
    EXPECT_TRUE(is_pane_of_editor("workspace-scenes-7", "editor-7"));
    EXPECT_FALSE(is_pane_of_editor("workspace-scenes-7", "editor-8"));
    EXPECT_FALSE(is_pane_of_editor("workspace-scenes-7", "timeline-7"));

    const std::pair<const char*, const char*> keys[] = {
        {"timeline-12", "editor-12"},
        {"workspace-properties-12", "editor-12"},
        {"workspace-other-12", "workspace-other-12"},
        {"shell", "shell"},
        {"editor-12", "editor-12"},
        {"timeline-", "editor-"}};
    for (const auto& [label, key] : keys)
        EXPECT_EQ(session_label(label), key) << label;

    EXPECT_EQ(require_shell_label("editor-1").error().message,
              "Recent projects are available on the Welcome page.");
    EXPECT_TRUE(require_shell_label("shell"));
    EXPECT_EQ(require_product_window("toolbar-File-1").error().message, "Invalid product window");
    EXPECT_TRUE(require_product_window("editor-1"));
    EXPECT_TRUE(id_pairs_differ(std::nullopt, {}));
    EXPECT_FALSE(id_pairs_differ(std::vector<IdPair>{{1, 0}}, {{1, 0}}));
    EXPECT_TRUE(id_pairs_differ(std::vector<IdPair>{{1, 0}}, {{1, 1}}));
}

TEST(Labels, RefreshReachesTheDocumentsOtherWindows) {
    HeadlessHolder holder;
    for (const char* label : {"shell", "editor-7", "timeline-7", "workspace-scenes-7",
                              "workspace-scenes-8", "editor-8", "toolbar-File-7"}) {
        WindowSpec spec;
        spec.label = label;
        ASSERT_TRUE(holder.platform.build_window(spec));
    }
    auto refreshed = [&] {
        std::set<std::string> labels;
        for (const std::string& label : holder.platform.built_labels()) {
            auto scripts = holder.platform.scripts(label);
            if (std::erase(scripts, "window.refreshEditor?.()") > 0)
                labels.insert(label);
        }
        return labels;
    };
    refresh_document_windows(holder.app, "timeline-7");
    EXPECT_EQ(refreshed(), (std::set<std::string>{"editor-7", "workspace-scenes-7"}));
    refresh_all_editor_windows(holder.app, "editor-7");
    EXPECT_EQ(refreshed(), (std::set<std::string>{"editor-7", "workspace-scenes-7", "timeline-7",
                                                  "workspace-scenes-8", "editor-8"}));
}

TEST(Labels, WaitingForTheStageOnTheTestClock) {
    ManualClock clock;
    HeadlessPlatform platform(&clock);
    Runtime runtime(1, 1);
    App app(platform, runtime);
    register_state_objects(app, true);
    EXPECT_FALSE(wait_for_canvas_ready(app, "editor-1", 12));
    EXPECT_GT(clock.now(), 12s);
    EXPECT_LE(clock.now(), 12s + 20ms);
    Session ready;
    ready.stage_ready = true;
    lock_shared(app.states.get<SessionMap>().shared)->emplace("editor-1", std::move(ready));
    const auto before = clock.now();
    EXPECT_TRUE(wait_for_canvas_ready(app, "editor-1", 12));
    EXPECT_EQ(clock.now(), before);
}

TEST(Labels, OwnersAndRelations) {
    HeadlessHolder holder;
    EXPECT_EQ(owner_document_label(holder.app, "editor-3"), "editor-3");
    lock_shared(holder.app.states.get<Relations>().shared)
        ->emplace("editor-4", RelationEntry{2, 9, "editor-3"});
    EXPECT_EQ(owner_document_label(holder.app, "editor-4"), "editor-3");
    EXPECT_EQ(relation_of_label(holder.app, "editor-4").value, 9u);
    EXPECT_EQ(relation_of_label(holder.app, "editor-5").kind, 0u);
}

TEST(SharedLock, ATaskThatFailedInsideLeavesTheMapUsable) {
    HeadlessHolder holder;
    auto& sessions = holder.app.states.get<SessionMap>().shared;
    try {
        auto guard = lock_shared(sessions);
        guard->emplace("editor-1", Session{});
        throw std::runtime_error("failed inside");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(sessions.poisoned());
    EXPECT_TRUE(session_exists(holder.app, "editor-1"));

    Poisonable<int> plain;
    try {
        auto guard = plain.lock_unchecked();
        throw std::runtime_error("failed inside");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(plain.with([](int&) {}));
}

TEST(RecentProjects, ChecksAndThePickerFolder) {
    TempHome home;
    std::vector<std::string> recent;
    for (int i = 0; i < 11; ++i)
        recent.push_back("/p/" + std::to_string(i) + ".kesmo");
    const settings::SettingsEntry entries[] = {
        {"RecentProjects", recent}, {"PinnedProjects", std::vector<std::string>{"/pinned.kesmo"}}};
    ASSERT_TRUE(settings::update_settings_ini(home.ini(), "Kesmo", entries, steady_clock()));
    EXPECT_EQ(require_recent_project("/p/0.kesmo"), "/p/0.kesmo");
    EXPECT_EQ(require_recent_project("/pinned.kesmo"), "/pinned.kesmo");
    for (const char* gone : {"/p/10.kesmo", "/elsewhere.kesmo"})
        EXPECT_EQ(require_recent_project(gone).error().message,
                  "This project is no longer in the recent list.")
            << gone;

    HeadlessHolder holder;
    const fs::path remembered = home.root / "projects";
    fs::create_directories(remembered);
    lock_shared(holder.app.states.get<Requests>().preferences)->open_project_directory =
        remembered.string();
    EXPECT_EQ(open_picker_folder(holder.app), remembered);
    fs::remove(remembered);
    const auto fallback = open_picker_folder(holder.app);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(*fallback, home.root / "Documents" / "Kesmo Studio");
    EXPECT_TRUE(fs::is_directory(*fallback));

    EXPECT_EQ(path_component_texts("/a/b.kesmo"), (std::vector<std::string>{"/", "a", "b.kesmo"}));
    EXPECT_EQ(path_component_texts("../x"), (std::vector<std::string>{"..", "x"}));
}

} // namespace
} // namespace kesmo::app
