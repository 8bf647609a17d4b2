#pragma once

// The rules every export step follows for the names of published files, and
// the text-file reader they share.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <kesmo/error.hpp>

namespace kesmo::html_export {

enum class ExtensionCase { exact, ignore };

// The name under which a resource's file is published: the ten characters
// < > : " | ? * line feed / \ become "_", and ".<extension>" is appended
// unless the name already ends in that extension (compared byte for byte, or
// ignoring ASCII case; with ExtensionCase::ignore an appended extension is
// lower-cased).
[[nodiscard]] std::string published_file_name(std::string_view name, std::string_view extension,
                                              ExtensionCase extension_case);

// The name itself, or "Invalid resource name" (invalid data) when it is empty,
// "." or "..", or holds "/", "\", ":" or NUL.
[[nodiscard]] Result<std::string> check_resource_name(std::string_view name);

// Fails with "Duplicate published filename <path>" (invalid data) when
// something already exists at the path (symbolic links followed).
[[nodiscard]] Result<void> ensure_name_free(const std::filesystem::path& path);

// The whole file as UTF-8 text, decoded by its byte-order mark (UTF-32 and
// UTF-16 of either order, UTF-8 with or without one); undecodable units become
// U+FFFD. A file that cannot be read gives the empty text.
[[nodiscard]] std::string read_text_file(const std::filesystem::path& path);

// A whole file's bytes, refused past `cap` bytes ("<path> is too large").
// Fails with the system's error, the path in front.
[[nodiscard]] Result<std::string> read_file_bytes(const std::filesystem::path& path,
                                                  std::uint64_t cap);

// The decoding step of read_text_file, for bytes already in memory.
[[nodiscard]] std::string decode_text(std::string_view bytes);

} // namespace kesmo::html_export
