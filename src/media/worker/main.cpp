// kesmo-media: encodes raw RGB24 frames from standard input, with audio from
// a filter graph, into one video file. Exit status 0 when the file is
// finished, 1 when the job failed (after one line on standard error), 2 when
// the command line is not an encode command line (nothing written).

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "encode_request.hpp"
#include "ffmpeg/logging.hpp"
#include "run_encode.hpp"

namespace kesmo::media_worker {
namespace {

constexpr int status_finished = 0;
constexpr int status_failed = 1;
constexpr int status_usage = 2;

int worker_main(int argc, char** argv) {
    const std::vector<std::string> words(argv, argv + argc);
    ffmpeg::log_errors_only();
    if (!is_encode_command_line(words)) {
        return status_usage;
    }
    const Result<void> result = run_encode(words, STDIN_FILENO);
    if (!result) {
        const std::string line = result.error().message + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        return status_failed;
    }
    return status_finished;
}

} // namespace
} // namespace kesmo::media_worker

int main(int argc, char** argv) {
    return kesmo::media_worker::worker_main(argc, argv);
}
