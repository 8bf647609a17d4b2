/*
 * Checks that copies of a project share their text and indexes until one of them changes, and that
 * a change then stays with the copy that made it. The first tests look at the shared index and the
 * shared text alone. The last one puts both to work in project copies on several threads, where
 * snapshots are taken and dropped while other threads write.
 */
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/document/shared_index.hpp>
#include <kesmo/project/document/shared_text.hpp>

#include "../project_test_support.hpp"

namespace kesmo::project {
namespace {

using testing::manifest_text;
using testing::read_fixture;

TEST(SharedIndex, AChangeCopiesOnlyWhatAnotherHandleStillHolds) {
    SharedIndex<std::vector<int>> first(std::vector<int>{1, 2, 3});
    SharedIndex<std::vector<int>> second = first;
    EXPECT_TRUE(second.shares_with(first));

    // Two handles share the vector, so change() first gives second its own copy; otherwise first
    // would read 10 as well.
    second.change()[0] = 10;
    EXPECT_EQ(first[0], 1);
    EXPECT_EQ(second[0], 10);
    EXPECT_FALSE(second.shares_with(first));

    // The one owner writes in place.
    const int* element = &second[1];
    // Nobody else holds this vector any more, so the write must not copy, and the element keeps
    // its address.
    second.change()[1] = 20;
    EXPECT_EQ(&second[1], element);
    EXPECT_EQ(second[1], 20);

    SharedIndex<std::vector<int>> empty;
    EXPECT_TRUE(empty.empty());
    empty.change().push_back(5);
    EXPECT_EQ(empty.size(), 1u);
}

TEST(SharedText, AssigningGivesThisCopyANewText) {
    SharedText first(std::string("{\"a\":1}"));
    SharedText second = first;
    EXPECT_TRUE(second.shares_with(first));
    second = std::string("{}");
    EXPECT_EQ(first, "{\"a\":1}");
    EXPECT_EQ(second, "{}");
    EXPECT_EQ(SharedText().view(), "");
}

// A view of the text's own bytes is equal at once; any other view is
// compared byte by byte.
TEST(SharedText, ComparesItsOwnBytesWithoutReadingThem) {
    const SharedText text(std::string("{\"a\":1}"));
    const std::string copy = text.str();
    // The prefix begins at the same address and the tail ends at the same one, so the shortcut has
    // to compare both start and length.
    const struct {
        const char* name;
        std::string_view other;
        bool equal;
    } cases[] = {
        {"its own bytes", text.view(), true},
        {"a prefix of them", text.view().substr(0, 6), false},
        {"a tail of them", text.view().substr(1), false},
        {"an equal copy", copy, true},
        {"other bytes", "{\"a\":2}", false},
    };
    for (const auto& row : cases)
        EXPECT_EQ(text == row.other, row.equal) << row.name;
    EXPECT_TRUE(text == SharedText(copy));
    EXPECT_FALSE(text == SharedText(std::string("{}")));
    EXPECT_TRUE(SharedText() == "");
}

// Copies of one project in several sessions, each on its own thread, change
// their indexes and drop their copies while the others still read theirs.
TEST(SharedState, CopiesOnOtherThreadsStayIndependent) {
    std::string text = read_fixture("basic.kesmo");
    KESMO_PARSE_OK(original, text);
    constexpr int threads = 4;
    std::vector<std::string> written(threads);
    // One int for each thread, not vector<bool>, whose packed elements would make the workers
    // write to shared bytes.
    std::vector<int> snapshots_changed(threads, 0);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // The capture clones on the main thread before the worker starts, so no worker touches the
        // original project itself.
        workers.emplace_back([&, t, copy = clone_project(original)]() mutable {
            for (int round = 0; round < 200; ++round) {
                Project snapshot = copy;
                double before = snapshot.positions[0].x;
                copy.positions.change()[0].x = t * 1000 + round;
                copy.scenes.change()[0].name = "Thread " + std::to_string(t);
                snapshots_changed[t] += snapshot.positions[0].x != before;
            }
            auto result = write_manifest_text(copy);
            written[t] = result ? *result : result.error().message;
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(manifest_text(original), text);
    for (int t = 0; t < threads; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(snapshots_changed[t], 0);
        EXPECT_NE(written[t].find("\"Thread " + std::to_string(t) + "\""), std::string::npos);
        // The last round is 199, so thread 2 ends with 2 * 1000 + 199 and writes 2199.0.
        EXPECT_NE(written[t].find(std::to_string(t * 1000 + 199) + ".0"), std::string::npos);
    }
}

} // namespace
} // namespace kesmo::project
