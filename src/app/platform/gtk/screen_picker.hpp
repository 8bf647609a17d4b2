#pragma once

// The system's colour sampler on GTK: the desktop portal's PickColor when the
// session offers it, else a picker of our own on X11 (a pointer and keyboard
// grab under a crosshair; a click reads that pixel of the screen, Escape
// dismisses). Main thread only.

#include <kesmo/app/platform/platform.hpp>

namespace kesmo::app::gtk {

void show_screen_picker(ScreenColorReply reply);

} // namespace kesmo::app::gtk
