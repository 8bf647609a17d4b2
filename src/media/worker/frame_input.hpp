#pragma once

// Raw frames on a file descriptor: no header, no separators, each frame a
// fixed number of bytes, the end of input ending the sequence.

#include <cstdint>
#include <span>

#include <kesmo/error.hpp>

namespace kesmo::media_worker {

enum class FrameRead { frame, end_of_input };

// Fills `frame` from `fd`. An end of input before the first byte is
// FrameRead::end_of_input; inside the frame it fails with "failed to fill
// whole buffer". A read error fails with the system's message.
[[nodiscard]] Result<FrameRead> read_frame(int fd, std::span<std::uint8_t> frame);

} // namespace kesmo::media_worker
