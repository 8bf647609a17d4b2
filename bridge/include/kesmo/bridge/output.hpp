#pragma once

#include <string_view>

namespace kesmo::bridge {

// Writes the text and a line feed to the file descriptor in one buffer,
// retrying after interruptions. A failed write (a client that closed its
// end) is dropped: the bridge goes on.
void write_line(int fd, std::string_view text);

} // namespace kesmo::bridge
