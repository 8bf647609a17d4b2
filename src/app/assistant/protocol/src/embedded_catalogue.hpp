#pragma once

// The built-in catalogue document (data/tool_catalogue.json), packed at build
// time and read with json::read_embedded_json.

#include <span>

namespace kesmo::embedded {

[[nodiscard]] std::span<const unsigned char> tool_catalogue_stream();

} // namespace kesmo::embedded
