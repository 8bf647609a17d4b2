#pragma once

namespace kesmo::media_worker::ffmpeg {

// Keeps FFmpeg's own messages, errors only, instead of printing them as they
// come, so that a job that ends for want of memory can end with its one line
// alone. What does not fit the fixed store is dropped.
void hold_error_lines();

// Writes the messages kept so far to standard error and forgets them. Needs
// no memory beyond what was set aside at start.
void write_held_lines();

} // namespace kesmo::media_worker::ffmpeg
