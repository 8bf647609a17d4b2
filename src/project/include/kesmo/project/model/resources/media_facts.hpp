#pragma once

// Facts of audio and video files: the length and, for video, the picture
// size. The model does not read media itself; it asks a `MediaProber`, which
// the media library provides. Without one every fact is unknown, as when a
// file can't be probed.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/storage/containers.hpp>

namespace kesmo::project {

// What a probe found in a file with an audio or video stream.
struct MediaFacts {
    // The duration in seconds times 1000, rounded half away from zero, at
    // least 0; 0 when unknown.
    std::uint64_t duration_ms = 0;
    // The picture of the first video stream as shown (a quarter turn swaps
    // the stored sides); none without a video stream.
    struct PictureSize {
        std::int64_t width = 0;
        std::int64_t height = 0;
    };
    std::optional<PictureSize> picture;
};

// Reads media files. Probes may run on several threads at once.
class MediaProber {
public:
    virtual ~MediaProber() = default;

    // The facts of a file on disk; nothing when it can't be probed or holds
    // no audio or video stream.
    [[nodiscard]] virtual std::optional<MediaFacts>
    probe(const std::filesystem::path& path) const = 0;
};

// The media facts of a file on disk as an object: `duration_ms` and, with a
// video stream, `width` and `height`. Nothing without a prober or when the
// prober finds nothing.
[[nodiscard]] std::optional<json::Value> media_dimensions(const MediaProber* prober,
                                                          const std::filesystem::path& path);

// The media facts of file bytes: written to a temporary file named with the
// file name's extension, probed and removed. Nothing without a prober,
// without an extension or when the file can't be written.
[[nodiscard]] std::optional<json::Value>
probe_resource_media(const MediaProber* prober, std::string_view bytes, std::string_view file_name);

// The same for bytes that a writer streams into the temporary file piece by
// piece, so that a large file never sits in memory. A failure of the writer
// gives nothing.
using MediaBytesWriter =
    std::function<Result<void>(const std::function<Result<void>(std::string_view)>& put)>;
[[nodiscard]] std::optional<json::Value> probe_streamed_media(const MediaProber* prober,
                                                              std::string_view file_name,
                                                              const MediaBytesWriter& write);

// The media facts of one resource file of the project: a copy waiting in
// the file set (or stored under another name) is probed from its bytes, a
// loose file where it lies, and a package entry streams into the probe's
// temporary file, so a video is never read whole. Nothing when the name is
// refused or the file can't be read or probed.
[[nodiscard]] std::optional<json::Value> probe_project_media(const MediaProber* prober,
                                                             const ProjectState& project,
                                                             ResourceSource& source,
                                                             const std::string& file_name);

} // namespace kesmo::project
