#pragma once

// The normalised text of a text-like resource file (a script, a style sheet,
// an HTML page, an SVG image), the form its editor shows and its digests
// compare: without a leading UTF-8 byte-order mark, invalid UTF-8 replaced
// by U+FFFD, and a byte-order mark right after a line feed dropped (editors
// that join files leave them there).

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <kesmo/project/storage/digest.hpp>
#include <kesmo/text/utf8.hpp>

namespace kesmo::project {

[[nodiscard]] std::string normalized_script_text(std::string_view bytes);

// The MD5 digest of the normalised text (32 lower-case hex digits), fed in
// pieces of any size, so that a file is never held whole for it.
class ScriptTextDigest {
public:
    void feed(std::string_view bytes);
    [[nodiscard]] std::string finish();

private:
    void feed_line_part(std::string_view part, bool ends_line);
    void flush_start(bool ends_line);
    void decode(std::string_view bytes, bool ends_line);

    Md5 m_md5;
    text::LossyUtf8Decoder m_decoder;
    std::string m_start;
    bool m_at_line_start = true;
};

[[nodiscard]] std::string script_text_digest(std::string_view bytes);

// The digest of a text-like file's normalised text; none for other files.
[[nodiscard]] std::optional<std::string> script_file_digest(std::string_view file_name,
                                                            std::string_view bytes);

} // namespace kesmo::project
