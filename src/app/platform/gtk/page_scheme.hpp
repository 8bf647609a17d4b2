#pragma once

// The page scheme on a web context: kesmo://localhost/<path> answers the
// packed pages with their media type and content-security policy; any other
// address of the scheme, and every kesmo-resource address, fails.

#include <webkit2/webkit2.h>

namespace kesmo::app::gtk {

void register_page_schemes(WebKitWebContext* context);

} // namespace kesmo::app::gtk
