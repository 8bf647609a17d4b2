#pragma once

// ZIP archives written byte by byte for the tests, so that each test shows
// exactly what its archive holds: names stored with or without the UTF-8
// flag, declared sizes that lie, damaged checksums, entries that inflate to
// gigabytes. Contents are produced piece by piece and deflated as they come,
// so a huge entry never sits in memory.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

namespace kesmo::project::testing {

using ContentWriter = std::function<void(const std::function<void(std::string_view)>& put)>;

struct ZipEntrySpec {
    std::string name{};
    ContentWriter content{};
    bool deflate = true;
    bool utf8_flag = true;
    std::optional<std::uint32_t> declared_size{}; // else the true size
    bool damage_crc = false;
    // Deflated entries: the content is compressed once and its blocks
    // repeated, so that a bomb of gigabytes is built in an instant.
    std::uint32_t repeat = 1;
};

inline ContentWriter bytes_of(std::string bytes) {
    return [bytes = std::move(bytes)](const auto& put) { put(bytes); };
}

// `count` bytes of one character, produced a megabyte at a time.
inline ContentWriter repeated(char c, std::uint64_t count) {
    return [c, count](const auto& put) {
        std::string chunk(std::size_t{1} << 20, c);
        for (std::uint64_t left = count; left > 0;) {
            std::size_t n = left < chunk.size() ? static_cast<std::size_t>(left) : chunk.size();
            put(std::string_view(chunk.data(), n));
            left -= n;
        }
    };
}

inline ContentWriter concatenated(std::vector<ContentWriter> parts) {
    return [parts = std::move(parts)](const auto& put) {
        for (const auto& part : parts)
            part(put);
    };
}

class ZipBuilder {
public:
    ZipBuilder& add(ZipEntrySpec spec) {
        m_specs.push_back(std::move(spec));
        return *this;
    }
    ZipBuilder& add(std::string name, std::string bytes) {
        return add(ZipEntrySpec{std::move(name), bytes_of(std::move(bytes))});
    }

    [[nodiscard]] std::string build() const {
        std::string out;
        std::string directory;
        for (const ZipEntrySpec& spec : m_specs) {
            std::uint32_t offset = static_cast<std::uint32_t>(out.size());
            Packed packed = pack(spec);
            std::uint32_t size = spec.declared_size.value_or(packed.size);
            std::uint32_t crc = spec.damage_crc ? packed.crc ^ 0xFFFFFFFFu : packed.crc;
            std::uint16_t flags = spec.utf8_flag ? 0x0800 : 0;
            std::uint16_t method = spec.deflate ? 8 : 0;

            put32(out, 0x04034b50);
            put16(out, 20);
            put16(out, flags);
            put16(out, method);
            put16(out, 0);      // time 00:00:00
            put16(out, 0x0021); // date 1980-01-01
            put32(out, crc);
            put32(out, static_cast<std::uint32_t>(packed.data.size()));
            put32(out, size);
            put16(out, static_cast<std::uint16_t>(spec.name.size()));
            put16(out, 0);
            out += spec.name;
            out += packed.data;

            put32(directory, 0x02014b50);
            put16(directory, 0x0314); // made by Unix, version 2.0
            put16(directory, 20);
            put16(directory, flags);
            put16(directory, method);
            put16(directory, 0);
            put16(directory, 0x0021);
            put32(directory, crc);
            put32(directory, static_cast<std::uint32_t>(packed.data.size()));
            put32(directory, size);
            put16(directory, static_cast<std::uint16_t>(spec.name.size()));
            put16(directory, 0);
            put16(directory, 0);
            put16(directory, 0);
            put16(directory, 0);
            put32(directory, 0644u << 16);
            put32(directory, offset);
            directory += spec.name;
        }
        std::uint32_t directory_offset = static_cast<std::uint32_t>(out.size());
        out += directory;
        put32(out, 0x06054b50);
        put16(out, 0);
        put16(out, 0);
        put16(out, static_cast<std::uint16_t>(m_specs.size()));
        put16(out, static_cast<std::uint16_t>(m_specs.size()));
        put32(out, static_cast<std::uint32_t>(directory.size()));
        put32(out, directory_offset);
        put16(out, 0);
        return out;
    }

private:
    struct Packed {
        std::string data;
        std::uint32_t size = 0;
        std::uint32_t crc = 0;
    };

    static Packed pack(const ZipEntrySpec& spec) {
        Packed packed;
        uLong crc = crc32(0, nullptr, 0);
        std::uint64_t size = 0;
        z_stream stream{};
        if (spec.deflate)
            deflateInit2(&stream, spec.repeat > 1 ? 9 : 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        auto deflate_piece = [&](std::string_view piece, int flush) {
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
            stream.avail_in = static_cast<uInt>(piece.size());
            char buffer[1 << 16];
            do {
                stream.next_out = reinterpret_cast<Bytef*>(buffer);
                stream.avail_out = sizeof buffer;
                deflate(&stream, flush);
                packed.data.append(buffer, sizeof buffer - stream.avail_out);
            } while (stream.avail_out == 0);
        };
        spec.content([&](std::string_view piece) {
            crc = crc32(crc, reinterpret_cast<const Bytef*>(piece.data()),
                        static_cast<uInt>(piece.size()));
            size += piece.size();
            if (spec.deflate)
                deflate_piece(piece, Z_NO_FLUSH);
            else
                packed.data.append(piece);
        });
        if (spec.deflate && spec.repeat > 1) {
            // A full flush leaves no reference to earlier data: the blocks of
            // one copy decode the same wherever they stand.
            deflate_piece({}, Z_FULL_FLUSH);
            deflateEnd(&stream);
            std::string one = std::move(packed.data);
            packed.data.clear();
            uLong one_crc = crc;
            for (std::uint32_t i = 0; i < spec.repeat; ++i) {
                packed.data += one;
                if (i > 0)
                    crc = crc32_combine(crc, one_crc, static_cast<z_off_t>(size));
            }
            packed.data += std::string("\x03\x00", 2); // a final empty block
            size *= spec.repeat;
        } else if (spec.deflate) {
            deflate_piece({}, Z_FINISH);
            deflateEnd(&stream);
        }
        packed.size =
            static_cast<std::uint32_t>(size); // wraps past 4 GiB, as a lying archive would
        packed.crc = static_cast<std::uint32_t>(crc);
        return packed;
    }

    static void put16(std::string& out, std::uint16_t value) {
        out.push_back(static_cast<char>(value & 0xff));
        out.push_back(static_cast<char>(value >> 8));
    }
    static void put32(std::string& out, std::uint32_t value) {
        put16(out, static_cast<std::uint16_t>(value & 0xffff));
        put16(out, static_cast<std::uint16_t>(value >> 16));
    }

    std::vector<ZipEntrySpec> m_specs;
};

} // namespace kesmo::project::testing
