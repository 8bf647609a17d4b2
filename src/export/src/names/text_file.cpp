#include <cstdint>
#include <exception>
#include <fstream>
#include <iterator>

#include <kesmo/export/file_names.hpp>
#include <kesmo/text/utf8.hpp>

namespace kesmo::html_export {

namespace {

constexpr char32_t replacement = 0xFFFD;

bool is_surrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

// Valid UTF-8 is copied; each maximal invalid subpart becomes one U+FFFD.
std::string decode_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    text::append_lossy_utf8(out, bytes);
    return out;
}

enum class ByteOrder { little, big };

std::string decode_utf16(std::string_view bytes, ByteOrder order) {
    std::string out;
    out.reserve(bytes.size());
    auto unit_at = [&](std::size_t i) -> char32_t {
        auto byte = [&](std::size_t k) -> char32_t {
            return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : 0;
        };
        return order == ByteOrder::little ? byte(i) | byte(i + 1) << 8 : byte(i) << 8 | byte(i + 1);
    };
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        char32_t unit = unit_at(i);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 2 < bytes.size()) {
            char32_t next = unit_at(i + 2);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                text::append_code_point(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                i += 2;
                continue;
            }
        }
        text::append_code_point(out, is_surrogate(unit) ? replacement : unit);
    }
    return out;
}

std::string decode_utf32(std::string_view bytes, ByteOrder order) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        char32_t unit = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            char32_t byte = i + k < bytes.size() ? static_cast<unsigned char>(bytes[i + k]) : 0;
            unit |= order == ByteOrder::little ? byte << (8 * k) : byte << (8 * (3 - k));
        }
        text::append_code_point(out, is_surrogate(unit) || unit > 0x10FFFF ? replacement : unit);
    }
    return out;
}

bool starts_with(std::string_view bytes, std::initializer_list<unsigned char> prefix) {
    if (bytes.size() < prefix.size())
        return false;
    std::size_t i = 0;
    for (unsigned char b : prefix) {
        if (static_cast<unsigned char>(bytes[i++]) != b)
            return false;
    }
    return true;
}

} // namespace

std::string decode_text(std::string_view bytes) {
    if (starts_with(bytes, {0xFF, 0xFE, 0x00, 0x00}))
        return decode_utf32(bytes.substr(4), ByteOrder::little);
    if (starts_with(bytes, {0x00, 0x00, 0xFE, 0xFF}))
        return decode_utf32(bytes.substr(4), ByteOrder::big);
    if (starts_with(bytes, {0xFF, 0xFE}))
        return decode_utf16(bytes.substr(2), ByteOrder::little);
    if (starts_with(bytes, {0xFE, 0xFF}))
        return decode_utf16(bytes.substr(2), ByteOrder::big);
    if (starts_with(bytes, {0xEF, 0xBB, 0xBF}))
        return decode_utf8(bytes.substr(3));
    return decode_utf8(bytes);
}

std::string read_text_file(const std::filesystem::path& path) {
    try {
        std::ifstream file(path, std::ios::binary);
        if (!file)
            return {};
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (file.bad())
            return {};
        return decode_text(bytes);
    } catch (const std::exception&) {
        // Memory, or a read error such as a folder's.
        return {};
    }
}

} // namespace kesmo::html_export
