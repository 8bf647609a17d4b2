#pragma once

// The fonts a document takes from the web-font service: font resources
// (kind 4) whose `googlefont` names a `family` and its `variants`
// ("regular", "italic", "700", "700italic", ...).

#include <optional>
#include <string>
#include <vector>

#include <kesmo/json/json.hpp>

namespace kesmo::html_export {

// The lower-cased `googlefont.family` of every live web-font resource of the
// first document, then of the second (repeats kept).
[[nodiscard]] std::vector<std::string> used_web_font_families(const json::Value& document,
                                                              const json::Value* second = nullptr);

// The stylesheet link's token of a variant for a family used with these
// flags: "400" for "regular"; a weight above 400 only when bold is used
// (and italic too for an italic variant); a lighter or unnumbered variant
// only when it is italic and italic is used; "italic" becomes "i". Nothing
// for a variant that is no text.
[[nodiscard]] std::optional<std::string> page_font_variant(bool bold_used, bool italic_used,
                                                           const json::Value& variant);

// The preview's token of a variant, which loads them all: "400" for
// "regular", else the text with "italic" made "i"; nothing for a variant
// that is no text.
[[nodiscard]] std::optional<std::string> preview_font_variant(const json::Value& variant);

} // namespace kesmo::html_export
