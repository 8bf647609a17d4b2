#pragma once

// Before the native side changes a document for one window, the document's
// other windows are asked to commit what they are typing; each question
// waits for the page's `timeline_finished` answer on the application clock.

#include <optional>
#include <string>

#include <kesmo/app/shell/app.hpp>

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

// `timeline_finished`: hands the page's answer to the question it names.
// "Editor closed", the route's text, "Expired Timeline request", "sending
// on a closed channel".
[[nodiscard]] Result<void> finish_timeline_request(App& app, const std::string& label,
                                                   const std::string& document,
                                                   const std::string& page,
                                                   const std::string& token, bool valid,
                                                   const std::optional<std::string>& unavailable);

} // namespace kesmo::app
