#pragma once

// Copy, cut, delete and paste of whole scenes through the editor clipboard
// that every document shares, and the blank scene of a document that shows
// none. Each change is one undo step.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <kesmo/app/edits/edit_row.hpp>
#include <kesmo/app/state/session.hpp>
#include <kesmo/error.hpp>

namespace kesmo::app {

struct SceneClipboardRequest {
    std::string operation;             // "copy", "cut", "paste", "delete" or "new"
    std::optional<std::int64_t> shown; // the scene the page showed
    std::vector<std::int64_t> scene_ids;
    std::optional<std::int64_t> current_symbol; // the symbol this document edits
    std::uint64_t change_count = 0;             // the system pasteboard's, now
};

// Runs the operation; true when a paste left out scenes that use the
// current symbol. Fails with "The displayed scene changed", "Unknown scene
// operation", "No scenes on the clipboard", "The clipboard changed before
// paste" and the copy's, deletion's, paste's and commit's messages, leaving
// document, history and clipboard as they were.
[[nodiscard]] Result<bool> scene_clipboard_action(Session& session,
                                                  const SceneClipboardRequest& request);

// Whether the clipboard holds scenes that can be pasted now.
[[nodiscard]] bool scenes_pasteable(const EditorClipboardContent& content,
                                    std::uint64_t change_count);

// The edit command's rows of whole scenes.
[[nodiscard]] EditRowBody new_scene_row, delete_scene_row, scene_clipboard_row;

inline constexpr EditRow scene_clipboard_rows[] = {
    {"new-scene", new_scene_row, PendingStep::Finish, StageWrite::Document, Relation::Read,
     Playback::Stop, OwnSymbol::Allowed, Refresh::Document},
    {"delete-scene", delete_scene_row, PendingStep::Finish, StageWrite::Document, Relation::Unread,
     Playback::Stop, OwnSymbol::Allowed, Refresh::Document},
    {"scene-clipboard", scene_clipboard_row, PendingStep::Finish, StageWrite::Document,
     Relation::Read, Playback::Stop, OwnSymbol::Allowed, Refresh::Every},
};

} // namespace kesmo::app
