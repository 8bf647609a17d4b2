#include "probe.hpp"

#include <sstream>

#include <gtest/gtest.h>

#include "program_run.hpp"

namespace kesmo::media_worker::testing {

namespace {

std::string run_checked(const std::vector<std::string>& words) {
    const ProgramRun run = run_program(words);
    EXPECT_EQ(run.status, 0) << words.front() << ": " << run.err;
    return run.out;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

} // namespace

std::map<std::string, std::string> probe_stream(const std::string& path,
                                                const std::string& stream) {
    std::map<std::string, std::string> entries;
    const std::string out =
        run_checked({"ffprobe", "-v", "error", "-count_frames", "-select_streams", stream,
                     "-show_entries", "stream", "-of", "default=noprint_wrappers=1", path});
    for (const std::string& line : lines_of(out)) {
        if (const auto equals = line.find('='); equals != std::string::npos) {
            entries.emplace(line.substr(0, equals), line.substr(equals + 1));
        }
    }
    return entries;
}

std::vector<std::string> probe_frames(const std::string& path, const std::string& stream,
                                      const std::string& entries) {
    return lines_of(run_checked({"ffprobe", "-v", "error", "-select_streams", stream,
                                 "-show_entries", "frame=" + entries, "-of", "csv=p=0", path}));
}

std::string decode_rgb24(const std::string& path) {
    return run_checked({"ffmpeg", "-v", "error", "-i", path, "-map", "0:v", "-f", "rawvideo",
                        "-pix_fmt", "rgb24", "-"});
}

} // namespace kesmo::media_worker::testing
