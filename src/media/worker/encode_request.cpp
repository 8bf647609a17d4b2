#include "encode_request.hpp"

#include <limits>

namespace kesmo::media_worker {

namespace {

constexpr std::size_t first_argument = 2;
constexpr std::size_t required_arguments = 13;

} // namespace

bool is_encode_command_line(std::span<const std::string> words) {
    return words.size() >= first_argument + required_arguments && words[1] == "encode";
}

Result<std::int32_t> parse_decimal_i32(std::string_view text) {
    if (text.empty()) {
        return fail("cannot parse integer from empty string");
    }
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
        if (text.empty()) {
            return fail("invalid digit found in string");
        }
    }
    // Digits are taken from the left, so the first fault met decides the message.
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return fail("invalid digit found in string");
        }
        const int digit = c - '0';
        value = negative ? value * 10 - digit : value * 10 + digit;
        if (value > std::numeric_limits<std::int32_t>::max()) {
            return fail("number too large to fit in target type");
        }
        if (value < std::numeric_limits<std::int32_t>::min()) {
            return fail("number too small to fit in target type");
        }
    }
    return static_cast<std::int32_t>(value);
}

Result<EncodeRequest> parse_encode_request(std::span<const std::string> words) {
    if (!is_encode_command_line(words)) {
        return fail("Invalid media configuration");
    }
    const auto argument = [&](std::size_t position) -> const std::string& {
        return words[first_argument + position - 1];
    };

    EncodeRequest request;
    request.width = KESMO_TRY(parse_decimal_i32(argument(3)));
    request.height = KESMO_TRY(parse_decimal_i32(argument(4)));
    request.frame_rate = KESMO_TRY(parse_decimal_i32(argument(5)));
    request.sample_rate = KESMO_TRY(parse_decimal_i32(argument(12)));
    request.channels = KESMO_TRY(parse_decimal_i32(argument(13)));
    if (request.width < 1 || request.height < 1 || request.frame_rate < 1 ||
        request.sample_rate < 1 || (request.channels != 1 && request.channels != 2)) {
        return fail("Invalid media configuration");
    }

    request.output_path = argument(1);
    request.container = argument(2);
    request.video_encoder = argument(6);
    request.pixel_format = argument(7);
    request.video_options = argument(8);
    request.audio_encoder = argument(9);
    request.sample_format = argument(10);
    request.audio_options = argument(11);
    if (words.size() > first_argument + required_arguments) {
        request.audio_graph = argument(14);
    }
    return request;
}

} // namespace kesmo::media_worker
