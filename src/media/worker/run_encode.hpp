#pragma once

#include <span>
#include <string>

#include <kesmo/error.hpp>

namespace kesmo::media_worker {

// Runs one encode job: the command-line words (the program's name first, an
// encode command line) and raw RGB24 frames read from `input` until its end.
// Fails with the message of the step that failed, "No video frames received"
// when the input ends before the first frame, or "failed to fill whole
// buffer" when it ends inside one. A failed job leaves what it wrote of the
// output file.
[[nodiscard]] Result<void> run_encode(std::span<const std::string> words, int input);

} // namespace kesmo::media_worker
