#pragma once

// UTF-8 checks of byte texts read from files. One rule serves every reader:
// the JSON reader, the container readers, the built-in data and the lossy
// decoders all ask utf8_sequence_length.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kesmo::text {

// The sequence that starts a non-empty byte text: its length, 1 to 4, when
// it is a valid code point; else the length, negated, of its maximal invalid
// subpart (a stray continuation byte, an overlong form, a surrogate, a code
// point above U+10FFFF, or a sequence cut short), which a lossy decoder
// replaces by one U+FFFD. Inline, for the JSON reader's string loop.
[[nodiscard]] inline int utf8_sequence_length(std::string_view bytes) noexcept {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80)
        return 1;
    // The second byte's range narrows after some leads; the later bytes are
    // plain continuation bytes.
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return -1;
    }
    const std::size_t left = bytes.size();
    if (left < 2)
        return -1;
    if (const auto second = static_cast<unsigned char>(bytes[1]); second < low || second > high)
        return -1;
    for (int k = 2; k < length; ++k)
        if (static_cast<std::size_t>(k) >= left ||
            (static_cast<unsigned char>(bytes[static_cast<std::size_t>(k)]) & 0xC0) != 0x80)
            return -k;
    return length;
}

// Appends the UTF-8 form of a code point (at most U+10FFFF, no surrogate).
void append_code_point(std::string& out, char32_t code);

// The offset of the first byte that does not start a valid UTF-8 sequence,
// or nothing when all bytes are valid.
[[nodiscard]] std::optional<std::size_t> invalid_utf8_offset(std::string_view bytes);

[[nodiscard]] inline bool is_valid_utf8(std::string_view bytes) {
    return !invalid_utf8_offset(bytes);
}

// The length of valid UTF-8 text in UTF-16 code units: a character outside
// the Basic Multilingual Plane counts 2.
[[nodiscard]] std::size_t utf16_length(std::string_view utf8) noexcept;

// Appends the bytes with each maximal invalid subsequence replaced by
// U+FFFD, as the Unicode standard recommends.
void append_lossy_utf8(std::string& out, std::string_view bytes);

// The same replacement for bytes that arrive in pieces: a sequence cut at the
// end of a piece waits for the next one, or is replaced when `last` is set.
class LossyUtf8Decoder {
public:
    void decode(std::string_view piece, std::string& out, bool last);

private:
    std::string m_pending;
};

} // namespace kesmo::text
