#pragma once

// JSON documents a program carries inside itself. Each data set is one
// Brotli stream in the program's read-only data, packed at build time by
// kesmo_embed_json (cmake/KesmoEmbed.cmake), which also declares the stream;
// each user names its data set directly and parses the text itself.
//
// The data sets are part of the program: a stream that does not decompress
// into UTF-8 text is a broken build, not a user error, and stops the process.

#include <span>
#include <string>

namespace kesmo::json {

// The decompressed text of a data set's stream. Stops the process with
// "embedded JSON resource" when the stream is corrupt or the text is not UTF-8.
[[nodiscard]] std::string read_embedded_json(std::span<const unsigned char> stream);

} // namespace kesmo::json
