/*
 * Gets the duration and picture size of a media resource from a prober that works on file paths.
 * probe_project_media finds where the bytes lie: a file on disk is probed in place, while bytes in
 * memory or in a container entry are first written to a TemporaryFile by probe_streamed_media.
 * Both ways end in media_dimensions, which turns the facts into JSON. Every failure on the way
 * gives an empty result, not an error.
 */
#include <cerrno>
#include <string>
#include <utility>

#include <stdlib.h>
#include <unistd.h>

#include <kesmo/project/model/resources/media_facts.hpp>
#include <kesmo/project/records/resource_folder.hpp>
#include <kesmo/text/utf8.hpp>

namespace kesmo::project {

namespace {

// The extension of a file name for the temporary file: after the last dot,
// UTF-8, and never able to leave the temporary folder.
std::optional<std::string> probe_extension(std::string_view file_name) {
    // "clip.mp4" gives "mp4"; "clip", ".mp4" and "clip." give nothing, so such names are not
    // probed through a temporary file.
    std::size_t dot = file_name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == file_name.size())
        return std::nullopt;
    std::string_view extension = file_name.substr(dot + 1);
    // A slash would add a path level, and a zero byte would cut the path short in the C calls; the
    // length 2 keeps that zero in the search set.
    if (!text::is_valid_utf8(extension) ||
        extension.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
        return std::nullopt;
    return std::string(extension);
}

// Owns an open descriptor and the file's path; destruction closes the one and removes the other,
// so the path is good only while the object lives.
class TemporaryFile {
public:
    static std::optional<TemporaryFile> create(const std::string& extension) {
        std::error_code error;
        std::filesystem::path folder = std::filesystem::temp_directory_path(error);
        if (error)
            return std::nullopt;
        std::string pattern = (folder / "kesmo-media-XXXXXX.").string() + extension;
        // mkstemps needs the length of what follows the X's: the dot and the extension, 4 for
        // "mp4". It fills in the X's in place, so pattern then holds the real path.
        int fd = ::mkstemps(pattern.data(), static_cast<int>(extension.size() + 1));
        if (fd < 0)
            return std::nullopt;
        return TemporaryFile(fd, std::move(pattern));
    }
    // The source's descriptor becomes -1 so that it is not closed twice.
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
        // write may take only part of the bytes, so the rest is offered again; a call interrupted
        // by a signal is simply repeated.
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

// The object always has duration_ms; width and height are added only when the prober reports a
// picture. A null prober gives nothing.
std::optional<json::Value> media_dimensions(const MediaProber* prober,
                                            const std::filesystem::path& path) {
    std::optional<MediaFacts> facts = prober ? prober->probe(path) : std::nullopt;
    if (!facts)
        return std::nullopt;
    json::Object object{{"duration_ms", json::Value::number(std::to_string(facts->duration_ms))}};
    if (facts->picture) {
        object.set("width", json::Value::integer(facts->picture->width));
        object.set("height", json::Value::integer(facts->picture->height));
    }
    return json::Value(std::move(object));
}

std::optional<json::Value> probe_streamed_media(const MediaProber* prober,
                                                std::string_view file_name,
                                                const MediaBytesWriter& write) {
    // Checked first so that no file is created or filled when nothing could probe it.
    if (!prober)
        return std::nullopt;
    std::optional<std::string> extension = probe_extension(file_name);
    if (!extension)
        return std::nullopt;
    std::optional<TemporaryFile> file = TemporaryFile::create(*extension);
    if (!file)
        return std::nullopt;
    // The writer calls back with one piece or many, each appended in turn. The bytes go out
    // unbuffered, so the prober can read them by path while the descriptor is still open.
    if (!write([&](std::string_view piece) { return file->write(piece); }))
        return std::nullopt;
    return media_dimensions(prober, file->path());
}

std::optional<json::Value> probe_resource_media(const MediaProber* prober, std::string_view bytes,
                                                std::string_view file_name) {
    return probe_streamed_media(prober, file_name, [&](const auto& put) { return put(bytes); });
}

std::optional<json::Value> probe_project_media(const MediaProber* prober,
                                               const ProjectState& project, ResourceSource& source,
                                               const std::string& file_name) {
    if (!check_project_resource_filename(file_name))
        return std::nullopt;
    // Unsaved bytes are probed where they are held, never copied in memory; a
    // large pending file already lies in a private file named with its
    // extension.
    if (auto held = project.file_set.find(file_name); held != project.file_set.end())
        return probe_resource_media(prober, held->second.contents.view(), file_name);
    if (auto pending = project.renamed_files.find(file_name);
        pending != project.renamed_files.end()) {
        // A pending entry holds either a file or memory: when file() is null, memory() is
        // dereferenced without a check.
        if (const std::filesystem::path* file = pending->second.file())
            return media_dimensions(prober, *file);
        return probe_resource_media(prober, *pending->second.memory(), file_name);
    }
    // In a folder project the resource is already a file, so it is probed where it lies; other
    // sources are streamed into a temporary file below.
    if (auto* folder = std::get_if<FolderSource>(&source)) {
        Result<std::filesystem::path> path = canonical_resource_path(folder->folder, file_name);
        return path ? media_dimensions(prober, *path) : std::nullopt;
    }
    return probe_streamed_media(prober, file_name, [&](const auto& put) {
        return stream_project_entry(source, file_name, put);
    });
}

} // namespace kesmo::project
