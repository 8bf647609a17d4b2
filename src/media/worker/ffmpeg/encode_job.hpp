#pragma once

// One encode job through the FFmpeg libraries: the output file with its video
// stream (and audio stream when the request has a mix), fed one RGB24 frame
// at a time.

#include <cstdint>
#include <memory>
#include <span>

#include <kesmo/error.hpp>

#include "encode_request.hpp"

namespace kesmo::media_worker::ffmpeg {

class EncodeJob {
public:
    // Makes the output, its streams and encoders, writes the container header
    // and prepares the frame buffers. Fails with the message of the first step
    // that fails ("Output container: ...", "<encoder> is unavailable", "Open
    // output: ...", "Video frame is too large", ...).
    [[nodiscard]] static Result<std::unique_ptr<EncodeJob>> open(const EncodeRequest& request);

    EncodeJob(const EncodeJob&) = delete;
    EncodeJob& operator=(const EncodeJob&) = delete;
    ~EncodeJob();

    // Where the next frame is read into: width × 3 × height bytes of RGB24,
    // rows from the top.
    [[nodiscard]] std::span<std::uint8_t> frame_buffer();

    // Converts and encodes the frame in the buffer as the next frame, then
    // lets the audio catch up with the video.
    [[nodiscard]] Result<void> encode_buffered_frame();

    [[nodiscard]] std::int64_t frames_encoded() const;

    // Encodes the rest of the audio, flushes the encoders, writes the trailer
    // and closes the file.
    [[nodiscard]] Result<void> finish();

private:
    struct State;
    explicit EncodeJob(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace kesmo::media_worker::ffmpeg
