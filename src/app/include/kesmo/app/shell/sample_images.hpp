#pragma once

// The pictures of the sample projects on the resource scheme: only
// "/samples/<letters, digits, - and _>.webp", read from the installed
// samples folder.

#include <string>
#include <string_view>

#include <kesmo/app/state/app.hpp>

namespace kesmo::app {

// 200 with the file and its type, or 404 with nothing. The path is tested
// as it arrives: percent escapes are not decoded, so "%" is refused.
[[nodiscard]] SchemeAnswer serve_sample_image(const App& app, std::string_view path);

} // namespace kesmo::app
