#include <algorithm>
#include <array>
#include <cstdint>

#include <openssl/evp.h>

#include <kesmo/project/storage/base64.hpp>

namespace kesmo::project {

namespace {

constexpr std::string_view invalid_text = "Invalid Base64 text";

// The value of each alphabet character; 64 for every other byte.
constexpr std::array<std::uint8_t, 256> alphabet_values = [] {
    std::array<std::uint8_t, 256> values{};
    values.fill(64);
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        values[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    return values;
}();

} // namespace

std::string base64_encode(std::string_view bytes) {
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    // EVP_EncodeBlock takes an int length: feed it in pieces of whole groups.
    constexpr std::size_t piece = 3 * (1 << 26);
    std::size_t written = 0;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        const std::size_t size = std::min(piece, bytes.size() - at);
        written += static_cast<std::size_t>(EVP_EncodeBlock(
            reinterpret_cast<unsigned char*>(text.data() + written),
            reinterpret_cast<const unsigned char*>(bytes.data() + at), static_cast<int>(size)));
    }
    text.resize(written);
    return text;
}

Result<std::string> base64_decode(std::string_view text) {
    // libcrypto's decoders skip white space and accept padding in the middle;
    // a record read back must be exactly what was written.
    if (text.size() % 4 != 0)
        return fail(std::string(invalid_text), ErrorKind::invalid_data);
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t at = 0; at < text.size(); at += 4) {
        const bool last = at + 4 == text.size();
        std::size_t padding = 0;
        if (last)
            padding = text[at + 3] != '=' ? 0 : text[at + 2] != '=' ? 1 : 2;
        std::uint32_t group = 0;
        for (std::size_t i = 0; i < 4 - padding; ++i) {
            const std::uint8_t value = alphabet_values[static_cast<unsigned char>(text[at + i])];
            if (value == 64)
                return fail(std::string(invalid_text), ErrorKind::invalid_data);
            group |= std::uint32_t{value} << (18 - 6 * i);
        }
        // The bits below the last byte a padded group holds must be zero.
        if ((padding == 1 && (group & 0xFF) != 0) || (padding == 2 && (group & 0xFFFF) != 0))
            return fail(std::string(invalid_text), ErrorKind::invalid_data);
        bytes.push_back(static_cast<char>(group >> 16));
        if (padding < 2)
            bytes.push_back(static_cast<char>((group >> 8) & 0xFF));
        if (padding < 1)
            bytes.push_back(static_cast<char>(group & 0xFF));
    }
    return bytes;
}

} // namespace kesmo::project
