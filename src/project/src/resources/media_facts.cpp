#include <cerrno>
#include <cmath>
#include <limits>
#include <mutex>
#include <string>

#include <stdlib.h>
#include <unistd.h>

#include <kesmo/project/resources/media_facts.hpp>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include <kesmo/text/utf8.hpp>

namespace kesmo::project {

namespace {

struct InputCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using FormatContext = std::unique_ptr<AVFormatContext, InputCloser>;

void quiet_media_logging() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// Seconds to whole milliseconds (half away from zero), kept within
// [0, UINT64_MAX].
std::uint64_t milliseconds(double seconds) {
    double ms = std::round(seconds * 1000);
    if (!(ms > 0))
        return 0;
    if (ms >= 18446744073709551615.0)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(ms);
}

bool is_quarter_turn(const AVStream* stream) {
    const std::uint8_t* matrix =
        av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!matrix)
        return false;
    double rotation = av_display_rotation_get(reinterpret_cast<const std::int32_t*>(matrix));
    if (std::isnan(rotation))
        return false;
    long turns = std::lround(std::fabs(rotation) / 90);
    return turns % 2 == 1;
}

// The extension of a file name for the temporary file: after the last dot,
// UTF-8, and never able to leave the temporary folder.
std::optional<std::string> probe_extension(std::string_view file_name) {
    std::size_t dot = file_name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == file_name.size())
        return std::nullopt;
    std::string_view extension = file_name.substr(dot + 1);
    if (!text::is_valid_utf8(extension) ||
        extension.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
        return std::nullopt;
    return std::string(extension);
}

class TemporaryFile {
public:
    static std::optional<TemporaryFile> create(const std::string& extension) {
        std::error_code error;
        std::filesystem::path folder = std::filesystem::temp_directory_path(error);
        if (error)
            return std::nullopt;
        std::string pattern = (folder / "kesmo-media-XXXXXX.").string() + extension;
        int fd = ::mkstemps(pattern.data(), static_cast<int>(extension.size() + 1));
        if (fd < 0)
            return std::nullopt;
        return TemporaryFile(fd, std::move(pattern));
    }
    TemporaryFile(TemporaryFile&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path)) {}
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    ~TemporaryFile() {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }

    [[nodiscard]] Result<void> write(std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t written = ::write(m_fd, bytes.data(), bytes.size());
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return fail("Cannot write the media file", ErrorKind::io);
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
        return {};
    }
    [[nodiscard]] const std::string& path() const { return m_path; }

private:
    TemporaryFile(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}

    int m_fd;
    std::string m_path;
};

} // namespace

std::optional<json::Value> media_dimensions(const std::filesystem::path& path) {
    quiet_media_logging();
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, path.c_str(), nullptr, nullptr) < 0)
        return std::nullopt;
    FormatContext context(opened);
    if (avformat_find_stream_info(context.get(), nullptr) < 0)
        return std::nullopt;

    const AVStream* first_media = nullptr;
    const AVStream* first_video = nullptr;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        AVMediaType type = stream->codecpar->codec_type;
        if (!first_media && (type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_VIDEO))
            first_media = stream;
        if (!first_video && type == AVMEDIA_TYPE_VIDEO)
            first_video = stream;
    }
    if (!first_media)
        return std::nullopt;

    double seconds = 0;
    if (context->duration != AV_NOPTS_VALUE)
        seconds = static_cast<double>(context->duration) / AV_TIME_BASE;
    else if (first_media->duration != AV_NOPTS_VALUE)
        seconds = static_cast<double>(first_media->duration) * av_q2d(first_media->time_base);
    json::Object facts{{"duration_ms", json::Value::number(std::to_string(milliseconds(seconds)))}};
    if (first_video) {
        std::int64_t width = first_video->codecpar->width;
        std::int64_t height = first_video->codecpar->height;
        if (is_quarter_turn(first_video))
            std::swap(width, height);
        facts.set("width", json::Value::integer(width));
        facts.set("height", json::Value::integer(height));
    }
    return json::Value(std::move(facts));
}

std::optional<json::Value> probe_streamed_media(std::string_view file_name,
                                                const MediaBytesWriter& write) {
    std::optional<std::string> extension = probe_extension(file_name);
    if (!extension)
        return std::nullopt;
    std::optional<TemporaryFile> file = TemporaryFile::create(*extension);
    if (!file)
        return std::nullopt;
    if (!write([&](std::string_view piece) { return file->write(piece); }))
        return std::nullopt;
    return media_dimensions(file->path());
}

std::optional<json::Value> probe_resource_media(std::string_view bytes,
                                                std::string_view file_name) {
    return probe_streamed_media(file_name, [&](const auto& put) { return put(bytes); });
}

} // namespace kesmo::project
