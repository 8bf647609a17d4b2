/*
 * Normalises and lowercases UTF-8 through ICU while letting invalid bytes through untouched. Both
 * public functions hand a converter to map_valid_runs, which splits the text into valid runs and
 * invalid bytes and falls back to the original run when the converter fails. Normalisation goes
 * through UTF-16 and back with to_utf16 and append_utf8; lowercasing works on the UTF-8 bytes
 * directly. An ICU failure therefore leaves text unchanged instead of reaching the caller as an
 * error.
 */
#include <cstdint>
#include <functional>

#include <unicode/ucasemap.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <kesmo/text/normalization.hpp>
#include <kesmo/text/utf8.hpp>

namespace kesmo::text {

namespace {

// Runs `convert` over each maximal run of valid UTF-8 and copies the
// invalid bytes between runs unchanged.
std::string map_valid_runs(std::string_view utf8,
                           const std::function<bool(std::string_view, std::string&)>& convert) {
    std::string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        std::size_t valid = 0;
        // Measures the longest valid prefix. "a\xFFb" is handled as the run "a", the byte FF
        // copied as it is, and the run "b", so characters on either side of an invalid byte never
        // combine.
        while (valid < utf8.size()) {
            int length = utf8_sequence_length(utf8.substr(valid));
            if (length < 0)
                break;
            valid += static_cast<std::size_t>(length);
        }
        if (valid > 0) {
            // A converter that returns false must leave `out` as it found it, or the original run
            // would be added after a partial result.
            if (!convert(utf8.substr(0, valid), out))
                out.append(utf8.substr(0, valid));
            utf8.remove_prefix(valid);
            continue;
        }
        // With no valid prefix the length is negative here, so at least one byte is removed and
        // the loop ends.
        const auto invalid = static_cast<std::size_t>(-utf8_sequence_length(utf8));
        out.append(utf8.substr(0, invalid));
        utf8.remove_prefix(invalid);
    }
    return out;
}

bool to_utf16(std::string_view utf8, std::u16string& out) {
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t length = 0;
    // A code point of 1 to 3 UTF-8 bytes takes one UTF-16 unit and one of 4 bytes takes two, so
    // the byte count is always enough; the extra unit leaves room for the terminator.
    out.assign(utf8.size() + 1, u'\0');
    u_strFromUTF8(out.data(), static_cast<std::int32_t>(out.size()), &length, utf8.data(),
                  static_cast<std::int32_t>(utf8.size()), &status);
    if (U_FAILURE(status))
        return false;
    out.resize(static_cast<std::size_t>(length));
    return true;
}

bool append_utf8(std::u16string_view utf16, std::string& out) {
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t length = 0;
    // A first call without a buffer only measures. It reports an overflow for non-empty text,
    // which is the expected answer and not a failure.
    u_strToUTF8(nullptr, 0, &length, utf16.data(), static_cast<std::int32_t>(utf16.size()),
                &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return false;
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(length));
    // ICU functions return at once when handed a failing status, so the overflow must be cleared
    // before the real conversion.
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data() + at, length, nullptr, utf16.data(),
                static_cast<std::int32_t>(utf16.size()), &status);
    if (U_FAILURE(status)) {
        // Takes back the enlargement, which keeps the converter rule of map_valid_runs.
        out.resize(at);
        return false;
    }
    return true;
}

} // namespace

std::string to_nfc(std::string_view utf8) {
    UErrorCode status = U_ZERO_ERROR;
    // ICU owns this shared instance, so it is not closed.
    const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
    if (U_FAILURE(status))
        return std::string(utf8);
    return map_valid_runs(utf8, [&](std::string_view run, std::string& out) {
        std::u16string source;
        if (!to_utf16(run, source))
            return false;
        UErrorCode check = U_ZERO_ERROR;
        // Text already in composed form is copied from the source bytes, which saves the
        // conversion back.
        if (unorm2_isNormalized(nfc, source.data(), static_cast<std::int32_t>(source.size()),
                                &check) &&
            U_SUCCESS(check)) {
            out.append(run);
            return true;
        }
        // Composition never more than triples a text in UTF-16 units; the
        // second pass takes the exact size when it does.
        std::u16string result(source.size() * 3 + 1, u'\0');
        for (int attempt = 0; attempt < 2; ++attempt) {
            UErrorCode made = U_ZERO_ERROR;
            const std::int32_t length =
                unorm2_normalize(nfc, source.data(), static_cast<std::int32_t>(source.size()),
                                 result.data(), static_cast<std::int32_t>(result.size()), &made);
            if (made == U_BUFFER_OVERFLOW_ERROR) {
                // On overflow ICU returns the length it needs, so the second attempt has room for
                // the text and a terminator.
                result.assign(static_cast<std::size_t>(length) + 1, u'\0');
                continue;
            }
            if (U_FAILURE(made))
                return false;
            // Cuts off the unused zeros: "e" with U+0301 is 2 units, gets a buffer of 7, and
            // composes to 1 unit.
            return append_utf8(std::u16string_view(result).substr(0, length), out);
        }
        return false;
    });
}

std::string unicode_lowercase(std::string_view utf8) {
    return map_valid_runs(utf8, [](std::string_view run, std::string& out) {
        UErrorCode status = U_ZERO_ERROR;
        UCaseMap* map = ucasemap_open("", 0, &status);
        if (U_FAILURE(status))
            return false;
        // A guess that covers usual growth: "İ" is 2 bytes, gets 10, and needs 3 for "i̇".
        std::string result(run.size() * 3 + 4, '\0');
        bool done = false;
        for (int attempt = 0; attempt < 2 && !done; ++attempt) {
            status = U_ZERO_ERROR;
            const std::int32_t length =
                ucasemap_utf8ToLower(map, result.data(), static_cast<std::int32_t>(result.size()),
                                     run.data(), static_cast<std::int32_t>(run.size()), &status);
            if (status == U_BUFFER_OVERFLOW_ERROR) {
                result.assign(static_cast<std::size_t>(length) + 1, '\0');
                continue;
            }
            if (U_SUCCESS(status)) {
                out.append(result.data(), static_cast<std::size_t>(length));
                done = true;
            }
            // Reached on success and on errors other than overflow; neither calls for another
            // attempt.
            break;
        }
        // The loop leaves by break and not by return, so the map is closed on success and failure
        // alike.
        ucasemap_close(map);
        return done;
    });
}

} // namespace kesmo::text
