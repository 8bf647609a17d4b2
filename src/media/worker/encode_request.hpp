#pragma once

// The encode command line: "encode" and 13 positional arguments, optionally a
// 14th with the audio filter graph.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <kesmo/error.hpp>

namespace kesmo::media_worker {

struct EncodeRequest {
    std::string output_path;
    std::string container;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t frame_rate = 0;
    std::string video_encoder;
    std::string pixel_format;
    std::string video_options;
    std::string audio_encoder;
    std::string sample_format;
    std::string audio_options;
    std::int32_t sample_rate = 0;
    std::int32_t channels = 0;
    // Present when the job has audio: a filter graph whose last output is "[mix]".
    std::optional<std::string> audio_graph;
};

// True when the words (the program's name first) are "encode" followed by at
// least 13 arguments; anything else is a usage error.
[[nodiscard]] bool is_encode_command_line(std::span<const std::string> words);

// A signed 32-bit decimal number with an optional leading "+" or "-". Fails
// with "cannot parse integer from empty string", "invalid digit found in
// string", "number too large to fit in target type" or "number too small to
// fit in target type".
[[nodiscard]] Result<std::int32_t> parse_decimal_i32(std::string_view text);

// Reads an encode command line (see is_encode_command_line). The numbers are
// parsed in the order width, height, frame rate, sample rate, channels; then
// any of them out of range fails with "Invalid media configuration", the
// audio numbers included when there is no audio.
[[nodiscard]] Result<EncodeRequest> parse_encode_request(std::span<const std::string> words);

} // namespace kesmo::media_worker
