#pragma once

// Copy Style and Paste Style: the look of one element (background, border,
// corner, shadow, filter, clip, text format, opacity) copied to the style
// clipboard and applied to every selected element, also of another
// document. A copied group keeps whole numbers as integers, and a paste
// carries over only the entries the target element's group takes.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <kesmo/app/state/element_properties.hpp>
#include <kesmo/app/state/session.hpp>
#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::app {

// Writes every finite whole number below 9e15 in magnitude as an integer
// (2.0 as 2, 1e2 as 100, -0.0 as 0), at any depth; larger ones stay as they
// are, since a double no longer holds every integer there.
void whole_numbers_to_integers(json::Value& value);

// A walk over the entries of one copied group in key order.
struct PasteableStyleEntries {
    std::string group; // "border", "shadow", ...
    const json::Object* copied = nullptr;
    std::set<std::string> accepted; // the keys of the target's group
    std::size_t next = 0;           // index of the entry to look at next
};

// The next entry the target takes, copied, or none at the end. Of a border,
// `line_length` goes only with the "partial" line mode and `dash_offset`
// only with "dash"; `dash_array` goes whenever the target has
// `dash_offset`.
[[nodiscard]] std::optional<std::pair<std::string, json::Value>>
next_pasteable_style_entry(PasteableStyleEntries& entries);

// Whether the selection's record allows a copy: a Canvas, one element, and
// an editable property besides "locked".
[[nodiscard]] bool style_copyable(const Session& session, const SelectionProperties& properties);

// Whether the session's style clipboard holds a style; a poisoned one
// holds none.
[[nodiscard]] bool style_copied(const Session& session);

// The style a record holds: each of the eight properties it lists and
// has, whole numbers as integers, and the name of its background's image.
[[nodiscard]] CopiedStyle style_of(const Session& session, const SelectionProperties& properties);

// Stores the selected element's style; answers the stored names in order.
// Messages: "Select one element to copy its style", "poisoned lock:
// another task failed inside".
[[nodiscard]] Result<json::Value> copy_style(Session& session);

// Applies the stored style to every selected element as one "Paste Style"
// step; answers {changed, pasted}, the count of applied properties.
// Messages: "This project is open for inspection", "No active scene",
// "poisoned lock: another task failed inside", "No style to paste", and
// those of the shown timeline and the commit.
[[nodiscard]] Result<json::Value> paste_style(Session& session);

} // namespace kesmo::app
