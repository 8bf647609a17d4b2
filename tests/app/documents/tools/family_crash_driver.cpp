// A run the family crash tests kill: it opens the fixture family named by
// KESMO_CRASH_PROJECT, edits the project, two nested symbols and the
// preloader in their windows, backs the family up once and then, as
// KESMO_CRASH_SCENARIO says, stops there ("backup"), saves in place from
// the inner symbol's window ("save") or saves as the project over the one
// at KESMO_CRASH_TARGET ("save-as"). Having done all that it prints
// "finished" and kills itself, so that every run ends as a crash does.

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>
#include <unistd.h>

#include <kesmo/app/documents/auto_backup.hpp>
#include <kesmo/app/documents/saving.hpp>

#include "../../support/document_family.hpp"

namespace kesmo::app {
namespace {

namespace fs = std::filesystem;
using namespace testing;

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

TEST(FamilyCrashDriver, EditsBacksUpAndSaves) {
    const std::string scenario = variable("KESMO_CRASH_SCENARIO");
    ASSERT_TRUE(scenario == "backup" || scenario == "save" || scenario == "save-as") << scenario;
    const fs::path path = variable("KESMO_CRASH_PROJECT");
    // Every pass is due: the symbols' stages take real time to load.
    ::setenv("KESMO_TEST_BACKUP_INTERVAL_MS", "0", 1);
    DocumentsApp docs;
    docs.drive([&] {
        const std::string project = docs.open(path);
        const std::string outer = open_symbol(docs, project, outer_id);
        const std::string inner = open_symbol(docs, outer, inner_id);
        const std::string preloader = open_preloader(docs, project);
        ASSERT_FALSE(outer.empty() || inner.empty() || preloader.empty());
        rename_first_scene(docs, project, "Project edited");
        rename_first_scene(docs, outer, "Outer edited");
        rename_first_scene(docs, inner, "Inner edited");
        rename_first_scene(docs, preloader, "Preloader edited");
        auto_backup_pass(docs.app);
        if (scenario == "save") {
            const Reply saved =
                docs.call(inner, "export_project", docs.route(inner, R"(,"format":"save")"));
            ASSERT_TRUE(saved.resolved) << json::write_compact(saved.value);
        } else if (scenario == "save-as") {
            const auto saved = save_related_document(docs.app, inner, SaveKind::project,
                                                     variable("KESMO_CRASH_TARGET"), true);
            ASSERT_TRUE(saved) << saved.error().message;
        }
        if (!::testing::Test::HasFailure()) {
            std::fputs("finished\n", stdout);
            std::fflush(stdout);
            ::kill(::getpid(), SIGKILL);
        }
    });
}

} // namespace
} // namespace kesmo::app
