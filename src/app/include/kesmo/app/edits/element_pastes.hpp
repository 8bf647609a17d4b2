#pragma once

// Copy, cut and paste of stage elements through the editor clipboard that
// every document shares: a copy carries the assets it needs, so a paste
// into another document works after the source closed.

#include <cstdint>
#include <optional>
#include <vector>

#include <kesmo/app/edits/edit_row.hpp>
#include <kesmo/app/state/session.hpp>
#include <kesmo/error.hpp>
#include <kesmo/project/clipboard/paste_placement.hpp>

namespace kesmo::app {

// Copies the selected elements into the editor clipboard; a cut also
// deletes them as one "Cut Elements" step. A refusal leaves document,
// history and clipboard as they were.
[[nodiscard]] Result<void> copy_elements_to_clipboard(Session& session, std::int64_t scene_id,
                                                      const std::vector<ElementPair>& elements,
                                                      bool cut, std::uint64_t change_count);

struct ElementPasteRequest {
    std::optional<project::StagePoint> paste_point;
    std::optional<project::VisibleRect> visible;
    bool with_animation = false;
    std::uint64_t change_count = 0;             // the system pasteboard's, now
    std::optional<std::int64_t> current_symbol; // the symbol this document edits
};

// Pastes the clipboard's elements into the scene as one "Paste Elements"
// (or "Paste with Animation") step selecting them; elements that use the
// current symbol stay behind, and their number is the result. Fails with
// "No elements on the clipboard", "The clipboard changed before paste",
// "Missing paste scene" and the placement's, the asset paste's and the
// commit's messages, changing nothing.
[[nodiscard]] Result<std::size_t> paste_elements_into_scene(Session& session, std::int64_t scene_id,
                                                            const ElementPasteRequest& request);

// Whether the clipboard holds elements that can be pasted now.
[[nodiscard]] bool elements_pasteable(const EditorClipboardContent& content,
                                      std::uint64_t change_count);

// The edit command's rows of the editor clipboard's elements.
[[nodiscard]] EditRowBody copy_row, cut_row;
[[nodiscard]] EditRowBody paste_row, paste_here_row, paste_animation_row;

inline constexpr EditRow element_paste_rows[] = {
    {"copy-elements", copy_row, PendingStep::Finish, StageWrite::Document, Relation::Unread,
     Playback::Stop, OwnSymbol::Allowed, Refresh::Every},
    {"cut-elements", cut_row, PendingStep::Finish, StageWrite::Document, Relation::Unread,
     Playback::Stop, OwnSymbol::Allowed, Refresh::Every},
    {"paste-elements", paste_row, PendingStep::Finish, StageWrite::Document, Relation::Read,
     Playback::Stop, OwnSymbol::Allowed, Refresh::Document},
    {"paste-here", paste_here_row, PendingStep::Finish, StageWrite::Document, Relation::Read,
     Playback::Stop, OwnSymbol::Allowed, Refresh::Document},
    {"paste-animation", paste_animation_row, PendingStep::Finish, StageWrite::Document,
     Relation::Read, Playback::Stop, OwnSymbol::Allowed, Refresh::Document},
};

} // namespace kesmo::app
