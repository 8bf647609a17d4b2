// The Export to HTML5 dialog through the page command: its refusals, a
// background export from start to its final status, what it stores in the
// project, the paths it opens, and the job's cancel and stop on close.

#include <functional>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include <kesmo/app/jobs/html_export_job.hpp>
#include <kesmo/app/jobs/html_export_settings.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/files/open_project.hpp>

#include "support/app_harness.hpp"
#include "support/document_page.hpp"
#include "support/test_support.hpp"

namespace kesmo::app {
namespace {

namespace fs = std::filesystem;
using testing::eventually;
using testing::read_file;
using testing::TempHome;
using testing::write_file;

using testing::Reply;

class Dialog : public testing::DocumentPage {
public:
    Dialog() : DocumentPage(fs::path(KESMO_BIN_DIR) / "share" / "kesmo-studio") {
        project = home.root / "Show" / "fixture.kesmo";
        fs::copy(fs::path(KESMO_FIXTURES) / "export" / "publish", project.parent_path(),
                 fs::copy_options::recursive);
    }
    void drive(std::function<void()> steps) { DocumentPage::drive(project, std::move(steps)); }

    Reply call(const std::string& operation, json::Object more = {}) {
        more.set("operation", operation);
        return DocumentPage::call("html_export_dialog", std::move(more));
    }
    std::string refused(const std::string& operation, json::Object more = {}) {
        const Reply reply = call(operation, std::move(more));
        EXPECT_FALSE(reply.resolved) << json::write_compact(reply.value);
        return reply.value.is_string() ? reply.value.as_string() : json::write_compact(reply.value);
    }
    json::Value answered(const std::string& operation, json::Object more = {}) {
        const Reply reply = call(operation, std::move(more));
        EXPECT_TRUE(reply.resolved) << json::write_compact(reply.value);
        return reply.value;
    }
    // Waits for the job to leave "running"; its final status.
    json::Value finished() {
        json::Value status;
        EXPECT_TRUE(eventually([&] {
            status = answered("status");
            return status.find("status")->as_string() != "running";
        }));
        return status;
    }
    std::optional<std::string> stored_config() {
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        return sessions->at(label).project().pending_html_export_config;
    }

