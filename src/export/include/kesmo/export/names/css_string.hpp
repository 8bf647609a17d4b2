#pragma once

// Names written into style sheets and style values as CSS strings.

#include <string>
#include <string_view>

namespace kesmo::html_export {

// The text in single quotes, every backslash doubled, every single quote
// preceded by a backslash, line feeds and carriage returns made spaces.
[[nodiscard]] std::string css_string(std::string_view text);

} // namespace kesmo::html_export
