#pragma once

// Symbols edited in windows of their own nest: a symbol opened from inside
// another symbol's editor is one level deeper. The levels of a document,
// outermost first, are the bar of buttons its page shows; leaving the
// innermost level merges its changes into the owner as one "Edit Symbol"
// step and gives the window back to the level it was opened from.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <kesmo/app/state/app.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/editor_state.hpp>
#include <kesmo/project/document/project.hpp>

namespace kesmo::app {

// The symbol stack of the label's document: one {"name", "resource_id"}
// per symbol level, outermost first; empty for a document that is no
// symbol level. Preloader levels are passed through and add nothing.
[[nodiscard]] json::Array symbol_levels(App& app, const std::string& label);
[[nodiscard]] bool stack_has_symbol(const json::Array& stack, std::int64_t resource_id);

// What the editor shows: the selected scenes, each scene's timeline and the
// playheads, the current one included. "Unknown scene".
[[nodiscard]] Result<project::SavedEditorState> current_edit_level(const Session& session);
// The project with the session's view written into its document.
[[nodiscard]] Result<project::Project> store_edit_level_in_document(const Session& session,
                                                                    project::Project project);

// The `symbol_stack` command: null for a document that is no symbol level,
// else {"document": the owner's file stem, "symbols": the names}. "Editor
// closed", the route's text, "Parent editor closed".
[[nodiscard]] Result<json::Value> symbol_stack_of(App& app, const std::string& window,
                                                  const std::string& document,
                                                  const std::string& page);

// Leaves the label's innermost symbol level: nothing when it is none, else
// the label of the level now shown. "Symbol editor closed", "Parent editor
// closed", "No active parent scene", the merge's and commit's texts (the
// level stays open then), or the destroy's text (after the merge).
// Blocking; never on the main thread.
[[nodiscard]] Result<std::optional<std::string>>
leave_symbol_level(App& app, const std::string& window, const std::string& label);
// Leaves levels, innermost first, until `depth` are left open.
[[nodiscard]] Result<void> close_levels_to_depth(App& app, const std::string& window,
                                                 std::string label, std::size_t depth);
// The `open_symbol_level` command after its route is checked.
[[nodiscard]] Result<void> open_symbol_level(App& app, const std::string& window,
                                             const std::string& document, const std::string& page,
                                             std::size_t depth);

} // namespace kesmo::app
