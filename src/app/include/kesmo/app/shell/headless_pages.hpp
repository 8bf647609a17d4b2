#pragma once

// What the headless platform shows in place of pages for an interactive run
// without a display.

#include <kesmo/app/platform/headless.hpp>

namespace kesmo::app {

// The agreement page's stand-in: on a terminal it shows the text and reads
// the answer from standard input; otherwise it accepts when the environment
// holds KESMO_ACCEPT_AGREEMENT=1 (tools/run.sh --accept-agreement sets it)
// and declines, with a hint, when not.
void install_headless_pages(HeadlessPlatform& platform);

} // namespace kesmo::app
