/*
 * Limits how deep brackets nest in a JSON text, counting them in one loop without recursion.
 * Strings are followed only so that brackets inside them do not count. It is no syntax check: `[}`
 * passes, and so does a bracket left open.
 */
#include <bit>
#include <cstdint>
#include <cstring>

#include <kesmo/json/json.hpp>
#include <kesmo/json/nesting.hpp>

namespace kesmo::json {

namespace {

constexpr std::uint64_t ones = 0x0101010101010101ULL;
constexpr std::uint64_t highs = 0x8080808080808080ULL;

// The high bit of each byte of `word` equal to `c`; exact for the lowest
// such byte, which is all the scan asks.
constexpr std::uint64_t bytes_equal(std::uint64_t word, unsigned char c) {
    const std::uint64_t x = word ^ (ones * c);
    // A byte equal to `c` is zero in `x`; taking one away sets its high bit, and `~x` drops bytes
    // that had it set before. The borrow can only add a flag above a real match.
    return (x - ones) & ~x & highs;
}

} // namespace

Result<void> check_nesting(std::string_view text, int open_around) {
    // Brackets the caller has already opened use up part of the limit.
    int depth = open_around;
    bool in_string = false;
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        // Eight bytes at a time up to the next byte that matters here.
        if (i + 8 <= size) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            if constexpr (std::endian::native == std::endian::little) {
                const std::uint64_t hits =
                    in_string
                        ? bytes_equal(word, '"') | bytes_equal(word, '\\')
                        : bytes_equal(word, '"') | bytes_equal(word, '[') | bytes_equal(word, ']') |
                              bytes_equal(word, '{') | bytes_equal(word, '}');
                if (hits == 0) {
                    i += 8;
                    continue;
                }
                // A hit in byte 2 sets bit 23, and 23 / 8 advances by 2.
                i += static_cast<std::size_t>(std::countr_zero(hits)) / 8;
            }
        }
        const char c = text[i];
        if (in_string) {
            // The escaped byte is passed as well, so `\"` does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
            ++i;
            continue;
        }
        switch (c) {
        case '"':
            in_string = true;
            break;
        case '[':
        case '{':
            if (++depth > max_depth)
                return fail("recursion limit exceeded");
            break;
        case ']':
        case '}':
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
        ++i;
    }
    return {};
}

} // namespace kesmo::json
