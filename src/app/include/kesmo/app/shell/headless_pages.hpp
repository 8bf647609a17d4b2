#pragma once

// What the headless platform shows in place of pages for an interactive run
// without a display.

#include <kesmo/app/platform/headless.hpp>

namespace kesmo::app {

// The agreement page's stand-in: it accepts at once when the command line
// said --accept-agreement; otherwise on a terminal it shows the text and
// reads the answer from standard input, and without one it declines, with a
// hint.
void install_headless_pages(HeadlessPlatform& platform, bool accept_agreement);

} // namespace kesmo::app
