#pragma once

// The sound track: a filter graph that mixes the whole track from its own
// sources, converted to the audio encoder's format and encoded in step with
// the video.

#include <cstdint>
#include <optional>
#include <string_view>

#include <kesmo/error.hpp>

#include "encode_request.hpp"
#include "ffmpeg/encoder.hpp"
#include "ffmpeg/owners.hpp"

namespace kesmo::media_worker::ffmpeg {

struct AudioMix {
    EncodedStream encoded;
    FilterGraph graph;
    AVFilterContext* sink = nullptr; // owned by the graph
    Frame frame;
    std::int64_t next_pts = 0; // samples handed to the encoder so far
};

// Adds the audio stream and builds its graph when the request has one; none
// otherwise. Fails with the encoder messages of open_video_stream and
// open_encoder, "Filter graph is unavailable", "Audio sample format is
// unavailable", the messages of build_audio_graph, or "Media frame is
// unavailable".
[[nodiscard]] Result<std::optional<AudioMix>> open_audio(AVFormatContext& output,
                                                         const EncodeRequest& request);

// Creates the buffer sink "sink", links the text's "[out]" to it and
// configures the graph; returns the sink. Fails with "abuffersink is
// unavailable", "Create filter sink: ...", "Filter output is unavailable",
// "Filter output label is unavailable", "Configure media filters: ..." or
// "Configure media graph: ...".
[[nodiscard]] Result<AVFilterContext*> build_audio_graph(AVFilterGraph& graph,
                                                         std::string_view text);

// Encodes at most one frame from the sink; false once the mix has ended.
// Fails with "Mix audio: ..." or the messages of encode_frame.
[[nodiscard]] Result<bool> pull_audio(AudioMix& audio, AVFormatContext& output, AVPacket& packet);

// Encodes audio until it reaches the end of `video_frames` frames of video,
// or the mix ends.
[[nodiscard]] Result<void> keep_up_with_video(AudioMix& audio, AVFormatContext& output,
                                              AVPacket& packet, std::int64_t video_frames,
                                              std::int32_t frame_rate);

// Encodes the rest of the mix and flushes the audio encoder.
[[nodiscard]] Result<void> finish_audio(AudioMix& audio, AVFormatContext& output, AVPacket& packet);

} // namespace kesmo::media_worker::ffmpeg
