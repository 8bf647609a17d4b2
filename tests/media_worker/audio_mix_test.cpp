// The audio stream that kesmo-media mixes from a filter graph over WAV files.

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "probe.hpp"
#include "program_run.hpp"

namespace kesmo::media_worker::testing {
namespace {

constexpr int frame_count = 7;
constexpr int frame_rate = 24; // the video lasts 7/24 s, about 0.29 s

// A path as a filter graph's "amovie" source reads it.
std::string amovie(const std::string& path) {
    const auto escape = [](const std::string& text, const std::string& special) {
        std::string escaped;
        for (char c : text) {
            if (special.find(c) != std::string::npos || c == ' ') {
                escaped += '\\';
            }
            escaped += c;
        }
        return escaped;
    };
    return "amovie=" + escape("filename=" + escape(path, "\\':"), "\\'[],;");
}

void make_tone(const std::string& path, int sample_rate, int channels, double seconds) {
    const ProgramRun run =
        run_program({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                     "sine=frequency=440:sample_rate=" + std::to_string(sample_rate) +
                         ":duration=" + std::to_string(seconds),
                     "-ac", std::to_string(channels), path});
    ASSERT_EQ(run.status, 0) << run.err;
}

struct AudioCase {
    std::string name;
    std::string container;
    std::string video_encoder;
    std::string pixel_format;
    std::string audio_encoder;
    std::string sample_format;
    int sample_rate;
    int channels;
    // The graph before its sources: "{long}" is a 0.5 s mono tone at 44100 Hz,
    // "{short}" a 0.3 s stereo tone at 22050 Hz.
    std::string graph;
    double seconds;
};

void PrintTo(const AudioCase& row, std::ostream* out) {
    *out << row.name;
}

class WorkerAudio : public ::testing::TestWithParam<AudioCase> {};

TEST_P(WorkerAudio, StreamHasTheRateChannelsAndLengthAsked) {
    const AudioCase& row = GetParam();
    const TempFolder folder;
    const std::string long_tone = folder.file("long.wav");
    const std::string short_tone = folder.file("short.wav");
    make_tone(long_tone, 44100, 1, 0.5);
    make_tone(short_tone, 22050, 2, 0.3);
    std::string graph = row.graph;
    for (const auto& [label, path] : {std::pair{"{long}", long_tone}, {"{short}", short_tone}}) {
        for (auto at = graph.find(label); at != std::string::npos; at = graph.find(label)) {
            graph.replace(at, std::string(label).size(), amovie(path));
        }
    }
    const std::string output = folder.file("out");

    RunOptions options;
    options.input = noise_frames(16, 16, frame_count);
    const ProgramRun run = run_program(
        {worker_program(), "encode", output, row.container, "16", "16", std::to_string(frame_rate),
         row.video_encoder, row.pixel_format, "", row.audio_encoder, row.sample_format, "",
         std::to_string(row.sample_rate), std::to_string(row.channels), graph},
        options);
    ASSERT_EQ(run.status, 0) << run.err;

    const auto audio = probe_stream(output, "a:0");
    ASSERT_FALSE(audio.empty()) << "no audio stream";
    EXPECT_EQ(audio.at("sample_rate"), std::to_string(row.sample_rate));
    EXPECT_EQ(audio.at("channels"), std::to_string(row.channels));

    // Decoded samples, which may run up to one encoder frame past the mix.
    long long samples = 0;
    for (const std::string& count : probe_frames(output, "a:0", "nb_samples")) {
        samples += std::stoll(count);
    }
    const double seconds = static_cast<double>(samples) / row.sample_rate;
    EXPECT_GE(seconds, row.seconds - 0.001);
    EXPECT_LE(seconds, row.seconds + 1024.0 / row.sample_rate + 0.001);

    // The video keeps every frame, whether the mix is longer or shorter.
    EXPECT_EQ(probe_stream(output, "v:0").at("nb_read_frames"), std::to_string(frame_count));
}

INSTANTIATE_TEST_SUITE_P(
    Containers, WorkerAudio,
    ::testing::Values(AudioCase{"aac_stereo_in_mp4_longer_than_the_video", "mp4", "libx264",
                                "yuv420p", "aac", "fltp", 48000, 2,
                                "{long}[a0];{short}[a1];[a0][a1]amix=inputs=2:normalize=0[mix]",
                                0.5},
                      AudioCase{"vorbis_mono_in_webm_shorter_than_the_video", "webm", "libvpx",
                                "yuv420p", "libvorbis", "fltp", 44100, 1,
                                "{long},atrim=end=0.125[mix]", 0.125},
                      AudioCase{"pcm_mono_in_matroska_from_a_stereo_file", "matroska", "ffv1",
                                "bgr0", "pcm_s16le", "s16", 22050, 1, "{short}[mix]", 0.3}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace kesmo::media_worker::testing
