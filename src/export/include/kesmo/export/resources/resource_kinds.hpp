#pragma once

#include <cstdint>

// The `type` numbers of the project's resource entries, as the export reads them.
namespace kesmo::html_export::resource_kind {

inline constexpr std::int64_t image = 0;
inline constexpr std::int64_t audio = 1;
inline constexpr std::int64_t video = 2;
inline constexpr std::int64_t symbol = 3;
inline constexpr std::int64_t font = 4;
inline constexpr std::int64_t script = 5;
inline constexpr std::int64_t style = 6;
inline constexpr std::int64_t html = 7;
inline constexpr std::int64_t package = 8;
inline constexpr std::int64_t misc = 9;

} // namespace kesmo::html_export::resource_kind
