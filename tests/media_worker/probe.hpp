#pragma once

// What ffprobe and ffmpeg read from a file the worker wrote.

#include <map>
#include <string>
#include <vector>

namespace kesmo::media_worker::testing {

// The entries of one stream ("v:0", "a:0") that ffprobe shows, by name
// ("width", "avg_frame_rate", "nb_read_frames", ...); empty when there is no
// such stream. Frames are counted by decoding.
[[nodiscard]] std::map<std::string, std::string> probe_stream(const std::string& path,
                                                              const std::string& stream);

// One entry of every decoded frame of a stream, for example "pts_time".
[[nodiscard]] std::vector<std::string>
probe_frames(const std::string& path, const std::string& stream, const std::string& entries);

// The video decoded by ffmpeg into RGB24 bytes.
[[nodiscard]] std::string decode_rgb24(const std::string& path);

} // namespace kesmo::media_worker::testing
