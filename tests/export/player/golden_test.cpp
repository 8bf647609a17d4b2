// Each folder of tests/fixtures/export/player holds a hand-made project
// document (document.json), the sizes of its published images when it has
// image fills (image_sizes.json: {"id": [width, height]}), and the player
// document it gives when published (expected/player.json: the compact text
// and a line feed). With KESMO_UPDATE_GOLDENS=1 the test writes what it
// made instead, to be reviewed in the diff.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include <kesmo/export/player/player_document.hpp>

#include "golden_fixtures.hpp"

namespace kesmo::html_export {
namespace {

using testing::GoldenCase;

class PlayerDocumentGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(PlayerDocumentGolden, MatchesTheReviewedText) {
    const GoldenCase& golden = GetParam();
    const json::Value document = golden.document();
    const json::Value* resources = document.find("resources");
    auto player = export_player_document(document, golden.image_sizes(),
                                         resources != nullptr ? *resources : json::Value(),
                                         IncludeActions::Yes, ReadLayouts::Yes);
    ASSERT_TRUE(player) << player.error().message;
    const std::string text = json::write_compact(*player) + "\n";

    const std::filesystem::path expected = golden.folder / "expected" / "player.json";
    const char* update = std::getenv("KESMO_UPDATE_GOLDENS");
    if (update != nullptr && std::string_view(update) == "1") {
        std::ofstream(expected, std::ios::binary) << text;
        GTEST_SKIP() << "rewrote " << expected;
    }
    EXPECT_EQ(text, testing::read_text(expected))
        << "run with KESMO_UPDATE_GOLDENS=1 and review the diff";

    // The conversion leaves its input as it was.
    EXPECT_EQ(document, golden.document());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PlayerDocumentGolden,
                         ::testing::ValuesIn(testing::golden_cases()),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace kesmo::html_export
