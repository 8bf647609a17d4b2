/*
 * Inflates a Brotli stream held in memory into a string of JSON text, one 4096-byte buffer at a
 * time. The text is returned only when the stream has ended, its input is used up and the result
 * is valid UTF-8. Any failure prints one fixed message to stderr and aborts the process, so
 * callers have no error to handle.
 */
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <brotli/decode.h>

#include <kesmo/json/embedded_json.hpp>
#include <kesmo/text/utf8.hpp>

namespace kesmo::json {

namespace {

[[noreturn]] void stop(const char* message) {
    std::fprintf(stderr, "%s\n", message);
    std::abort();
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
        std::uint8_t* next_out = buffer.data();
        std::size_t available_out = buffer.size();
        const BrotliDecoderResult result = BrotliDecoderDecompressStream(
            decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        // Comes before the result is tested, because the call that reports success may also have
        // written the last bytes.
        text.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
        if (result == BROTLI_DECODER_RESULT_SUCCESS)
            break;
        // Input that ends before the stream does, or bytes that are no stream.
        if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT)
            stop(fault);
    }
    // Input left over after success lies behind the end of the stream and is refused too.
    if (available_in != 0 || !text::is_valid_utf8(text))
        stop(fault);
    return text;
}

} // namespace kesmo::json
