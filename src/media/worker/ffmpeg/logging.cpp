#include "ffmpeg/logging.hpp"

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <mutex>

#include <unistd.h>

namespace kesmo::media_worker::ffmpeg {

namespace {

// FFmpeg may log from its own threads.
std::mutex held_mutex;
std::array<char, 16384> held;
std::size_t held_size = 0;
int print_prefix = 1;

void hold_line(void* context, int level, const char* format, va_list arguments) {
    if (level > av_log_get_level()) {
        return;
    }
    const std::lock_guard lock(held_mutex);
    // A line formatted into a buffer of its own size, so that no memory is
    // asked for while memory may be what failed.
    std::array<char, 1024> line{};
    av_log_format_line2(context, level, format, arguments, line.data(),
                        static_cast<int>(line.size()), &print_prefix);
    const std::size_t length = ::strnlen(line.data(), line.size());
    const std::size_t kept = std::min(length, held.size() - held_size);
    std::memcpy(held.data() + held_size, line.data(), kept);
    held_size += kept;
}

} // namespace

void hold_error_lines() {
    av_log_set_level(AV_LOG_ERROR);
    av_log_set_callback(hold_line);
}

void write_held_lines() {
    const std::lock_guard lock(held_mutex);
    std::size_t written = 0;
    while (written < held_size) {
        const ssize_t count = ::write(STDERR_FILENO, held.data() + written, held_size - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        written += static_cast<std::size_t>(count);
    }
    held_size = 0;
}

} // namespace kesmo::media_worker::ffmpeg
