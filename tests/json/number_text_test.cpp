#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/json/json.hpp>

namespace kesmo::json {
namespace {

struct NumberTextCase {
    double value;
    const char* text;
};

TEST(NumberText, WritesShortestDigitsInPlainOrExponentNotation) {
    const NumberTextCase cases[] = {
        {1e16, "1e+16"},
        {1e15, "1000000000000000.0"},
        {1e-6, "1e-6"},
        {0.00001, "0.00001"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {12.5, "12.5"},
        {1.5e-7, "1.5e-7"},
        {1e308, "1e+308"},
        {100.0, "100.0"},
        {1.0, "1.0"},
        {0.5, "0.5"},
        {-2.25, "-2.25"},
        {0.1 + 0.2, "0.30000000000000004"},
        {123456789012345680.0, "1.2345678901234568e+17"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {5e-324, "5e-324"},
        {-1.5e-300, "-1.5e-300"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(number_text(row.value), row.text);
    }
}

TEST(NumberText, ReadsBackAsTheSameDouble) {
    for (double value : {0.1, 1.0 / 3.0, 2.0 / 3.0 * 1e20, 6.02214076e23, 1e-5, 9.999999e15}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(double_value(number_text(value)), value);
    }
}

// Values of a few decimals, as rounded geometry gives them, against the
// shortest fixed digits of the standard library: near zero, around 10^13
// where doubles come a thousandth apart and beyond, where they come more
// than a hundredth apart, of one to three decimals, and
// sums that miss their decimal.
TEST(NumberText, FewDecimalsAreTheShortestDigits) {
    auto fixed = [](double value) {
        std::array<char, 64> buffer{};
        auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                 std::chars_format::fixed)
                       .ptr;
        return std::string(buffer.data(), end);
    };
    std::vector<double> values;
    for (double base : {0.0, 1.0, 0.5e13, 1e13 - 1000, 99999.0, 1e14, 4e15})
        for (int step = -1000; step <= 1000; step += 7)
            for (double scale : {100.0, 10.0, 1000.0}) {
                const double value = base + step / scale;
                values.push_back(value);
                values.push_back(-value);
            }
    values.push_back(0.1 + 0.2);
    values.push_back(0.29);
    values.push_back(1e13 - 0.01);
    for (double value : values) {
        if (std::trunc(value) == value)
            continue; // written with ".0", above
        SCOPED_TRACE(value);
        EXPECT_EQ(number_text(value), fixed(value));
    }
}

TEST(NumberText, IntegerTextAndValues) {
    EXPECT_TRUE(is_integer_text("3"));
    EXPECT_TRUE(is_integer_text("-12"));
    EXPECT_FALSE(is_integer_text("3.0"));
    EXPECT_FALSE(is_integer_text("1e3"));
    EXPECT_FALSE(is_integer_text("+3"));
    EXPECT_FALSE(is_integer_text("-"));
    EXPECT_FALSE(is_integer_text(""));

    EXPECT_EQ(integer_value("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(integer_value("9223372036854775807"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(integer_value("9223372036854775808"), std::nullopt);
    EXPECT_EQ(integer_value("1.0"), std::nullopt);
    EXPECT_EQ(unsigned_value("18446744073709551615"), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(unsigned_value("18446744073709551616"), std::nullopt);
    EXPECT_EQ(unsigned_value("-1"), std::nullopt);
}

struct IntegerCase {
    std::string_view text;
    std::optional<std::int64_t> value;
};

// Texts of up to eighteen digits are read by a short road of their own, longer
// ones by from_chars: both must give the same answers at their boundary, and a
// JSON number must read the same through a parsed value and a cursor.
TEST(NumberText, IntegerValueOnBothSidesOfTheShortRoad) {
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    const IntegerCase cases[] = {
        {"0", 0},
        {"-0", 0},
        {"7", 7},
        {"999999999999999999", 999999999999999999},   // 18 digits
        {"-999999999999999999", -999999999999999999}, // 18 digits and a sign
        {"1000000000000000000", 1000000000000000000}, // 19 digits
        {"-1000000000000000000", -1000000000000000000},
        {"9223372036854775807", max},
        {"-9223372036854775808", min},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"007", 7}, // leading zeros: not JSON, but an integer text
        {"-007", -7},
        {"0000000000000000000001", 1}, // past 18 digits, zeros first
        {"-", std::nullopt},
        {"--1", std::nullopt},
        {"+1", std::nullopt},
        {"", std::nullopt},
        {"12a", std::nullopt},
        {"1-2", std::nullopt},
        {"1.0", std::nullopt},
        {"1e3", std::nullopt},
        {"-1E3", std::nullopt},
        {"1e+18", std::nullopt},
        {"12345678901234567e1", std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(integer_value(row.text), row.value);
        auto parsed = parse(row.text);
        if (!parsed || !parsed->is_number())
            continue;
        EXPECT_EQ(parsed->as_integer(), row.value);
        Cursor cursor(row.text);
        auto read = cursor.read_integer();
        EXPECT_EQ(read.has_value(), row.value.has_value());
        if (read && row.value) {
            EXPECT_EQ(*read, *row.value);
        }
    }
}

TEST(NumberText, DoubleValueOfOutOfRangeTexts) {
    EXPECT_EQ(double_value("1e400"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(double_value("-1e400"), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(double_value("1e-400"), 0.0);
    EXPECT_TRUE(std::signbit(double_value("-1e-400")));
    EXPECT_EQ(double_value("0.0000000001e-399"), 0.0);
    EXPECT_EQ(double_value("1.5E3"), 1500.0);
}

TEST(NumberText, ScaledDoubleValueRoundsTheExactProductOnce) {
    struct Row {
        const char* text;
        int power;
        double expected;
    };
    const Row rows[] = {
        {"0.57", 2, 57.0},   // 0.57 * 100.0 is 56.99999999999999
        {"0.994", 2, 99.4},  // the double nearest to 99.4, not 99.39999999999999
        {"5.7E-1", 2, 57.0}, // an exponent is moved, not appended
        {"-150", -2, -1.5},  {"1e+2", 2, 10000.0},
        {"12", 0, 12.0},     {"1e308", 2, std::numeric_limits<double>::infinity()},
        {"-0", 2, -0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(scaled_double_value(row.text, row.power), row.expected);
    }
    EXPECT_TRUE(std::signbit(scaled_double_value("-0", 2)));
}

} // namespace
} // namespace kesmo::json
