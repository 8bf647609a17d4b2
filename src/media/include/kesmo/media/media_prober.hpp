#pragma once

// The media facts the model asks for (lengths and picture sizes), read with
// FFmpeg. FFmpeg's libraries are loaded when a prober is made, not linked,
// so the program starts without them; facts are then unknown.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <kesmo/error.hpp>
#include <kesmo/project/model/resources/media_facts.hpp>

namespace kesmo::media {

namespace ffmpeg {
class Library;
}

// The shared objects a prober loads.
struct LibraryNames {
    std::string format; // libavformat
    std::string util;   // libavutil
};

// The names of the FFmpeg this program was built against
// ("libavformat.so.59" and "libavutil.so.57" for FFmpeg 5.1).
[[nodiscard]] LibraryNames default_library_names();

class FfmpegProber final : public project::MediaProber {
public:
    // Loads the libraries. Fails with "Cannot load the media libraries: "
    // and what the loader says (a missing file, a missing function, another
    // major version than the one built against).
    [[nodiscard]] static Result<FfmpegProber>
    load(const LibraryNames& names = default_library_names());

    // Opens the file as FFmpeg's demuxers see fit (by its contents and its
    // extension), never reaching the network: the length of the container,
    // else of the first audio or video stream, and the first video stream's
    // picture size.
    [[nodiscard]] std::optional<project::MediaFacts>
    probe(const std::filesystem::path& path) const override;

private:
    explicit FfmpegProber(std::shared_ptr<const ffmpeg::Library> library);

    std::shared_ptr<const ffmpeg::Library> m_library;
};

// The prober this process shares, loaded at the first call. Null when the
// libraries can't be loaded: the first call then writes one line saying why
// to standard error, and every media fact stays unknown.
[[nodiscard]] const project::MediaProber* shared_media_prober();

} // namespace kesmo::media
