#pragma once

// Drags of files from other programs over a window's web view (main thread).

namespace kesmo::app::gtk {

struct WindowRecord;

// Follows the drags of files over the window's view.
void connect_file_drags(WindowRecord& window);

// Forgets the drag of files, if any.
void end_file_drag(WindowRecord& window);

} // namespace kesmo::app::gtk
