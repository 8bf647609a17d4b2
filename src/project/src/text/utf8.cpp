/*
 * Checks UTF-8 and decodes it leniently, with U+FFFD in place of bad bytes. Both rest on
 * sequence_length, whose sign tells valid from invalid and whose magnitude tells how far to step.
 * LossyUtf8Decoder takes text in pieces and keeps an unfinished tail in m_pending, so the caller
 * must set `last` on the final piece.
 */
#include <cstdint>
#include <cstring>

#include <kesmo/project/text/utf8.hpp>

namespace kesmo::project {

namespace {

// The valid range of the second byte after a lead byte; the bytes after it
// are plain continuation bytes. Leads that start no sequence give {1, 0}.
struct SecondByteRange {
    unsigned char low;
    unsigned char high;
    int length;
};

// E0 and F0 narrow the range to shut out overlong forms, ED to shut out surrogates, F4 to stay
// within U+10FFFF. ED must be tested before the E1 to EF range that contains it.
SecondByteRange second_byte_range(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF)
        return {0x80, 0xBF, 2};
    if (lead == 0xE0)
        return {0xA0, 0xBF, 3};
    if (lead == 0xED)
        return {0x80, 0x9F, 3};
    if (lead >= 0xE1 && lead <= 0xEF)
        return {0x80, 0xBF, 3};
    if (lead == 0xF0)
        return {0x90, 0xBF, 4};
    if (lead == 0xF4)
        return {0x80, 0x8F, 4};
    if (lead >= 0xF1 && lead <= 0xF3)
        return {0x80, 0xBF, 4};
    return {1, 0, 1};
}

// The length of the sequence at `i` that forms a valid code point, or, as a
// negative number, the length of the maximal invalid subpart there.
int sequence_length(std::string_view bytes, std::size_t i) {
    auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80)
        return 1;
    SecondByteRange range = second_byte_range(lead);
    if (range.length == 1)
        return -1;
    std::size_t left = bytes.size() - i;
    // E2 82 41 fails at k = 2 and gives -2; E2 82 at the end of the input gives -2 as well.
    for (int k = 1; k < range.length; ++k) {
        if (static_cast<std::size_t>(k) >= left)
            return -k;
        auto c = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
        bool fits = k == 1 ? (c >= range.low && c <= range.high) : (c & 0xC0) == 0x80;
        if (!fits)
            return -k;
    }
    return range.length;
}

// Tests the high bit of all eight bytes at once, so byte order does not matter; memcpy allows any
// alignment.
bool eight_ascii_bytes(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return (word & 0x8080808080808080ull) == 0;
}

} // namespace

std::optional<std::size_t> invalid_utf8_offset(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (bytes.size() - i >= 8 && eight_ascii_bytes(bytes.data() + i)) {
            i += 8;
            continue;
        }
        int length = sequence_length(bytes, i);
        if (length < 0)
            return i;
        i += static_cast<std::size_t>(length);
    }
    return std::nullopt;
}

void append_lossy_utf8(std::string& out, std::string_view bytes) {
    LossyUtf8Decoder decoder;
    decoder.decode(bytes, out, true);
}

void LossyUtf8Decoder::decode(std::string_view piece, std::string& out, bool last) {
    std::string joined;
    std::string_view bytes = piece;
    if (!m_pending.empty()) {
        joined = std::move(m_pending) + std::string(piece);
        // A moved-from string has unspecified content, so it is emptied explicitly.
        m_pending.clear();
        bytes = joined;
    }
    std::size_t i = 0;
    while (i < bytes.size()) {
        int length = sequence_length(bytes, i);
        // An invalid subpart that reaches the end may only be cut short, so it waits for the next
        // piece.
        if (length < 0 && !last && static_cast<std::size_t>(-length) == bytes.size() - i) {
            m_pending.assign(bytes.substr(i));
            return;
        }
        if (length > 0) {
            out.append(bytes.substr(i, static_cast<std::size_t>(length)));
            i += static_cast<std::size_t>(length);
        } else {
            out.append("\xEF\xBF\xBD");
            i += static_cast<std::size_t>(-length);
        }
    }
}

} // namespace kesmo::project
