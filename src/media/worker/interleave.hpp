#pragma once

#include <cstdint>

namespace kesmo::media_worker {

// True while the audio handed to its encoder (`audio_samples` at
// `sample_rate`) ends before the video encoded so far (`video_frames` at
// `frame_rate`), compared exactly in 64-bit products.
[[nodiscard]] constexpr bool audio_behind_video(std::int64_t audio_samples,
                                                std::int64_t video_frames, std::int32_t frame_rate,
                                                std::int32_t sample_rate) {
    return audio_samples * frame_rate < video_frames * sample_rate;
}

} // namespace kesmo::media_worker
