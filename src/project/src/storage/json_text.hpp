#pragma once

// Sidecar and manifest texts changed as JSON trees and written back by
// splicing only what changed.

#include <optional>
#include <string>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::project {

struct SpannedValue {
    json::Value value;
    json::Span span; // of the value in its text, blanks around it excluded
};

// A whole text as one JSON value with its span. Fails with "stream did not
// contain valid UTF-8" for bytes that are not UTF-8, else the reader's error.
[[nodiscard]] Result<SpannedValue> read_spanned_text(std::string_view bytes);

// The `document` member of a manifest text (its last occurrence), or nothing
// when the object has none. Fails like read_spanned_text, or when the text is
// no object.
[[nodiscard]] Result<std::optional<SpannedValue>> read_spanned_document(std::string_view bytes);

// The text with the old value at its span replaced by the new one, only the
// changed values rewritten; nothing when the two are equal.
[[nodiscard]] Result<std::optional<std::string>> splice_changed_value(std::string_view text,
                                                                      const SpannedValue& old_value,
                                                                      const json::Value& new_value);

} // namespace kesmo::project
