#pragma once

// Reading and replacing the editor clipboard's content through a session's
// handle, each under the clipboard's lock alone and briefly.

#include <kesmo/app/edits/editor_operations.hpp>
#include <kesmo/app/state/editor_clipboard.hpp>

namespace kesmo::app {

// A copy of the content; empty without a clipboard.
[[nodiscard]] EditorClipboardContent clipboard_content(const Session& session);

// Replaces the content; nothing without a clipboard.
void replace_clipboard_content(const Session& session, EditorClipboardContent content);

// The pasteboard's change count now; 0 without a pasteboard.
[[nodiscard]] std::uint64_t current_change_count(const EditorReach& reach);

// Whether copied event actions are on the clipboard and no other program
// wrote the pasteboard since they were copied.
[[nodiscard]] bool actions_pasteable(const EditorClipboardContent& content,
                                     std::uint64_t change_count);

// The copied event actions a paste takes: "No actions on the clipboard",
// or "The clipboard changed" when another program wrote the pasteboard since.
[[nodiscard]] Result<CopiedActions> pasteable_actions(const Session& session,
                                                      const EditorReach& reach);

// Copied timeline keys are on the clipboard; their packet holds labels,
// triggers or scene effects too.
[[nodiscard]] bool keys_pasteable(const EditorClipboardContent& content);
[[nodiscard]] bool markers_pasteable(const EditorClipboardContent& content);

} // namespace kesmo::app
