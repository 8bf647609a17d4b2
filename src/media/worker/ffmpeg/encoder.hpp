#pragma once

// One encoded stream of the output: finding and opening its encoder, and
// passing frames through it into the output.

#include <string_view>

#include <kesmo/error.hpp>

#include "ffmpeg/owners.hpp"

namespace kesmo::media_worker::ffmpeg {

struct EncodedStream {
    AVStream* stream = nullptr; // owned by the output context
    CodecContext context;
};

// Finds the encoder (video or audio) by name, adds a stream to the output and
// makes a context for the encoder. Fails with "<name> is unavailable",
// "Output stream is unavailable" or "Encoder is unavailable".
[[nodiscard]] Result<EncodedStream> open_video_stream(AVFormatContext& output,
                                                      std::string_view encoder_name);

// Opens the encoder with options "key=value:key=value" (or none), then gives
// the stream the encoder's time base and parameters. Fails with "Parse
// encoder settings: ...", "<encoder>: ..." when the encoder refuses,
// "Unknown encoder option: <key>" for an option the encoder did not use, or
// "Configure stream: ...".
[[nodiscard]] Result<void> open_encoder(EncodedStream& encoded, std::string_view options);

// Sends a frame to the encoder (none flushes it) and writes every packet it
// gives back. Fails with "Submit frame: ...", "Receive packet: ..." or
// "Write packet: ...".
[[nodiscard]] Result<void> encode_frame(EncodedStream& encoded, AVFormatContext& output,
                                        AVPacket& packet, const AVFrame* frame);

} // namespace kesmo::media_worker::ffmpeg
