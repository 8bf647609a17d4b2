#pragma once

// The CLIPBOARD selection by the pasteboard's type names. A read waits in a
// nested loop (our task queue holds meanwhile) for at most 2 s; the offer is
// asked for without waiting whenever the owner changes, and kept.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <kesmo/app/platform/platform.hpp>
#include <kesmo/error.hpp>

namespace kesmo::app::gtk {

// Main thread only. Fails with "The clipboard did not answer".
[[nodiscard]] Result<std::optional<std::string>> read_clipboard(std::string_view type);
// Main thread only: owns the clipboard with the data under the type's targets.
void write_clipboard(std::string_view type, std::string data);
// Main thread only: every change of the clipboard's owner raises the
// process's pasteboard change count and asks, without waiting, what the new
// owner offers.
void watch_clipboard_owner();
// Any thread: the offer last answered.
[[nodiscard]] PasteboardOffer clipboard_offer();
// Any thread, without a lock: the change count as the main thread last saw it.
[[nodiscard]] std::uint64_t pasteboard_change_count();

} // namespace kesmo::app::gtk
