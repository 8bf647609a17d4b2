// kesmo-media: encodes raw RGB24 frames from standard input, with audio from
// a filter graph, into one video file. Exit status 0 when the file is
// finished, 1 when the job failed (after one line on standard error), 2 when
// the command line is not an encode command line (nothing written).

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include <sys/uio.h>
#include <unistd.h>

#include "encode_request.hpp"
#include "ffmpeg/av_error.hpp"
#include "ffmpeg/logging.hpp"
#include "run_encode.hpp"

namespace kesmo::media_worker {
namespace {

constexpr int status_finished = 0;
constexpr int status_failed = 1;
constexpr int status_usage = 2;

// Writes the message and its line end straight to the descriptor, asking
// for no memory.
void write_line(std::string_view message) {
    char end = '\n';
    iovec pieces[2] = {{const_cast<char*>(message.data()), message.size()}, {&end, 1}};
    iovec* next = pieces;
    int count = 2;
    while (count > 0) {
        const ssize_t written = ::writev(STDERR_FILENO, next, count);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        auto left = static_cast<std::size_t>(written);
        while (count > 0 && left >= next->iov_len) {
            left -= next->iov_len;
            ++next;
            --count;
        }
        if (count > 0) {
            next->iov_base = static_cast<char*>(next->iov_base) + left;
            next->iov_len -= left;
        }
    }
}

int worker_main(int argc, char** argv) {
    const std::vector<std::string> words(argv, argv + argc);
    ffmpeg::hold_error_lines();
    if (!is_encode_command_line(words)) {
        return status_usage;
    }
    const Result<void> result = run_encode(words, STDIN_FILENO);
    if (!result) {
        if (!ffmpeg::is_memory_failure(result.error())) {
            ffmpeg::write_held_lines();
        }
        write_line(result.error().message);
        // Nothing more may hang or ask for memory: the handlers and
        // destructors that a normal exit runs are skipped, and threads an
        // encoder left behind end with the process.
        ::_exit(status_failed);
    }
    ffmpeg::write_held_lines();
    return status_finished;
}

} // namespace
} // namespace kesmo::media_worker

int main(int argc, char** argv) {
    return kesmo::media_worker::worker_main(argc, argv);
}
