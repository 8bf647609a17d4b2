// Exit statuses and messages of kesmo-media, from running the built program.

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program_run.hpp"

namespace kesmo::media_worker::testing {
namespace {

// A 2 × 2 ffv1 job without audio; "{out}" stands for the test's output file.
std::vector<std::string> encode_words(const std::map<int, std::string>& changes = {},
                                      std::vector<std::string> after = {}) {
    std::vector<std::string> words = {"encode", "{out}", "matroska", "2",    "2", "25",    "ffv1",
                                      "bgr0",   "",      "aac",      "fltp", "",  "48000", "2"};
    for (const auto& [position, value] : changes) {
        words.at(static_cast<std::size_t>(position)) = value;
    }
    words.insert(words.end(), after.begin(), after.end());
    return words;
}

const std::string one_frame(12, '\x40');

enum class Stderr { only_the_message, ffmpeg_lines_before };

struct StatusCase {
    std::string name;
    std::vector<std::string> arguments; // after the program's name
    std::string input;
    int status;
    std::string message; // the last line on standard error when the status is 1
    Stderr stderr_holds = Stderr::only_the_message;
};

void PrintTo(const StatusCase& row, std::ostream* out) {
    *out << row.name;
}

std::vector<StatusCase> status_cases() {
    using enum Stderr;
    std::vector<std::string> twelve = encode_words();
    twelve.pop_back();
    std::vector<std::string> other_case = encode_words();
    other_case[0] = "Encode";
    std::vector<std::string> other_command = encode_words();
    other_command[0] = "decode";
    return {
        // Usage errors: status 2, nothing written anywhere.
        {"no_arguments", {}, one_frame, 2, ""},
        {"encode_with_twelve_arguments", twelve, one_frame, 2, ""},
        {"subcommand_in_another_case", other_case, one_frame, 2, ""},
        {"another_subcommand", other_command, one_frame, 2, ""},

        // Finished jobs.
        {"one_whole_frame", encode_words(), one_frame, 0, ""},
        {"plus_sign_before_a_number", encode_words({{3, "+2"}}), one_frame, 0, ""},
        {"two_options_the_encoder_uses", encode_words({{8, "level=3:context=1"}}), one_frame, 0,
         ""},
        {"unknown_audio_encoder_without_audio", encode_words({{9, "nosuch"}, {10, "nosuch"}}),
         one_frame, 0, ""},
        {"words_after_the_graph_ignored",
         encode_words({}, {"anullsrc=r=48000:cl=stereo,atrim=end=0.04[mix]", "more", "words"}),
         one_frame, 0, ""},

        // Numbers.
        {"zero_width", encode_words({{3, "0"}}), one_frame, 1, "Invalid media configuration"},
        {"negative_frame_rate", encode_words({{5, "-1"}}), one_frame, 1,
         "Invalid media configuration"},
        {"three_channels", encode_words({{13, "3"}}), one_frame, 1, "Invalid media configuration"},
        {"zero_sample_rate_without_audio", encode_words({{12, "0"}}), one_frame, 1,
         "Invalid media configuration"},
        {"letter_in_the_width", encode_words({{3, "2x"}}), one_frame, 1,
         "invalid digit found in string"},
        {"empty_width", encode_words({{3, ""}}), one_frame, 1,
         "cannot parse integer from empty string"},
        {"height_past_32_bits", encode_words({{4, "2147483648"}}), one_frame, 1,
         "number too large to fit in target type"},
        {"frame_rate_below_32_bits", encode_words({{5, "-2147483649"}}), one_frame, 1,
         "number too small to fit in target type"},
        {"every_number_parsed_before_ranges", encode_words({{3, "0"}, {13, "two"}}), one_frame, 1,
         "invalid digit found in string"},
        {"width_parsed_before_height", encode_words({{3, "x"}, {4, ""}}), one_frame, 1,
         "invalid digit found in string"},

        // Output, encoder and options.
        {"unknown_container", encode_words({{2, "nosuch"}}), one_frame, 1,
         "Output container: Invalid argument", ffmpeg_lines_before},
        {"encoder_of_another_platform", encode_words({{6, "h264_videotoolbox"}}), one_frame, 1,
         "h264_videotoolbox is unavailable"},
        {"unknown_encoder_option", encode_words({{8, "level=3:nosuch=1"}}), one_frame, 1,
         "Unknown encoder option: nosuch"},
        {"option_without_value", encode_words({{8, "level"}}), one_frame, 1,
         "Parse encoder settings: Invalid argument"},
        {"unknown_pixel_format", encode_words({{7, "nosuch"}}), one_frame, 1,
         "ffv1: Invalid argument", ffmpeg_lines_before},
        {"frame_size_beyond_the_encoder", encode_words({{3, "100000"}, {4, "100000"}}), one_frame,
         1, "ffv1: Invalid argument", ffmpeg_lines_before},
        {"missing_output_folder", encode_words({{1, "{out}-missing/out.mkv"}}), one_frame, 1,
         "Open output: No such file or directory"},

        // Input.
        {"frame_cut_short", encode_words(), one_frame + "\x40\x40\x40\x40\x40\x40", 1,
         "failed to fill whole buffer"},
        {"no_frames", encode_words(), "", 1, "No video frames received"},

        // Audio.
        {"graph_without_mix", encode_words({}, {"sine=d=1[other]"}), one_frame, 1,
         "Configure media graph: Invalid argument", ffmpeg_lines_before},
        {"graph_with_unlabelled_output", encode_words({}, {"sine=d=1"}), one_frame, 1,
         "Configure media filters: Invalid argument", ffmpeg_lines_before},
        {"unknown_audio_encoder_with_audio", encode_words({{9, "nosuch"}}, {"sine=d=1[mix]"}),
         one_frame, 1, "nosuch is unavailable"},
        {"unknown_sample_format_with_audio", encode_words({{10, "nosuch"}}, {"sine=d=1[mix]"}),
         one_frame, 1, "aac: Invalid argument", ffmpeg_lines_before},
    };
}

class WorkerStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(WorkerStatus, EndsWithItsStatusAndMessage) {
    const StatusCase& row = GetParam();
    const TempFolder folder;
    const std::string output = folder.file("out.mkv");
    std::vector<std::string> words = {worker_program()};
    for (std::string word : row.arguments) {
        if (const auto at = word.find("{out}"); at != std::string::npos) {
            word.replace(at, 5, output);
        }
        words.push_back(word);
    }

    RunOptions options;
    options.input = row.input;
    const ProgramRun run = run_program(words, options);

    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, row.status) << run.err;
    EXPECT_EQ(run.out, "");
    switch (row.status) {
    case 0:
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(std::filesystem::is_regular_file(output));
        break;
    case 2:
        EXPECT_EQ(run.err, "");
        EXPECT_FALSE(std::filesystem::exists(output));
        break;
    default:
        EXPECT_EQ(last_line(run.err), row.message) << run.err;
        if (row.stderr_holds == Stderr::only_the_message) {
            EXPECT_EQ(run.err, row.message + "\n");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, WorkerStatus, ::testing::ValuesIn(status_cases()),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace kesmo::media_worker::testing