    TempHome home;
    fs::path project;
};

TEST(HtmlExportDialog, StartRefusalsLeaveEverythingAsItWas) {
    Dialog dialog;
    dialog.drive([&] {
        const fs::path file = dialog.home.root / "file";
        write_file(file, "x");
        fs::create_directories(dialog.home.root / "ad.zip.d");
        const json::Object web{};
        const json::Object ad{{"target", "google_ads"}};
        struct Row {
            json::Object arguments;
            std::string message;
        };
        const std::vector<Row> rows = {
            {{{"path", "/x"}}, "Missing HTML export settings"},
            {{{"options", web}}, "Missing HTML output folder"},
            {{{"options", web}, {"path", "out"}}, "The output folder must be absolute"},
            {{{"options", web}, {"path", file.string()}}, "The HTML output must be a directory"},
            {{{"options", ad}, {"path", "ad.zip"}}, "The output file must be absolute"},
            {{{"options", ad}, {"path", (dialog.home.root / "ad.zip.d").string()}},
             "The output file is a folder"},
            {{{"options", ad}, {"path", (dialog.home.root / "ad.html").string()}},
             "The output file must end in .zip"},
            {{{"options", json::Object{{"jpeg_quality", json::Value::integer(0)}}}, {"path", "/x"}},
             "JPEG quality must be from 1 to 100, not 0"},
        };
        for (const Row& row : rows)
            EXPECT_EQ(dialog.refused("start", row.arguments), row.message);
        EXPECT_EQ(dialog.refused("export"), "Unknown HTML export command");
        EXPECT_EQ(dialog.refused("status", json::Object{{"page", "other"}}),
                  "The editor belongs to another document or page load");
        EXPECT_EQ(json::write_compact(dialog.answered("status")), R"({"status":"idle"})");
        EXPECT_EQ(json::write_compact(dialog.answered("cancel")), R"({"status":"idle"})");
        EXPECT_FALSE(dialog.stored_config());
    });
}

TEST(HtmlExportDialog, WebExportRunsToItsReportAndOpensOnlyWhatItWrote) {
    Dialog dialog;
    dialog.drive([&] {
        const json::Value opened = dialog.answered("open");
        const fs::path folder = dialog.project.parent_path();
        EXPECT_EQ(opened.find("path")->as_string(), (folder / "fixture_HTML5").string());
        EXPECT_EQ(opened.find("zip")->as_string(), (folder / "fixture.zip").string());

        const fs::path out = dialog.home.root / "site" / "new";
        const json::Value started = dialog.answered(
            "start", json::Object{{"options", json::Object{}}, {"path", out.string()}});
        EXPECT_EQ(started.find("status")->as_string(), "running");
        EXPECT_EQ(started.find("folder")->as_string(), out.string());
        const json::Value done = dialog.finished();
        ASSERT_EQ(done.find("status")->as_string(), "succeeded") << json::write_compact(done);
        EXPECT_EQ(done.find("entry")->as_string(), (out / "fixture.html").string());
        EXPECT_EQ(done.find("folder")->as_string(), out.string());
        EXPECT_FALSE(done.find("ad")->as_bool());
        EXPECT_EQ(json::write_compact(*done.find("progress")), "100");
        EXPECT_EQ(*done.find("settings"),
                  html_export::serialize_html_settings(html_export::HtmlSettings{}));
        const json::Value* report = done.find("report");
        for (const char* empty : {"images", "kept", "left_out", "notes"})
            EXPECT_EQ(json::write_compact(*report->find(empty)), "[]") << empty;
        for (const char* absent : {"zip_bytes", "backup", "checks"})
            EXPECT_EQ(report->find(absent), nullptr) << absent;
        EXPECT_TRUE(fs::is_regular_file(out / "fixture.html"));
        // The same status on every later request; default settings store nothing.
        EXPECT_EQ(dialog.answered("status"), done);
        EXPECT_FALSE(dialog.stored_config());
        // The dialog now offers the folder it used.
        EXPECT_EQ(dialog.answered("open").find("path")->as_string(), out.string());

        // Again without overwrite: the first file it would replace.
        EXPECT_EQ(json::write_compact(dialog.answered(
                      "start", json::Object{{"options", json::Object{}}, {"path", out.string()}})),
                  json::write_compact(json::Object{{"file", (out / "fixture.html").string()},
                                                   {"status", "exists"}}));

        EXPECT_EQ(dialog.refused("browse", json::Object{{"path", out.string()}}),
                  "No finished HTML export");
        EXPECT_EQ(dialog.refused("reveal", json::Object{{"path", out.string() + "/"}}),
                  "No finished HTML export");
        EXPECT_TRUE(dialog.answered("reveal", json::Object{{"path", out.string()}}).is_null());
        EXPECT_TRUE(
            dialog.answered("browse", json::Object{{"path", (out / "fixture.html").string()}})
                .is_null());
        EXPECT_EQ(dialog.platform.launches(),
                  (std::vector<std::string>{"file " + out.string(),
                                            "browser file://" + out.string() + "/fixture.html"}));
    });
}

TEST(HtmlExportDialog, ChangedSettingsAreStoredAndAFailureStaysUntilTheNextStart) {
    Dialog dialog;
    dialog.drive([&] {
        const std::string saved = read_file(dialog.project);
        // Into the project's own resource folder: the job fails with the
        // export's message, and the changed settings are kept.
        const fs::path inside = dialog.project.parent_path() / "fixture_res" / "out";
        (void)dialog.answered(
            "start",
            json::Object{{"options", json::Object{{"exclude_unused", false}, {"overwrite", true}}},
                         {"path", inside.string()}});
        const json::Value failed = dialog.finished();
        EXPECT_EQ(failed.find("status")->as_string(), "failed");
        EXPECT_EQ(failed.find("error")->as_string(),
                  "Choose an output folder that is not part of the project");
        EXPECT_EQ(dialog.answered("status"), failed);
        const auto config = dialog.stored_config();
        ASSERT_TRUE(config);
        EXPECT_FALSE(json::parse(*config)->find("exclude_unused")->as_bool());
        EXPECT_EQ(read_file(dialog.project), saved);

        // A running job refuses a second start.
        {
            auto progress = std::make_shared<HtmlJobProgress>();
            *lock_shared(dialog.app.states.get<HtmlJobs>().state) =
                HtmlJob{dialog.project.string(), "/elsewhere", progress};
            EXPECT_EQ(dialog.refused("start",
                                     json::Object{{"options", json::Object{}}, {"path", "/tmp/x"}}),
                      "An HTML export is running");
            EXPECT_EQ(json::write_compact(dialog.answered("cancel")),
                      R"({"folder":"/elsewhere","progress":0,"status":"running"})");
            EXPECT_TRUE(progress->canceled.load());
        }
    });
}

TEST(HtmlExportJob, ACanceledRunEndsCanceled) {
    TempHome home;
    testing::AppHarness harness(true, nullptr, fs::path(KESMO_BIN_DIR) / "share" / "kesmo-studio");
    auto opened = project::open_project_file(
        fs::path(KESMO_FIXTURES) / "export" / "publish" / "fixture.kesmo", nullptr);
    ASSERT_TRUE(opened);
    HtmlExportJob job;
    job.project = std::make_shared<const project::Project>(std::move(*opened));
    job.project_path = fs::path(KESMO_FIXTURES) / "export" / "publish" / "fixture.kesmo";
    job.output = home.root / "out";
    job.folder = job.output.string();
    auto progress = std::make_shared<HtmlJobProgress>();
    progress->canceled = true;
    *lock_shared(harness.app.states.get<HtmlJobs>().state) =
        HtmlJob{job.project_path.string(), job.folder, progress};
    run_html_export_job(harness.app, job, progress);
    EXPECT_EQ(json::write_compact(html_export_status(harness.app)), R"({"status":"canceled"})");
    EXPECT_FALSE(fs::exists(job.output));
    EXPECT_TRUE(lock_shared(harness.app.states.get<HtmlJobs>().exported_paths)->empty());
}

// A manual clock that runs a step each time somebody sleeps on it.
class SteppingClock final : public Clock {
public:
    [[nodiscard]] Duration now() const override { return inner.now(); }
    void sleep_for(Duration duration) override {
        inner.advance(duration);
        if (on_sleep)
            on_sleep();
    }
    ManualClock inner;
    std::function<void()> on_sleep;
};

TEST(HtmlExportJob, ClosingCancelsOnlyTheExportingProjectAndWaitsTenSeconds) {
    using namespace std::chrono_literals;
    SteppingClock clock;
    testing::AppHarness harness(true, &clock);
    App& app = harness.app;
    auto progress = std::make_shared<HtmlJobProgress>();
    *lock_shared(app.states.get<HtmlJobs>().state) = HtmlJob{"/p/Show.kesmo", "/out", progress};
    {
        Session other;
        other.project_path = "/p/Other.kesmo";
        Session exporting;
        exporting.project_path = "/p/Show.kesmo";
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        sessions->emplace("editor-1", std::move(other));
        sessions->emplace("editor-2", std::move(exporting));
    }
    // Another document closed: the export's project is still open.
    Clock::Duration before = clock.now();
    stop_html_export_on_close(app, true);
    EXPECT_FALSE(progress->canceled.load());
    EXPECT_EQ(clock.now(), before);

    lock_shared(app.states.get<SessionMap>().shared)->at("editor-2").closing = true;
    stop_html_export_on_close(app, true);
    EXPECT_TRUE(progress->canceled.load());
    // The job never ends here: the wait gives up after ten seconds.
    EXPECT_GE(clock.now() - before, 10s);
    EXPECT_LT(clock.now() - before, 10s + 40ms);

    // Closing everything cancels an export whose project is still open, and
    // stops waiting once the job has ended.
    auto second = std::make_shared<HtmlJobProgress>();
    *lock_shared(app.states.get<HtmlJobs>().state) = HtmlJob{"/p/Other.kesmo", "/out", second};
    clock.on_sleep = [&] {
        if (second->canceled.load())
            *lock_shared(app.states.get<HtmlJobs>().state) =
                json::Value(json::Object{{"status", "canceled"}});
    };
    before = clock.now();
    stop_html_export_on_close(app, false);
    EXPECT_TRUE(second->canceled.load());
    EXPECT_EQ(clock.now() - before, 20ms);
}

} // namespace
} // namespace kesmo::app
