#include "frame_input.hpp"

#include <cassert>
#include <cerrno>
#include <system_error>

#include <unistd.h>

namespace kesmo::media_worker {

namespace {

// One read, retried when a signal interrupts it; 0 is the end of input.
[[nodiscard]] Result<std::size_t> read_some(int fd, std::span<std::uint8_t> into) {
    for (;;) {
        const ssize_t count = ::read(fd, into.data(), into.size());
        if (count >= 0) {
            return static_cast<std::size_t>(count);
        }
        if (errno != EINTR) {
            return fail(std::system_category().message(errno), ErrorKind::io);
        }
    }
}

} // namespace

Result<FrameRead> read_frame(int fd, std::span<std::uint8_t> frame) {
    assert(!frame.empty());
    std::size_t filled = KESMO_TRY(read_some(fd, frame));
    if (filled == 0) {
        return FrameRead::end_of_input;
    }
    while (filled < frame.size()) {
        const std::size_t count = KESMO_TRY(read_some(fd, frame.subspan(filled)));
        if (count == 0) {
            return fail("failed to fill whole buffer", ErrorKind::unexpected_eof);
        }
        filled += count;
    }
    return FrameRead::frame;
}

} // namespace kesmo::media_worker
