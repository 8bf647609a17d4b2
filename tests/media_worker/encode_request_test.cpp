#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "encode_request.hpp"
#include "interleave.hpp"

namespace kesmo::media_worker {
namespace {

TEST(DecimalNumber, ReadsSigned32BitNumbersAndNamesTheFirstFault) {
    struct Row {
        std::string text;
        std::int32_t value; // when message is empty
        std::string message;
    };
    const Row rows[] = {
        {"2147483647", 2147483647, ""},
        {"-2147483648", -2147483647 - 1, ""},
        {"+0030", 30, ""},
        {"-0", 0, ""},
        {"2147483648", 0, "number too large to fit in target type"},
        {"-2147483649", 0, "number too small to fit in target type"},
        {"99999999999x", 0, "number too large to fit in target type"},
        {"", 0, "cannot parse integer from empty string"},
        {"+", 0, "invalid digit found in string"},
        {"-", 0, "invalid digit found in string"},
        {" 1", 0, "invalid digit found in string"},
        {"1.5", 0, "invalid digit found in string"},
        {"+-1", 0, "invalid digit found in string"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("\"" + row.text + "\"");
        const auto parsed = parse_decimal_i32(row.text);
        if (row.message.empty()) {
            ASSERT_TRUE(parsed) << parsed.error().message;
            EXPECT_EQ(*parsed, row.value);
        } else {
            ASSERT_FALSE(parsed);
            EXPECT_EQ(parsed.error().message, row.message);
        }
    }
}

TEST(Interleaving, AudioIsPulledUntilItReachesTheVideo) {
    struct Row {
        std::int64_t samples;
        std::int64_t frames;
        bool behind;
    };
    // 30 frames per second, 48000 samples per second, 1024 samples per pull:
    // after frame 1 two pulls (2048 samples), after frame 2 four (4096).
    const Row rows[] = {
        {0, 1, true},
        {1024, 1, true},
        {2048, 1, false},
        {3072, 2, true},
        {4096, 2, false},
        {1600, 1, false}, // exactly level
        // Ten hours in: the products pass 32 bits.
        {1'728'000'000, 1'080'000, false},
        {1'727'999'000, 1'080'000, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.samples) + " samples after " + std::to_string(row.frames) +
                     " frames");
        EXPECT_EQ(audio_behind_video(row.samples, row.frames, 30, 48000), row.behind);
    }
}

} // namespace
} // namespace kesmo::media_worker
