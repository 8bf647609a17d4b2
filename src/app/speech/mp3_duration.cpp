/*
 * Measures how long an MP3 held in memory plays. mp3_duration gives mpg123 a MemoryStream through
 * read_memory and seek_memory, lets it scan the whole stream, then turns the sample count and rate
 * into nanoseconds. Bytes that cannot be opened and scanned, or that show no positive rate and
 * length, give an empty optional.
 */
#include <cstring>
#include <memory>
#include <mutex>

#include <mpg123.h>

#include <kesmo/app/speech/mp3_duration.hpp>

namespace kesmo::app::speech {

namespace {

struct HandleDeleter {
    void operator()(mpg123_handle* handle) const {
        mpg123_close(handle);
        mpg123_delete(handle);
    }
};
using Mpg123Handle = std::unique_ptr<mpg123_handle, HandleDeleter>;

// The bytes as a seekable stream, so the decoder can scan every frame.
struct MemoryStream {
    std::string_view bytes;
    // Both callbacks keep this between 0 and bytes.size(); read_memory's unsigned subtraction
    // would wrap if it ever went past the end.
    std::size_t position = 0;
};

ssize_t read_memory(void* user, void* buffer, std::size_t size) {
    auto* stream = static_cast<MemoryStream*>(user);
    // At the end of the bytes this is 0, which mpg123 takes as end of file.
    const std::size_t count = std::min(size, stream->bytes.size() - stream->position);
    std::memcpy(buffer, stream->bytes.data() + stream->position, count);
    stream->position += count;
    return static_cast<ssize_t>(count);
}

off_t seek_memory(void* user, off_t offset, int whence) {
    auto* stream = static_cast<MemoryStream*>(user);
    const off_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? static_cast<off_t>(stream->position)
                                            : static_cast<off_t>(stream->bytes.size());
    const off_t target = base + offset;
    // The position just past the last byte is a valid target. A refused seek leaves the old
    // position in place.
    if (target < 0 || target > static_cast<off_t>(stream->bytes.size()))
        return -1;
    stream->position = static_cast<std::size_t>(target);
    return target;
}

} // namespace

std::optional<std::chrono::nanoseconds> mp3_duration(std::string_view bytes) {
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
    int error = MPG123_OK;
    Mpg123Handle handle(mpg123_new(nullptr, &error));
    if (!handle)
        return std::nullopt;
    mpg123_handle* decoder = handle.get();
    // Every frame counts; no decoder noise on standard error.
    mpg123_param(decoder, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
    mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    MemoryStream stream{bytes};
    if (mpg123_replace_reader_handle(decoder, read_memory, seek_memory, nullptr) != MPG123_OK ||
        mpg123_open_handle(decoder, &stream) != MPG123_OK || mpg123_scan(decoder) != MPG123_OK)
        return std::nullopt;
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(decoder, &rate, &channels, &encoding) != MPG123_OK || rate <= 0)
        return std::nullopt;
    const off_t samples = mpg123_length(decoder);
    if (samples <= 0)
        return std::nullopt;
    // Whole seconds are split off first so that the multiplication by a billion stays small. With
    // 66150 samples at 44100 Hz, whole is 1 and rest is 22050, giving 1 s plus 500,000,000 ns.
    const auto whole = samples / rate;
    const auto rest = samples % rate;
    return std::chrono::seconds(whole) + std::chrono::nanoseconds(rest * 1'000'000'000LL / rate);
}

} // namespace kesmo::app::speech
