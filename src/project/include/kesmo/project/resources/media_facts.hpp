#pragma once

// Facts of audio and video files, probed with the media libraries: the
// length and, for video, the picture size.

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::project {

// The media facts of a file on disk: an object with `duration_ms` (the
// duration in seconds times 1000, rounded half away from zero, at least 0;
// 0 when unknown) and, with a video stream, `width` and `height`. Nothing
// when the file can't be probed or holds no audio or video stream.
[[nodiscard]] std::optional<json::Value> media_dimensions(const std::filesystem::path& path);

// The media facts of file bytes: written to a temporary file named with the
// file name's extension, probed and removed. Nothing without an extension or
// when the file can't be written.
[[nodiscard]] std::optional<json::Value> probe_resource_media(std::string_view bytes,
                                                              std::string_view file_name);

// The same for bytes that a writer streams into the temporary file piece by
// piece, so that a large file never sits in memory. A failure of the writer
// gives nothing.
using MediaBytesWriter =
    std::function<Result<void>(const std::function<Result<void>(std::string_view)>& put)>;
[[nodiscard]] std::optional<json::Value> probe_streamed_media(std::string_view file_name,
                                                              const MediaBytesWriter& write);

} // namespace kesmo::project
