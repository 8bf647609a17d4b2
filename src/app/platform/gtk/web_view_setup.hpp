#pragma once

// A window's web view as it is made (main thread).

#include <webkit2/webkit2.h>

namespace kesmo::app::gtk {

struct WindowRecord;

// Makes the window's content manager and its web view in `context`, with
// the command channel and its key, the bridge's and the page's own scripts
// and the view's signals; the handlers go with the record.
void set_up_web_view(WindowRecord& window, WebKitWebContext* context);

} // namespace kesmo::app::gtk
