#pragma once

// Base64 with the standard alphabet and padding (RFC 4648, section 4): the
// bytes of sprite sheets handed to pages, and the file contents a recovery
// record carries inside a manifest.

#include <string>
#include <string_view>

#include <kesmo/error.hpp>

namespace kesmo::project {

// The bytes as Base64 text, padded with "=" to a multiple of 4 characters,
// with no line breaks.
[[nodiscard]] std::string base64_encode(std::string_view bytes);

// The bytes of a Base64 text as base64_encode writes it. Anything else is
// refused with "Invalid Base64 text": a length that is no multiple of 4, a
// character outside the alphabet (white space included), padding anywhere
// but at the end, or padding bits that are not zero, so that every byte
// string has one text.
[[nodiscard]] Result<std::string> base64_decode(std::string_view text);

} // namespace kesmo::project
