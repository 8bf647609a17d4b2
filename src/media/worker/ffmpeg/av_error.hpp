#pragma once

// The message forms of the worker's FFmpeg failures.

#include <string_view>

#include <kesmo/error.hpp>

namespace kesmo::media_worker::ffmpeg {

// Passes zero and positive results; a negative one fails with the context,
// ": " and FFmpeg's text for the result, or with "Out of memory" when FFmpeg
// could not allocate.
[[nodiscard]] Result<void> check_av(int result, std::string_view context);

// The failure "<what> is unavailable".
[[nodiscard]] std::unexpected<Error> unavailable(std::string_view what);

// The failure of an allocation, wherever it happened. Its message fits in
// the string itself, so that making it needs no more memory.
[[nodiscard]] std::unexpected<Error> out_of_memory();

// True for "Out of memory" and "Video frame is too large": failures that
// FFmpeg's own messages would only repeat.
[[nodiscard]] bool is_memory_failure(const Error& error);

} // namespace kesmo::media_worker::ffmpeg
