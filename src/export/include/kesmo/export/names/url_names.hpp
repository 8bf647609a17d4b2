#pragma once

// Names that go into addresses of the exported page: resource files, the
// resource folder, files unpacked from HTML packages. Only the three
// characters that would end or break a relative path are escaped, so the
// names stay readable and the runtime joins them to its folder as they are.

#include <string>
#include <string_view>

#include <kesmo/json/json.hpp>

namespace kesmo::html_export {

// Every "%" becomes "%25", then every "#" "%23" and every "?" "%3F" (the
// percent sign first, so the escapes made later are not escaped again).
[[nodiscard]] std::string escape_url_path(std::string_view text);

// A stored file name as the page uses it: a text that contains "://" or
// starts with "//" (an absolute address) is kept, any other text is
// escaped with escape_url_path, and any other value is copied unchanged.
[[nodiscard]] json::Value url_value(const json::Value& value);

// Every byte but ASCII letters, digits, "-", ".", "_" and "~" written as
// "%" and two upper-case hexadecimal digits.
[[nodiscard]] std::string percent_encode(std::string_view text);

// The page's address of a file in the resource folder: each "/"-part of the
// folder and then the file name, percent-encoded, joined by "/".
[[nodiscard]] std::string resource_url(std::string_view folder, std::string_view file_name);

} // namespace kesmo::html_export
