#pragma once

// Runs programs for the media worker's tests: the worker itself, and ffmpeg
// and ffprobe to check what it wrote.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kesmo::media_worker::testing {

struct ProgramRun {
    // The exit status, or minus the signal that ended the program.
    int status = 0;
    std::string out;
    std::string err;
    // The program outlived the time limit and was killed.
    bool timed_out = false;
};

struct RunOptions {
    // Written to the program's standard input, which is then closed.
    std::string input;
    // Standard input taken from this descriptor instead of `input`.
    std::optional<int> input_fd;
    // Limit of the program's address space, in bytes.
    std::optional<std::size_t> address_space_limit;
    std::chrono::seconds time_limit{60};
    // Called once the program has been started.
    std::function<void()> after_start;
};

// Runs `words` (the program, found on PATH when it has no slash, and its
// arguments) to its end.
[[nodiscard]] ProgramRun run_program(const std::vector<std::string>& words,
                                     const RunOptions& options = {});

// The built kesmo-media.
[[nodiscard]] std::string worker_program();

// The last line of a text whose lines end with a line feed.
[[nodiscard]] std::string last_line(const std::string& text);

// A fresh folder, removed with everything in it at the end of the test.
class TempFolder {
public:
    TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }
    [[nodiscard]] std::string file(const std::string& name) const {
        return (m_path / name).string();
    }

private:
    std::filesystem::path m_path;
};

// `count` frames of RGB24 noise, the same for the same seed.
[[nodiscard]] std::string noise_frames(int width, int height, int count, unsigned seed = 1);

} // namespace kesmo::media_worker::testing
