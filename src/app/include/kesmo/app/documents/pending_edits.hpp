#pragma once

// Before the native side changes a document for one window, the document's
// other windows are asked to commit what they are typing; each question
// waits for the page's `timeline_finished` answer on the application clock.

#include <optional>
#include <string>
#include <vector>

#include <kesmo/app/state/app.hpp>

namespace kesmo::app {

enum class PendingEditKind { stage, document_page, floating_timeline, pane };

inline constexpr std::string_view pending_edit_failure =
    "The editor could not finish the pending edit. Check the editor status and retry.";

// One question to one window; `pane` names the window for the pane kind.
[[nodiscard]] Result<PendingEditAnswer> request_pending_edit(App& app, PendingEditKind kind,
                                                             const std::string& requester,
                                                             const std::string& document,
                                                             const std::string& page,
                                                             const std::string& pane = {});
[[nodiscard]] Result<void> finish_pending_edit(App& app, PendingEditKind kind,
                                               const std::string& requester,
                                               const std::string& document, const std::string& page,
                                               const std::string& pane = {});
// The floating timeline and the floating panes of the requester's document.
[[nodiscard]] Result<void> finish_request_pending_edit(App& app, const std::string& requester,
                                                       const std::string& document,
                                                       const std::string& page);
// The stage, then the other windows.
[[nodiscard]] Result<void> finish_document_pending_edits(App& app, const std::string& requester,
                                                         const std::string& document,
                                                         const std::string& page);
// The document page, the stage, then the other windows.
[[nodiscard]] Result<void> finish_label_pending_edits(App& app, const std::string& requester,
                                                      const std::string& document,
                                                      const std::string& page);

// Another open document of the caller's family, as its pages route.
struct RelatedEditor {
    std::string label; // its session key, also its window
    std::string document;
    std::string page;
};
// The family's other editors in the order they settle: the root first
// (unless it is the caller), then the documents each owns, level by level,
// in label order. Every one is checked before any is asked: "Related editor
// closed" (no session or no window), "Related editor is loading" (its page
// has not loaded yet).
[[nodiscard]] Result<std::vector<RelatedEditor>>
related_editors_to_settle(App& app, const std::string& window);
// Before an operation reads a document: the caller's own windows commit
// what they are typing, then every other editor of its family, one after
// another. The first failure ends it; what was committed stays.
[[nodiscard]] Result<void> settle_pending_edit(App& app, const std::string& window,
                                               const std::string& document,
                                               const std::string& page);

// One floating pane window.
[[nodiscard]] Result<void> finish_pane_pending_edit(App& app, const std::string& pane,
                                                    const std::string& requester,
                                                    const std::string& document,
                                                    const std::string& page);
// A floating pane asked to close: once its input is finished the document
// page hides the pane's group ("close-group"); otherwise nothing happens.
void close_floating_group(App& app, const std::string& pane_window,
                          const std::string& document_window, const std::string& document,
                          const std::string& page, const std::string& pane_name);
// Before a save: the document page, the stage (an unreachable stage lets the
// save go on and gives its connection id), then the other windows.
[[nodiscard]] Result<std::optional<std::string>>
finish_pending_edits_before_save(App& app, const std::string& requester,
                                 const std::string& document, const std::string& page);

// `timeline_finished`: hands the page's answer to the question it names.
// "Editor closed", the route's text, "Expired Timeline request", "sending
// on a closed channel".
[[nodiscard]] Result<void> finish_timeline_request(App& app, const std::string& label,
                                                   const std::string& document,
                                                   const std::string& page,
                                                   const std::string& token, bool valid,
                                                   const std::optional<std::string>& unavailable);

} // namespace kesmo::app
