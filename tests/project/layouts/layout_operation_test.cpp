// The layout operation router: which operations read the breakpoints first.

#include <gtest/gtest.h>

#include "../layout_operation_run.hpp"

namespace kesmo::project {
namespace {

using testing::expect_changes_below;
using testing::expect_refusal;
using testing::parse;
using testing::run_layout_operation;

// The breakpoints are pasted in as raw JSON, so a test can pass a damaged record.
std::string manifest(std::string_view breakpoints) {
    return R"({"document":{"docVersion":4,"width":800,"layoutBreakpoints":)" +
           std::string(breakpoints) + R"(,"scenes":[{"id":1,"name":"S","children":[]}]}})";
}

// Opening must succeed even with the damaged list, so that a refusal can only come from the
// operation itself.
testing::LayoutRun run_on(std::string_view breakpoints, const char* operation,
                          const char* arguments) {
    auto parsed = parse_manifest(manifest(breakpoints));
    EXPECT_TRUE(parsed) << parsed.error().message;
    Project project = parsed ? std::move(*parsed) : Project{};
    return run_layout_operation(project, operation, parse(arguments));
}

// Only the second position is wrong: it is the string "768" where an integer belongs.
constexpr const char* damaged = R"({"responsiveMode":true,"h":[[1,0],[2,"768"]]})";

TEST(ApplyLayoutOperation, ReadsTheBreakpointsBeforeTellingNamesApart) {
    // The router does not know arrange_elements, as the last case shows, yet on a damaged list the
    // breakpoint error comes first. Swapping the two checks would change this message.
    expect_refusal(run_on(damaged, "arrange_elements", "{}"), "Invalid breakpoint list");
    expect_refusal(run_on(damaged, "update_project", R"({"changes":{"title":"T"}})"),
                   "Invalid breakpoint list");
    expect_refusal(run_on(R"({"h":[[1,0]]})", "arrange_elements", "{}"),
                   "Unknown layout operation");
}

TEST(ApplyLayoutOperation, RunsTheOperationsThatNeedNoBreakpointsOnADamagedList) {
    expect_changes_below(
        run_on(damaged, "update_document_output", R"({"changes":{"html_output":"<p>"}})"),
        {"/htmlOutput"});
    expect_changes_below(
        run_on(damaged, "update_scene_properties", R"({"scene_ids":[1],"changes":{"easing":3}})"),
        {"/scenes/0/tsEasing"});
    // The scene has no layouts and no timelines, so nothing is reset; what counts is that the
    // damaged list does not cause a refusal.
    expect_changes_below(run_on(damaged, "remove_layout_overrides", R"({"scene_id":1})"), {});
}

} // namespace
} // namespace kesmo::project
