#include <cstdint>
#include <cstring>

#include <kesmo/text/utf8.hpp>

namespace kesmo::text {

namespace {

bool eight_ascii_bytes(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return (word & 0x8080808080808080ull) == 0;
}

} // namespace

void append_code_point(std::string& out, char32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

std::optional<std::size_t> invalid_utf8_offset(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (bytes.size() - i >= 8 && eight_ascii_bytes(bytes.data() + i)) {
            i += 8;
            continue;
        }
        int length = utf8_sequence_length(bytes.substr(i));
        if (length < 0)
            return i;
        i += static_cast<std::size_t>(length);
    }
    return std::nullopt;
}

std::size_t utf16_length(std::string_view utf8) noexcept {
    std::size_t units = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80)
            units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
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
        m_pending.clear();
        bytes = joined;
    }
    std::size_t i = 0;
    while (i < bytes.size()) {
        int length = utf8_sequence_length(bytes.substr(i));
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

} // namespace kesmo::text
