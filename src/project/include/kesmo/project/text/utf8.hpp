#pragma once

// UTF-8 checks of byte texts read from files.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kesmo::project {

// The offset of the first byte that does not start a valid UTF-8 sequence
// (stray continuation bytes, overlong forms, surrogates, code points above
// U+10FFFF, truncated sequences), or nothing when all bytes are valid.
[[nodiscard]] std::optional<std::size_t> invalid_utf8_offset(std::string_view bytes);

[[nodiscard]] inline bool is_valid_utf8(std::string_view bytes) {
    return !invalid_utf8_offset(bytes);
}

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

} // namespace kesmo::project
