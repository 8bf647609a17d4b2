#pragma once

// The fonts a document's texts use: each text record's `fontFamily`, `bold`
// and `italic`, and what the markup of its rich text (`html`) switches to
// inside it (bold and italic tags, `font` faces, inline font styles).

#include <compare>
#include <set>
#include <string>
#include <string_view>

#include <kesmo/json/json.hpp>
#include <kesmo/project/html/html_fragment.hpp>

namespace kesmo::project {

struct FontUse {
    std::string family;
    bool bold = false;
    bool italic = false;

    friend auto operator<=>(const FontUse&, const FontUse&) = default;
};

// Ordered by family bytes, then bold, then italic.
using FontUses = std::set<FontUse>;

// The first family of a CSS font-family list: the text before the first
// comma, without white space and then quotes (' and ") at its ends.
[[nodiscard]] std::string normalize_font_family(std::string_view family);

// Adds the uses of every text record at any depth of the value.
void collect_text_fonts(const json::Value& value, FontUses& uses);

// Adds the uses of the markup's non-blank text, starting from `use`.
void collect_html_fonts(const HtmlFragment& html, const FontUse& use, FontUses& uses);

} // namespace kesmo::project
