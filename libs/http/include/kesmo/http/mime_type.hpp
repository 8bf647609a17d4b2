#pragma once

// MIME types of files by their extension, shared by the local servers and the
// code that inserts files.

#include <string_view>

namespace kesmo::http {

// The type of the file's lower-cased (ASCII) extension, the text after the
// last dot of its name; "application/octet-stream" for any other extension,
// no extension, or an extension that is not valid UTF-8.
[[nodiscard]] std::string_view mime_type_for_extension(std::string_view path);

} // namespace kesmo::http
