#pragma once

// What the build-time packers share: reading a file, Brotli at its highest
// quality, byte arrays written as C++ and a generated source put in place
// whole.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <brotli/encode.h>

namespace kesmo::packing {

inline bool read_file(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

inline bool is_identifier(const std::string& name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9'))
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_'))
            return false;
    return true;
}

inline std::optional<std::vector<std::uint8_t>> compress(const std::string& data, bool text) {
    std::vector<std::uint8_t> stream(BrotliEncoderMaxCompressedSize(data.size()));
    std::size_t size = stream.size();
    if (stream.empty() ||
        !BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW,
                               text ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC, data.size(),
                               reinterpret_cast<const std::uint8_t*>(data.data()), &size,
                               stream.data()))
        return std::nullopt;
    stream.resize(size);
    return stream;
}

// `constexpr unsigned char <name>[] = {...};`
inline void write_byte_array(std::ostringstream& out, const std::string& name,
                             const std::vector<std::uint8_t>& bytes) {
    out << "constexpr unsigned char " << name << "[] = {";
    char hex[8];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i % 16 == 0)
            out << "\n   ";
        std::snprintf(hex, sizeof hex, " 0x%02x,", bytes[i]);
        out << hex;
    }
    out << "\n};\n";
}

// Written beside the target and renamed, so an interrupted build never
// leaves half a source behind.
inline bool write_source(const std::string& output, const std::string& text, const char* tool) {
    const std::string temporary = output + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            std::fprintf(stderr, "%s: cannot write %s\n", tool, temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), output.c_str()) != 0) {
        std::fprintf(stderr, "%s: cannot write %s\n", tool, output.c_str());
        return false;
    }
    return true;
}

} // namespace kesmo::packing
