/*
 * Runs the progress reports of an insert against a recording window and checks which script calls
 * they produce. A context from Page::progress goes to report_insert_progress directly, or to
 * report_copied_bytes with a running count. The return value tells the caller whether to go on,
 * apart from whether anything was reported.
 */
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/model/resources/insert_progress.hpp>

namespace kesmo::project {
namespace {

struct Page {
    std::vector<std::string> scripts;
    InsertProgress progress(std::uint64_t threshold) {
        InsertProgress context;
        context.threshold = threshold;
        // The callback keeps a pointer to this Page, so the Page must outlive its contexts and
        // must not be moved.
        context.window = [this](const std::string& script) { scripts.push_back(script); };
        return context;
    }
};

TEST(InsertProgress, ReportsFromTheThresholdOnAtEachNewPercent) {
    Page below;
    InsertProgress small = below.progress(insert_report_threshold);
    EXPECT_TRUE(report_insert_progress(small, 0, 20'971'520));
    EXPECT_TRUE(report_insert_progress(small, 20'971'520, 20'971'520));
    EXPECT_TRUE(below.scripts.empty());

    Page page;
    InsertProgress batch = page.progress(insert_report_threshold);
    // One byte more than the total above, which gave no report even when complete.
    const std::uint64_t total = 20'971'521;
    EXPECT_TRUE(report_insert_progress(batch, 0, total));
    EXPECT_EQ(page.scripts, std::vector<std::string>{"window.kesmoInsertProgress?.(0,20971521)"});
    // One percent is 209715.21 bytes, so the first step to reach it is 52 * 4096 = 212992. The
    // loop ends at 20971520, still 99 percent; the call after it adds the hundredth.
    for (std::uint64_t done = 0; done <= total; done += 4096)
        EXPECT_TRUE(report_insert_progress(batch, done, total));
    EXPECT_TRUE(report_insert_progress(batch, total, total));
    EXPECT_EQ(page.scripts.size(), 101u) << "0 to 100 percent";
    EXPECT_EQ(page.scripts.back(), "window.kesmoInsertProgress?.(20971521,20971521)");
    EXPECT_EQ(page.scripts[1], "window.kesmoInsertProgress?.(212992,20971521)")
        << "the first of 1 %";
}

// Stopping and reporting are independent: a total of 10 is too small to report and 2^40 is
// reported, yet both calls return false.
TEST(InsertProgress, TheStopFlagAnswersEveryCall) {
    Page page;
    InsertProgress context = page.progress(paste_report_threshold);
    context.stop->store(true);
    EXPECT_FALSE(report_insert_progress(context, 0, 10)) << "no report, still false";
    EXPECT_TRUE(page.scripts.empty());
    EXPECT_FALSE(report_insert_progress(context, 0, 1ull << 40));
    EXPECT_EQ(page.scripts.size(), 1u);
}

TEST(InsertProgress, CopiedBytesSaturateAtTheTotal) {
    Page page;
    InsertProgress context = page.progress(0);
    std::uint64_t copied = 0;
    EXPECT_TRUE(report_copied_bytes(context, copied, 100, 40));
    EXPECT_TRUE(report_copied_bytes(context, copied, 100, 100));
    EXPECT_EQ(copied, 140u);
    // The count stays at the largest value instead of wrapping round to 139. No third script
    // follows, since 100 percent was already reported.
    EXPECT_TRUE(
        report_copied_bytes(context, copied, 100, std::numeric_limits<std::uint64_t>::max()));
    EXPECT_EQ(copied, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(page.scripts, (std::vector<std::string>{"window.kesmoInsertProgress?.(40,100)",
                                                      "window.kesmoInsertProgress?.(100,100)"}));
    // Counts past 2^64 / 100 saturate the percentage and keep their exact bytes.
    InsertProgress huge = page.progress(0);
    // A new context is used because the one above has already reported 100 percent.
    EXPECT_TRUE(report_insert_progress(huge, std::numeric_limits<std::uint64_t>::max() / 2,
                                       std::numeric_limits<std::uint64_t>::max()));
    EXPECT_EQ(page.scripts.back(),
              "window.kesmoInsertProgress?.(9223372036854775807,18446744073709551615)");
}

} // namespace
} // namespace kesmo::project
