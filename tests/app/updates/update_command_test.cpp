#include <cstdlib>

#include <gtest/gtest.h>

#include <kesmo/app/state/states.hpp>
#include <kesmo/app/updates/update_command.hpp>
#include <kesmo/project/document/manifest.hpp>

#include "../support/app_harness.hpp"
#include "feed_server_test.hpp"
#include "http/scripted_server.hpp"

namespace kesmo::app {
namespace {

using json::Value;
using kesmo::testing::ScriptedServer;
using testing::AppHarness;

constexpr std::string_view feed_path = "/updates/kesmo-studio/v4/updates.json";

UpdateRelease stored_release() {
    return UpdateRelease{"4.2", "<p>notes</p>", false, "https://example.com/page",
                         "https://example.com/kesmo.dmg"};
}

// A feed server the update client of this process reaches.
class UpdateCommandTest : public FeedServerTest {
protected:
    void SetUp() override {
        server->use_in_this_process();
        server->clear_log();
        ::setenv("KESMO_TEST_UPDATE_FEED",
                 "https://updates.test/updates/kesmo-studio/v4/updates.json", 1);
        ::setenv("KESMO_TEST_UPDATE_DELAY_MS", "0", 1);
    }
    void TearDown() override {
        ::unsetenv("KESMO_TEST_UPDATE_FEED");
        ::unsetenv("KESMO_TEST_UPDATE_DELAY_MS");
    }
    static void serve_latest(std::string version) {
        const Value feed = json::Object{
            {"updates",
             json::Object{{"osx", json::Object{{"latest-version", std::move(version)},
                                               {"changelog", "<p>Five</p>"},
                                               {"download-url", "https://example.com/k.dmg"}}}}}};
        serve(json::Object{{"body", json::write_compact(feed)}});
    }
    static void serve(Value respond) {
        server->set_script(
            json::Object{{"rules", json::Array{json::Object{{"path", std::string(feed_path)},
                                                            {"respond", std::move(respond)}}}}});
    }
    static void store(AppHarness& harness, std::optional<UpdateRelease> release) {
        *lock_shared(harness.app.states.get<Product>().release) = std::move(release);
    }
    static std::optional<UpdateRelease> slot(AppHarness& harness) {
        return *lock_shared(harness.app.states.get<Product>().release);
    }
};

TEST_F(UpdateCommandTest, CheckStoresItsOutcomeAndStatusReportsIt) {
    AppHarness harness;
    auto status = product_update(harness.app, "shell", "status");
    ASSERT_TRUE(status);
    EXPECT_EQ(json::write_compact(*status), R"({"available":false})");

    serve_latest("5.0");
    auto found = product_update(harness.app, "editor-1", "check");
    ASSERT_TRUE(found) << found.error().message;
    EXPECT_EQ(
        json::write_compact(*found),
        R"({"available":true,"download":false,"notes":"<p>Five</p>","notesFailed":false,"version":"5.0"})");

    // A failed check keeps the release; one finding nothing empties the slot.
    serve(json::Object{{"status", Value::integer(500)}});
    auto failed = product_update(harness.app, "shell", "check");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "The update service returned an error.");
    EXPECT_EQ(slot(harness)->version, "5.0");
    EXPECT_EQ(product_update(harness.app, "shell", "status")->find("available")->as_bool(), true);

    serve_latest("4.1.0");
    auto nothing = product_update(harness.app, "shell", "check");
    ASSERT_TRUE(nothing);
    EXPECT_EQ(json::write_compact(*nothing), R"({"available":false})");
    EXPECT_FALSE(slot(harness));
}

TEST_F(UpdateCommandTest, DownloadOpensOneLink) {
    AppHarness harness;
    auto none = product_update(harness.app, "shell", "download");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message, "No update is available.");

    store(harness, stored_release());
    auto opened = product_update(harness.app, "shell", "download");
    ASSERT_TRUE(opened);
    EXPECT_EQ(json::write_compact(*opened), R"({"opened":true})");
    UpdateRelease only_download = stored_release();
    only_download.open_url.reset();
    store(harness, only_download);
    ASSERT_TRUE(product_update(harness.app, "shell", "download"));
    EXPECT_EQ(harness.platform.launches(),
              (std::vector<std::string>{"browser https://example.com/page",
                                        "browser https://example.com/kesmo.dmg"}));

    UpdateRelease failed_notes = stored_release();
    failed_notes.notes_failed = true;
    store(harness, failed_notes);
    auto refused = product_update(harness.app, "shell", "download");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Failed to load release notes.");
    EXPECT_EQ(harness.platform.launches().size(), 2u);
}

