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

// Probes a file on disk: {`duration_ms`, plus `width` and `height` when it
// has video}. `duration_ms` is whole milliseconds, rounded half away from
// zero, never negative, 0 if the length is unknown. Nothing when the file
// cannot be probed or has neither audio nor video.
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
