#pragma once

// The message forms of the worker's FFmpeg failures.

#include <string_view>

#include <kesmo/error.hpp>

namespace kesmo::media_worker::ffmpeg {

// Passes zero and positive results; a negative one fails with the context,
// ": " and FFmpeg's text for the result.
[[nodiscard]] Result<void> check_av(int result, std::string_view context);

// The failure "<what> is unavailable".
[[nodiscard]] std::unexpected<Error> unavailable(std::string_view what);

} // namespace kesmo::media_worker::ffmpeg
