#pragma once

// JSON built into the program, so templates and tables need no files at
// run time. kesmo_embed_json (cmake/KesmoEmbed.cmake) packs every data set
// as a Brotli stream in read-only data and declares it; a user names its
// stream and parses the text itself.
//
// A stream that fails to decompress to UTF-8 can only come from a broken
// build, so it stops the process rather than reaching a user as an error.

#include <span>
#include <string>

namespace kesmo::json {

// The decompressed text of a data set's stream. Stops the process with
// "embedded JSON resource" when the stream is corrupt or the text is not UTF-8.
[[nodiscard]] std::string read_embedded_json(std::span<const unsigned char> stream);

} // namespace kesmo::json
