#include <kesmo/project/model/resources/script_text.hpp>
#include <kesmo/project/records/resource_table.hpp>
#include <kesmo/text/ascii.hpp>

namespace kesmo::project {

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

} // namespace

std::string normalized_script_text(std::string_view bytes) {
    if (bytes.starts_with(byte_order_mark))
        bytes.remove_prefix(byte_order_mark.size());
    std::string decoded;
    text::append_lossy_utf8(decoded, bytes);
    std::string out;
    out.reserve(decoded.size());
    for (std::size_t at = 0; at < decoded.size(); ++at) {
        out += decoded[at];
        if (decoded[at] == '\n' &&
            std::string_view(decoded).substr(at + 1).starts_with(byte_order_mark))
            at += byte_order_mark.size();
    }
    return out;
}

// The text is digested one line at a time (each line keeps its line feed):
// the start of a line waits until it is long enough to show a mark.
void ScriptTextDigest::feed(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        const std::string_view line_part =
            bytes.substr(0, end == std::string_view::npos ? bytes.size() : end + 1);
        bytes.remove_prefix(line_part.size());
        feed_line_part(line_part, end != std::string_view::npos);
    }
}

std::string ScriptTextDigest::finish() {
    flush_start(true);
    std::string out;
    m_decoder.decode({}, out, true);
    m_md5.update(out);
    return m_md5.hex_digest();
}

void ScriptTextDigest::feed_line_part(std::string_view part, bool ends_line) {
    if (m_at_line_start) {
        m_start += part;
        if (m_start.size() < byte_order_mark.size() && !ends_line)
            return;
        flush_start(ends_line);
    } else {
        decode(part, ends_line);
    }
    if (ends_line)
        m_at_line_start = true;
}

void ScriptTextDigest::flush_start(bool ends_line) {
    if (!m_at_line_start)
        return;
    std::string_view start = m_start;
    if (start.starts_with(byte_order_mark))
        start.remove_prefix(byte_order_mark.size());
    m_at_line_start = false;
    decode(start, ends_line);
    m_start.clear();
}

void ScriptTextDigest::decode(std::string_view bytes, bool ends_line) {
    std::string out;
    m_decoder.decode(bytes, out, ends_line);
    m_md5.update(out);
}

std::string script_text_digest(std::string_view bytes) {
    ScriptTextDigest digest;
    digest.feed(bytes);
    return digest.finish();
}

std::optional<std::string> script_file_digest(std::string_view file_name, std::string_view bytes) {
    if (!is_text_resource_extension(file_name))
        return std::nullopt;
    return script_text_digest(bytes);
}

} // namespace kesmo::project