TEST_F(UpdateCommandTest, InstallStopAndRefusals) {
    AppHarness harness;
    auto install = product_update(harness.app, "shell", "install");
    ASSERT_TRUE(install);
    EXPECT_EQ(json::write_compact(*install),
              R"({"detail":"","failed":"Cannot find the downloaded update."})");
    EXPECT_EQ(json::write_compact(*product_update(harness.app, "shell", "stop")),
              R"({"stopped":true})");
    const struct {
        std::string_view label, action, message;
    } refused[] = {{"shell", "Check", "Unknown update action"},
                   {"shell", "", "Unknown update action"},
                   {"timeline-3", "status", "Invalid product window"},
                   {"welcome", "check", "Invalid product window"}};
    for (const auto& c : refused) {
        auto answer = product_update(harness.app, c.label, c.action);
        ASSERT_FALSE(answer) << c.action;
        EXPECT_EQ(answer.error().message, c.message) << c.label << " " << c.action;
    }
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(UpdateCommandTest, AutomaticCheckOnlyWhenOn) {
    for (const bool on : {false, true}) {
        server->clear_log();
        AppHarness harness;
        WindowSpec shell;
        shell.label = "shell";
        ASSERT_TRUE(harness.platform.build_window(shell));
        lock_shared(harness.app.states.get<Requests>().preferences)->auto_updates = on;
        serve_latest("5.0");
        update_thread(harness.app);
        EXPECT_EQ(server->requests().size(), on ? 1u : 0u);
        EXPECT_EQ(slot(harness).has_value(), on);
        EXPECT_EQ(harness.platform.scripts("shell"),
                  on ? std::vector<std::string>{"window.kesmoProduct?.showUpdate()"}
                     : std::vector<std::string>{});
    }
}

TEST_F(UpdateCommandTest, AutomaticCheckFindingNothingKeepsTheStoredRelease) {
    AppHarness harness;
    store(harness, stored_release());
    serve_latest("4.1.0");
    update_thread(harness.app);
    EXPECT_EQ(server->requests().size(), 1u);
    EXPECT_EQ(slot(harness), stored_release());
}

// Stopping wakes the hour's wait at once (else the join below would wait
// it out), and no check follows.
TEST_F(UpdateCommandTest, AStoppingRuntimeEndsTheStartUpWaitWithoutACheck) {
    ::setenv("KESMO_TEST_UPDATE_DELAY_MS", "3600000", 1);
    AppHarness harness;
    lock_shared(harness.app.states.get<Requests>().preferences)->auto_updates = true;
    serve_latest("5.0");
    harness.runtime.spawn_blocking([&] { update_thread(harness.app); });
    harness.runtime.stop();
    EXPECT_TRUE(server->requests().empty());
    EXPECT_FALSE(slot(harness).has_value());
}

} // namespace
} // namespace kesmo::app

namespace kesmo::app {
namespace {

// A document saved in its folder as it is now.
Session saved_session() {
    Session session;
    session.project_path = "/projects/a.kesmo";
    auto text = project::write_manifest_text(session.project());
    EXPECT_TRUE(text) << text.error().message;
    session.saved_text = text ? *text : "";
    return session;
}

TEST(UpdateInstall, ModifiedProjectsBlockIt) {
    const struct {
        std::string name;
        std::function<void(Session&)> change;
        bool related_child;
        bool modified;
    } cases[] = {
        {"saved in its folder", [](Session&) {}, false, false},
        {"changed", [](Session& s) { s.saved_text = s.saved_text.str() + " "; }, false, true},
        {"opened from its backup",
         [](Session& s) {
             s.recovery = RecoveryRegistration{2, true};
         },
         false, true},
        {"no folder of its own", [](Session& s) { s.project_path.clear(); }, false, true},
        // Nothing to compare with the saved text: it counts as changed.
        {"manifest cannot be written",
         [](Session& s) {
             s.project().text = "[]";
             s.project().pending_video_config = "{}";
             EXPECT_FALSE(project::write_manifest_text(s.project()));
         },
         false, true},
        {"related child from a backup",
         [](Session& s) {
             s.recovery = RecoveryRegistration{2, true};
         },
         true, false},
        {"changed related child", [](Session& s) { s.saved_text = s.saved_text.str() + " "; }, true,
         true},
    };
    for (const auto& c : cases) {
        testing::AppHarness harness;
        Session session = saved_session();
        c.change(session);
        lock_shared(harness.app.states.get<SessionMap>().shared)
            ->emplace("editor-2", std::move(session));
        lock_shared(harness.app.states.get<SessionMap>().shared)
            ->emplace("editor-1", saved_session());
        if (c.related_child)
            lock_shared(harness.app.states.get<Relations>().shared)
                ->emplace("editor-2", RelationEntry{1, 7, "editor-1"});
        EXPECT_EQ(has_modified_projects(harness.app), c.modified) << c.name;
        auto install = product_update(harness.app, "shell", "install");
        if (c.modified) {
            ASSERT_FALSE(install) << c.name;
            EXPECT_EQ(install.error().message,
                      "Save or close your modified projects before installing the update.");
        } else {
            EXPECT_TRUE(install && install->find("failed")) << c.name;
        }
    }
}

} // namespace
} // namespace kesmo::app
