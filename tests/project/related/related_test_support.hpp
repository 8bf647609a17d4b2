#pragma once

// Shared by the related-document tests: the parent project "Show" (a loose
// project with two symbols, a custom preloader, an image and a script),
// copied into a folder of its own for each test, and the outside tools that
// compare trees and JSON values.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/files/open_project.hpp>
#include <kesmo/project/related/related_documents.hpp>
#include <kesmo/project/related/working_copy.hpp>

#include "../storage/files_test_support.hpp"
#include "../storage/save_test_support.hpp"

namespace kesmo::project::testing {

inline const fs::path related_fixtures = fs::path(KESMO_FIXTURES) / "project" / "related";
// The "Show" project: Show.kesmo and its resource folder.
inline const fs::path show_fixture = related_fixtures / "show";

// Every path below a folder, and the SHA-256 of every file, as
// `find | sort` and sha256sum print them.
inline std::string tree_digest(const fs::path& folder) {
    CommandResult listed = run_command("cd " + shell_quoted(folder) +
                                       " && find . | LC_ALL=C sort && find . -type f -print0 | "
                                       "LC_ALL=C sort -z | xargs -0 -r sha256sum");
    EXPECT_EQ(listed.status, 0) << listed.output;
    return listed.output;
}

// Whether two JSON texts hold the same value, as `jq -S` writes them.
inline bool same_json(const fs::path& scratch, const std::string& a, const std::string& b) {
    write_file(scratch / "a.json", a);
    write_file(scratch / "b.json", b);
    CommandResult first = run_command("jq -S . " + shell_quoted(scratch / "a.json"));
    CommandResult second = run_command("jq -S . " + shell_quoted(scratch / "b.json"));
    EXPECT_EQ(first.status, 0) << first.output;
    EXPECT_EQ(second.status, 0) << second.output;
    return first.status == 0 && first.output == second.output;
}

// The "Show" project, opened from its own copy of the fixture.
struct ShowProject {
    TempFolder folder;
    fs::path path;
    Project project;

    ShowProject() {
        fs::copy(show_fixture, folder / "parent", fs::copy_options::recursive);
        path = folder / "parent" / "Show.kesmo";
        auto opened = open_project_file(path, nullptr);
        EXPECT_TRUE(opened) << opened.error().message;
        if (opened)
            project = std::move(*opened);
    }

    [[nodiscard]] fs::path resource_folder() const { return folder / "parent" / "Show_res"; }

    // A working copy of a related document in a fresh folder below the test's.
    [[nodiscard]] WorkingCopy open(RelatedKind kind, std::int64_t id = 0,
                                   const std::string& name = "work") {
        fs::create_directory(folder / name);
        auto copy = open_related_working_copy(project, path, folder / name, kind, id);
        EXPECT_TRUE(copy) << copy.error().message;
        return copy ? std::move(*copy) : WorkingCopy{};
    }
};

} // namespace kesmo::project::testing
