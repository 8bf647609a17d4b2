#pragma once

namespace kesmo::media_worker::ffmpeg {

// Lets FFmpeg's own messages through to standard error only when they are
// errors.
void log_errors_only();

} // namespace kesmo::media_worker::ffmpeg
