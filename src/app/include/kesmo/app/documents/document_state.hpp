#pragma once

// What the shell knows of its open documents: unsaved changes, and the order
// in which their windows were last active.

#include <string>
#include <string_view>
#include <vector>

#include <kesmo/app/state/app.hpp>

namespace kesmo::app {

[[nodiscard]] bool has_unsaved_changes(const Session& session);
// With the session's manifest text as the caller wrote it.
[[nodiscard]] bool has_unsaved_changes(const Session& session, std::string_view manifest_text);
// The project that owns the label's document, through every owner (a
// symbol opened inside another symbol belongs to the outer one's owner);
// the label itself for a document opened on its own.
[[nodiscard]] std::string resolve_document_label(App& app, const std::string& label);
// Whether the label's document is a project's custom preloader.
[[nodiscard]] bool is_preloader_editor(App& app, const std::string& label);
// Whether the window's document is its backup's content: "Editor closed".
[[nodiscard]] Result<bool> opened_from_backup(App& app, const std::string& window);
[[nodiscard]] std::vector<std::string> ordered_document_labels(App& app);
void touch_document_order(App& app, const std::string& label);

// Moves the label to the most recent end of the recent documents.
void note_document_used(App& app, const std::string& label);

} // namespace kesmo::app
