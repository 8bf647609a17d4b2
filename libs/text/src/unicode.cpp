/*
 * Classifies code points, trims and collapses Unicode white space, and maps host names to ASCII.
 * The white-space functions work on UTF-8 in place: utf8_sequence_length checks a sequence,
 * decode_first turns it into a code point, and is_white_space decides. Bytes that fail the check
 * are thus kept as text. domain_to_ascii stands apart and relies on one ICU processor shared by
 * all calls.
 */
#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/uidna.h>

#include <kesmo/text/unicode.hpp>
#include <kesmo/text/utf8.hpp>

namespace kesmo::text {

namespace {

// The code point that a valid sequence at the start of `bytes` encodes.
char32_t decode_first(std::string_view bytes, int length) noexcept {
    // `length` must be the positive result of utf8_sequence_length for these bytes, as nothing is
    // checked here. E3 80 80 with length 3 gives 3 << 12, or U+3000.
    const auto byte = [&](int k) {
        return static_cast<unsigned char>(bytes[static_cast<std::size_t>(k)]);
    };
    switch (length) {
    case 1:
        return byte(0);
    case 2:
        return static_cast<char32_t>(((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F));
    case 3:
        return static_cast<char32_t>(((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) |
                                     (byte(2) & 0x3F));
    default:
        return static_cast<char32_t>(((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) |
                                     ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F));
    }
}

// The length of the white-space character that ends `text`, or 0.
std::size_t white_space_at_end(std::string_view text) noexcept {
    // A character is at most four bytes; walk back to its lead byte.
    for (std::size_t length = 1; length <= 4 && length <= text.size(); ++length) {
        // For a text ending in U+3000 (E3 80 80), the tails of one and two bytes start with
        // continuation bytes and are passed over; the third starts with the lead byte E3.
        std::string_view tail = text.substr(text.size() - length);
        if ((static_cast<unsigned char>(tail[0]) & 0xC0) == 0x80)
            continue;
        int sequence = utf8_sequence_length(tail);
        // The sequence must fill the tail exactly. In C3 A9 80 the lead byte starts a sequence of
        // 2 in a tail of 3, so the text ends in a stray byte, which is not white space.
        if (sequence != static_cast<int>(length))
            return 0;
        return is_white_space(decode_first(tail, sequence)) ? length : 0;
    }
    return 0;
}

// One processor for every caller; ICU's IDNA objects are immutable and may
// be used from several threads at once.
const UIDNA* url_idna() {
    // Initialised once, even when threads arrive together, and kept open for the life of the
    // program. A failed opening is kept as well, and domain_to_ascii then returns nothing on each
    // call.
    static const UIDNA* const idna = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* made = uidna_openUTS46(
            UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
        return U_SUCCESS(status) ? made : nullptr;
    }();
    return idna;
}

} // namespace

bool is_white_space(char32_t c) noexcept {
    switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

bool is_alphanumeric(char32_t c) noexcept {
    const auto code = static_cast<UChar32>(c);
    // Numbers need the second test because many are not alphabetic: "½" is in category No.
    if (u_hasBinaryProperty(code, UCHAR_ALPHABETIC))
        return true;
    const auto type = u_charType(code);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

std::size_t white_space_length(std::string_view text) noexcept {
    if (text.empty())
        return 0;
    const int length = utf8_sequence_length(text);
    // The length is tested first because decode_first may be given valid sequences only.
    return length > 0 && is_white_space(decode_first(text, length))
               ? static_cast<std::size_t>(length)
               : 0;
}

std::string collapse_white_space(std::string_view text) {
    std::string words;
    bool pending_space = false;
    while (!text.empty()) {
        if (std::size_t space = white_space_length(text)) {
            // A space is only noted here and written before the next text byte. " a  b " gives "a
            // b": the leading run finds `words` empty, and the trailing one has no byte after it.
            pending_space = !words.empty();
            text.remove_prefix(space);
            continue;
        }
        if (pending_space)
            words.push_back(' ');
        pending_space = false;
        // Copying single bytes does not split characters wrongly: the continuation bytes left at
        // the front are no valid sequence, so white_space_length gives 0 for them.
        words.push_back(text.front());
        text.remove_prefix(1);
    }
    return words;
}

std::string_view trim_white_space(std::string_view text) noexcept {
    // Both loops end on an empty text, for which the two length functions return 0.
    while (std::size_t length = white_space_length(text))
        text.remove_prefix(length);
    while (std::size_t length = white_space_at_end(text))
        text.remove_suffix(length);
    return text;
}

std::optional<std::string> domain_to_ascii(std::string_view domain) {
    const UIDNA* idna = url_idna();
    if (idna == nullptr)
        return std::nullopt;
    // Hyphen placement and DNS lengths are not part of the URL rules.
    constexpr std::uint32_t ignored = UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN |
                                      UIDNA_ERROR_HYPHEN_3_4 | UIDNA_ERROR_EMPTY_LABEL |
                                      UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;
    // A first guess at the size; on overflow ICU reports the length needed and the second attempt
    // uses that.
    std::string out(domain.size() * 2 + 16, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        // Started afresh for each attempt, so errors noted in the first do not carry over.
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const std::int32_t written = uidna_nameToASCII_UTF8(
            idna, domain.data(), static_cast<std::int32_t>(domain.size()), out.data(),
            static_cast<std::int32_t>(out.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.assign(static_cast<std::size_t>(written) + 1, '\0');
            continue;
        }
        // ICU reports faults of the name itself in info.errors while status still shows success,
        // so both are tested. "ab--c" sets only the hyphen bit, which is masked out, and is
        // accepted.
        if (U_FAILURE(status) || (info.errors & ~ignored) != 0)
            return std::nullopt;
        out.resize(static_cast<std::size_t>(written));
        return out;
    }
    return std::nullopt;
}

} // namespace kesmo::text
