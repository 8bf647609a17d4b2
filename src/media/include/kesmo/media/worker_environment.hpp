#pragma once

// What the environment of the media worker kesmo-media holds, set by
// whoever starts it. FFmpeg's filter library brings in a BLAS through its
// speech recognition filter; OpenBLAS starts one thread per processor as
// soon as it is loaded, before the worker's own code runs, and ends the
// process when a memory limit leaves no room for them. The worker does its
// encoding with its own threads and needs none of them.

#include <array>
#include <string_view>
#include <utility>

namespace kesmo::media {

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 1>
    media_worker_environment{{{"OPENBLAS_NUM_THREADS", "1"}}};

} // namespace kesmo::media
