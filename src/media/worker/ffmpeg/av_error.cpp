#include "ffmpeg/av_error.hpp"

extern "C" {
#include <libavutil/error.h>
}

#include <array>
#include <cerrno>
#include <string>

namespace kesmo::media_worker::ffmpeg {

Result<void> check_av(int result, std::string_view context) {
    if (result >= 0) {
        return {};
    }
    if (result == AVERROR(ENOMEM)) {
        return out_of_memory();
    }
    std::array<char, 256> text{};
    // For codes it does not know, av_strerror still writes a generic text.
    av_strerror(result, text.data(), text.size());
    std::string message(context);
    message += ": ";
    message += text.data();
    return fail(std::move(message));
}

std::unexpected<Error> unavailable(std::string_view what) {
    std::string message(what);
    message += " is unavailable";
    return fail(std::move(message));
}

} // namespace kesmo::media_worker::ffmpeg

namespace kesmo::media_worker::ffmpeg {

std::unexpected<Error> out_of_memory() {
    return fail("Out of memory");
}

bool is_memory_failure(const Error& error) {
    return error.message == "Out of memory" || error.message == "Video frame is too large";
}

} // namespace kesmo::media_worker::ffmpeg
