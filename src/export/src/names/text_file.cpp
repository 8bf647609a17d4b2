#include <cerrno>
#include <cstdint>
#include <new>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <kesmo/export/names/file_names.hpp>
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

Result<std::string> read_file_bytes(const std::filesystem::path& path, std::uint64_t cap) {
    auto failed = [&](int code) {
        return fail(path.string() + ": " + std::generic_category().message(code),
                    code == ENOENT ? ErrorKind::not_found : ErrorKind::io);
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return failed(errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat metadata {};
    if (::fstat(fd, &metadata) != 0)
        return failed(errno);
    if (!S_ISREG(metadata.st_mode))
        return failed(EISDIR);
    if (static_cast<std::uint64_t>(metadata.st_size) > cap)
        return fail(path.string() + " is too large", ErrorKind::invalid_data);
    std::string bytes;
    try {
        bytes.resize(static_cast<std::size_t>(metadata.st_size));
    } catch (const std::bad_alloc&) {
        return failed(ENOMEM);
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return failed(errno);
        if (got == 0)
            break; // the file shrank meanwhile
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

std::string read_text_file(const std::filesystem::path& path) {
    Result<std::string> bytes = read_file_bytes(path, UINT64_MAX);
    return bytes ? decode_text(*bytes) : std::string();
}

} // namespace kesmo::html_export
