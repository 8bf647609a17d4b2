#pragma once

// What the headless platform shows in place of pages for an interactive run
// without a display.

#include <kesmo/app/platform/headless.hpp>

namespace kesmo::app {

// The agreement page's stand-in: on a terminal it shows the text and reads
// the answer from standard input; otherwise it declines, with a hint. (With
// --accept-agreement the start-up accepts without asking.) The recovery
// question's stand-in takes its choice from a line of standard input.
void install_headless_pages(HeadlessPlatform& platform);

} // namespace kesmo::app
