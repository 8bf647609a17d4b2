#pragma once

// The rules the Copy Style and Paste Style commands share: a copied group
// keeps whole numbers as integers, and a paste carries over only the
// entries the target element's group takes.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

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

} // namespace kesmo::app
