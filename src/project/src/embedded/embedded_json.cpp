/*
 * Decompresses an embedded Brotli stream into a string and checks that the result is UTF-8.
 * Damaged, truncated or overlong input, or a decoder that can't be created, prints a message and
 * aborts, so a returned string is complete.
 */
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include <brotli/decode.h>

#include <kesmo/project/embedded/embedded_json.hpp>

namespace kesmo::project {

namespace {

[[noreturn]] void stop(const char* message) {
    std::fprintf(stderr, "%s\n", message);
    std::abort();
}

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_utf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        int length = 0;
        // Bounds for the second byte, narrowed below for four lead bytes. E0 80 80 is overlong and
        // fails as 80 is below A0; ED A0 80 would be the surrogate U+D800 and fails as A0 is above
        // 9F.
        unsigned char low = 0x80, high = 0xbf;
        if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            if (lead == 0xe0)
                low = 0xa0;
            if (lead == 0xed)
                high = 0x9f;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            if (lead == 0xf0)
                low = 0x90;
            if (lead == 0xf4)
                high = 0x8f;
        } else {
            return false;
        }
        // The length test comes first, so p[1] and the bytes after it are read only when they lie
        // within the text.
        if (end - p < length || p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i < length; ++i)
            if (p[i] < 0x80 || p[i] > 0xbf)
                return false;
        p += length;
    }
    return true;
}

struct DecoderFree {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

} // namespace

std::string read_embedded_json(std::span<const unsigned char> stream) {
    constexpr const char* fault = "embedded JSON resource";
    std::unique_ptr<BrotliDecoderState, DecoderFree> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder)
        stop(fault);
    std::string text;
    std::array<std::uint8_t, 4096> buffer;
    const std::uint8_t* next_in = stream.data();
    std::size_t available_in = stream.size();
    for (;;) {
        // The output window starts afresh each round, whereas next_in and available_in carry the
        // decoder's progress through the input.
        std::uint8_t* next_out = buffer.data();
        std::size_t available_out = buffer.size();
        const BrotliDecoderResult result = BrotliDecoderDecompressStream(
            decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        // Appended before the result is examined, because the round that reports success can also
        // deliver the last bytes.
        text.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
        if (result == BROTLI_DECODER_RESULT_SUCCESS)
            break;
        // Input that ends before the stream does, or bytes that are no stream.
        if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT)
            stop(fault);
    }
    // Bytes left over after the end of the stream count as a fault too.
    if (available_in != 0 || !is_utf8(text))
        stop(fault);
    return text;
}

} // namespace kesmo::project
