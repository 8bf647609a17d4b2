/*
 * Converts 32-bit colours to "#rrggbb" or "#aarrggbb" text and back, with alpha in the highest
 * byte.
 */
#include <array>

#include <kesmo/project/records/colour.hpp>
#include <kesmo/text/ascii.hpp>

namespace kesmo::project {

namespace {

constexpr std::array<char, 16> hex_digits{'0', '1', '2', '3', '4', '5', '6', '7',
                                          '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};

} // namespace

std::string colour_text(std::uint32_t argb) {
    // Full opacity is left out: 0xff102030 gives #102030, while 0x80102030 gives #80102030.
    const int digits = argb >= 0xff000000u ? 6 : 8;
    std::string text(static_cast<std::size_t>(digits) + 1, '#');
    // Writes from the last digit backwards, lowest four bits first.
    for (int i = 0; i < digits; ++i)
        text[static_cast<std::size_t>(digits - i)] = hex_digits[(argb >> (4 * i)) & 0xf];
    return text;
}

std::string colour_text(const json::Value& stored) {
    auto value = stored.as_integer();
    // Values that are not integers read as 0, giving #00000000.
    return colour_text(value ? static_cast<std::uint32_t>(*value) : 0u);
}

Result<std::int32_t> colour_from_text(std::string_view text) {
    if ((text.size() != 7 && text.size() != 9) || text.front() != '#')
        return fail(std::string(colour_text_message));
    std::uint32_t colour = 0;
    for (char c : text.substr(1)) {
        int digit = text::hex_digit_value(c);
        if (digit < 0)
            return fail(std::string(colour_text_message));
        colour = colour << 4 | static_cast<std::uint32_t>(digit);
    }
    // Six digits carry no alpha, so the colour is made opaque.
    if (text.size() == 7)
        colour |= 0xff000000u;
    return static_cast<std::int32_t>(colour);
}

} // namespace kesmo::project
