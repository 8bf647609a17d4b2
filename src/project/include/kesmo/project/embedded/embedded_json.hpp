#pragma once

// The JSON documents the program carries inside itself. Each data set is one
// Brotli stream in the program's read-only data, packed at build time from a
// document under src/project/data; each user names its data set directly and
// parses the text itself.
//
// The data sets are part of the program: a stream that does not decompress
// into UTF-8 text is a broken build, not a user error, and stops the process.

#include <span>
#include <string>

namespace kesmo::project {

// The decompressed text of a data set's stream. Stops the process with
// "embedded JSON resource" when the stream is corrupt or the text is not UTF-8.
[[nodiscard]] std::string read_embedded_json(std::span<const unsigned char> stream);

} // namespace kesmo::project

namespace kesmo::embedded {

// The data sets' streams.
//   element_data       element templates by type code, `customCurve`, `shapes`
//   new_document_data  the manifest of a new project: `appName`, `document`,
//                      `locations`, `videoConfig`
[[nodiscard]] std::span<const unsigned char> element_data_stream();
[[nodiscard]] std::span<const unsigned char> new_document_data_stream();

} // namespace kesmo::embedded
