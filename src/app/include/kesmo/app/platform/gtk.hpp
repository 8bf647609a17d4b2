#pragma once

// The windowed platform on Linux: GTK 3 on X11 with WebKitGTK web views.

#include <memory>
#include <string_view>

#include <kesmo/app/platform/platform.hpp>

namespace kesmo::app {

// Opens the display and builds the platform on the calling thread, which
// becomes its main thread. Fails with "cannot open the display" (not_found)
// when there is none, and with an io error when the web views' storage
// folder cannot be made.
[[nodiscard]] Result<std::unique_ptr<Platform>> open_gtk_platform(std::string_view application_id);

} // namespace kesmo::app
