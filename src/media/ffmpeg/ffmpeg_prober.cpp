#include <cmath>
#include <limits>
#include <utility>

#include <kesmo/media/media_prober.hpp>

#include "ffmpeg/library.hpp"

namespace kesmo::media {

namespace {

// Seconds to whole milliseconds, half away from zero, clamped to 0 and the
// largest unsigned 64-bit value.
std::uint64_t milliseconds(double seconds) {
    double ms = std::round(seconds * 1000);
    if (!(ms > 0))
        return 0;
    if (ms >= 18446744073709551615.0)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(ms);
}

} // namespace

LibraryNames default_library_names() {
    return {"libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
            "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR)};
}

FfmpegProber::FfmpegProber(std::shared_ptr<const ffmpeg::Library> library)
    : m_library(std::move(library)) {}

Result<FfmpegProber> FfmpegProber::load(const LibraryNames& names) {
    return FfmpegProber(KESMO_TRY(ffmpeg::Library::load(names)));
}

std::optional<project::MediaFacts> FfmpegProber::probe(const std::filesystem::path& path) const {
    std::optional<ffmpeg::InputContext> context = m_library->open_input(path);
    if (!context)
        return std::nullopt;

    const AVStream* first_media = nullptr;
    const AVStream* first_video = nullptr;
    for (unsigned i = 0; i < (*context)->nb_streams; ++i) {
        const AVStream* stream = (*context)->streams[i];
        AVMediaType type = stream->codecpar->codec_type;
        if (!first_media && (type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_VIDEO))
            first_media = stream;
        if (!first_video && type == AVMEDIA_TYPE_VIDEO)
            first_video = stream;
    }
    if (!first_media)
        return std::nullopt;

    double seconds = 0;
    if ((*context)->duration != AV_NOPTS_VALUE)
        seconds = static_cast<double>((*context)->duration) / AV_TIME_BASE;
    else if (first_media->duration != AV_NOPTS_VALUE)
        seconds = static_cast<double>(first_media->duration) * av_q2d(first_media->time_base);
    project::MediaFacts facts{milliseconds(seconds), std::nullopt};
    if (first_video) {
        std::int64_t width = first_video->codecpar->width;
        std::int64_t height = first_video->codecpar->height;
        if (m_library->is_quarter_turn(first_video))
            std::swap(width, height);
        facts.picture = project::MediaFacts::PictureSize{width, height};
    }
    return facts;
}

} // namespace kesmo::media
