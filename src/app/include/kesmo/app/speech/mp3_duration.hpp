#pragma once

// The playing time of MPEG audio bytes, counted from their frames (libmpg123
// scanning the whole stream, gapless trimming off): what a player that
// plays every frame plays, whatever a Xing header claims or lacks.

#include <chrono>
#include <optional>
#include <string_view>

namespace kesmo::app::speech {

// Nothing when the bytes hold no MPEG audio frames.
[[nodiscard]] std::optional<std::chrono::nanoseconds> mp3_duration(std::string_view bytes);

} // namespace kesmo::app::speech
