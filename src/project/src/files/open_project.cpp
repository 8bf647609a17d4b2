#include <array>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/files/migrations/open_migrations.hpp>
#include <kesmo/project/files/open_project.hpp>
#include <kesmo/project/records/resource_table.hpp>
#include <kesmo/project/storage/containers.hpp>
#include <kesmo/project/storage/digest.hpp>
#include <kesmo/project/timelines/playback_durations.hpp>
#include <kesmo/text/ascii.hpp>
#include <kesmo/text/utf8.hpp>

namespace kesmo::project {

namespace {

// `document.resources` of the manifest: any JSON value, null when missing.
Result<json::Value> read_resource_list(std::string_view text) {
    json::Cursor cursor(text);
    json::Value resources;
    json::ViewFields manifest_fields{"document"};
    KESMO_TRY(cursor.read_object([&](std::string_view key, json::Cursor& c) -> Result<void> {
        if (KESMO_TRY(manifest_fields.see(c, key)) != 0) {
            KESMO_TRY(c.skip_value());
            return {};
        }
        json::ViewFields document_fields{"resources"};
        return c.read_object([&](std::string_view member, json::Cursor& d) -> Result<void> {
            if (KESMO_TRY(document_fields.see(d, member)) == 0)
                resources = KESMO_TRY(d.read_value());
            else
                KESMO_TRY(d.skip_value());
            return {};
        });
    }));
    KESMO_TRY(manifest_fields.require(cursor, {"document"}));
    KESMO_TRY(cursor.finish());
    return resources;
}

bool has_svg_extension(std::string_view name) {
    return text::equals_ignoring_ascii_case(std::filesystem::path(name).extension().native(),
                                            ".svg");
}

// Digests a text file one line at a time (each line keeps its line feed),
// dropping a leading byte-order mark from every line and replacing invalid
// UTF-8. A read that fails part way keeps what was fed.
class LineDigest {
public:
    void feed(std::string_view bytes) {
        while (!bytes.empty()) {
            std::size_t end = bytes.find('\n');
            std::string_view line_part =
                bytes.substr(0, end == std::string_view::npos ? bytes.size() : end + 1);
            bytes.remove_prefix(line_part.size());
            feed_line_part(line_part, end != std::string_view::npos);
        }
    }
    [[nodiscard]] std::string finish() {
        flush_start(true);
        std::string out;
        m_decoder.decode({}, out, true);
        m_md5.update(out);
        return m_md5.hex_digest();
    }

private:
    void feed_line_part(std::string_view part, bool ends_line) {
        // The start of a line waits until it is long enough to show a mark.
        if (m_at_line_start) {
            m_start += part;
            if (m_start.size() < 3 && !ends_line)
                return;
            flush_start(ends_line);
        } else {
            decode(part, ends_line);
        }
        if (ends_line)
            m_at_line_start = true;
    }
    void flush_start(bool ends_line) {
        if (!m_at_line_start)
            return;
        std::string_view start = m_start;
        if (start.starts_with("\xEF\xBB\xBF"))
            start.remove_prefix(3);
        m_at_line_start = false;
        decode(start, ends_line);
        m_start.clear();
    }
    void decode(std::string_view bytes, bool ends_line) {
        std::string out;
        m_decoder.decode(bytes, out, ends_line);
        m_md5.update(out);
    }

    Md5 m_md5;
    text::LossyUtf8Decoder m_decoder;
    std::string m_start;
    bool m_at_line_start = true;
};

std::string original_file_digest(const std::string& path) {
    LineDigest digest;
    struct stat info {};
    if (!path.starts_with('/') || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return digest.finish();
    // Not blocking on a file that turned into something else since.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return digest.finish();
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        std::array<char, 64 * 1024> buffer;
        for (;;) {
            ssize_t got = ::read(fd, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            digest.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        }
    }
    ::close(fd);
    return digest.finish();
}

} // namespace

Result<Project> read_resource_manifest(Project project) {
    std::string text = KESMO_TRY(write_manifest_text(project));
    json::Value resources = KESMO_TRY(read_resource_list(text));
    if (!resources.is_array())
        return project;
    for (const json::Value& entry : resources.as_array()) {
        const json::Value* type = entry.find("type");
        const json::Value* id = entry.find("id");
        const json::Value* original = entry.find("originalResource");
        if (!type || type->as_integer() != 0 || is_deleted_resource(entry) ||
            !has_svg_extension(resource_file_name(entry)) || !id || !id->as_integer() ||
            !original || !original->is_string() || !has_svg_extension(original->as_string()))
            continue;
        const std::string& path = original->as_string();
        project.svg_originals[*id->as_integer()] = SvgOriginal{path, original_file_digest(path)};
    }
    return project;
}

Result<Project> open_project_file(const std::filesystem::path& path, const MediaProber* prober) {
    return open_project_text(KESMO_TRY(read_manifest_by_kind(path)), path, prober);
}

Result<Project> open_project_text(std::string text, const std::filesystem::path& path,
                                  const MediaProber* prober) {
    Project project = KESMO_TRY(parse_manifest(std::move(text)));
    project.file_path = path;
    project = KESMO_TRY(load_project_resources(std::move(project), path));
    project = KESMO_TRY(apply_border_cap_migration(std::move(project), path));
    project = KESMO_TRY(fill_media_durations(std::move(project), path, prober));
    return read_resource_manifest(std::move(project));
}

} // namespace kesmo::project
