#pragma once

// The font families copied text uses, in its text records and in the markup
// of its rich text, and the web fonts of those families that travel with a
// copy, so that pasted text keeps its font in another document.

#include <compare>
#include <set>
#include <string>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/clipboard/clipboard_assets.hpp>

namespace kesmo::project {

struct FontUse {
    std::string family;
    bool bold = false;
    bool italic = false;

    friend auto operator<=>(const FontUse&, const FontUse&) = default;
};

// The first family of a CSS font-family list, trimmed and unquoted.
[[nodiscard]] std::string normalize_font_family(std::string_view value);

// Every use in the value: each record with a text `fontFamily`, and the
// text of its `html` under the tags and styles around it.
void collect_text_fonts(const json::Value& value, std::set<FontUse>& uses);

// The uses of an HTML text whose surrounding use is `use`.
void collect_html_fonts(std::string_view html, const FontUse& use, std::set<FontUse>& uses);

// Adds to `assets` (as web fonts) the undeleted font resources of
// `document` whose `googlefont.family` the copied elements use. A font whose
// files can't be listed or read stays behind without a word; one without an
// integer id fails with "Missing id in clipboard data".
[[nodiscard]] Result<void>
copy_used_font_resources(CopiedAssets& assets, const ProjectState& project, ResourceSource& source,
                         const json::Value& document, const json::Array& elements);

} // namespace kesmo::project
