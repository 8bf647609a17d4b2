#pragma once

// A project's symbols and its custom preloader open beside it, each in an
// `editor-<id>` window and session of its own, recorded in Relations with
// the document it was opened from. Opening one that is open already brings
// its window forward; nothing opens a second window for it.

#include <cstdint>
#include <optional>
#include <string>

#include <kesmo/app/state/app.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::app {

// The `open_related_document` command: the symbol with that resource id,
// or with none the custom preloader (from a project), the owner (from the
// preloader) or the level the symbol was opened from (from a symbol).
// Finishes the caller's pending edits first. "Editor closed", the route's
// text, "The project is closing", "Related document no longer exists", the
// texts of opening and of the symbol levels.
[[nodiscard]] Result<void> open_related_editor(App& app, const std::string& window,
                                               const std::string& document, const std::string& page,
                                               std::optional<std::int64_t> symbol);
// The open itself, once the pending edits are finished; blocking.
[[nodiscard]] Result<void> open_or_focus_related_editor(App& app, const std::string& window,
                                                        const std::string& document,
                                                        const std::string& page,
                                                        std::optional<std::int64_t> symbol);
// Opens a symbol one level deeper than the label's document, or leaves the
// innermost level without an id; gives the stack of the level shown then.
// Blocking. "Parent editor closed", "Parent editor is loading", "Symbol
// editor closed", "The symbol Canvas did not finish loading".
[[nodiscard]] Result<json::Array> open_symbol_editor(App& app, const std::string& window,
                                                     const std::string& label,
                                                     std::optional<std::int64_t> symbol);

} // namespace kesmo::app
