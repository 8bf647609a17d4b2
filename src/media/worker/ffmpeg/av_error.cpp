#include "ffmpeg/av_error.hpp"

extern "C" {
#include <libavutil/error.h>
}

#include <array>
#include <string>

namespace kesmo::media_worker::ffmpeg {

Result<void> check_av(int result, std::string_view context) {
    if (result >= 0) {
        return {};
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
