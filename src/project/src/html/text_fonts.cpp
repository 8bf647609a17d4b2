/*
 * Gathers the family, bold and italic combinations that a project's JSON asks for. The search goes
 * down through arrays and objects, records a use for an object whose fontFamily is a string, and
 * passes that object's non-empty html on to a second walk. The html walk keeps a stack of styles,
 * so nested tags and inline styles build on the object's own font. Both walks add to the one
 * collection the caller passes in.
 */
#include <vector>

#include <kesmo/project/html/text_fonts.hpp>
#include <kesmo/text/ascii.hpp>
#include <kesmo/text/unicode.hpp>

namespace kesmo::project {

namespace {

// True for the word in either case and for plain digits from 600 up. "+700" counts as bold; "500",
// "bolder" and "700.5" do not, because a character that is no digit ends the attempt.
bool is_bold_weight(std::string_view value) {
    if (text::equals_ignoring_ascii_case(value, "bold"))
        return true;
    if (value.starts_with('+'))
        value.remove_prefix(1);
    // Eighteen digits stay below 10^18, which fits the 64-bit sum, so the multiplication below
    // cannot wrap.
    if (value.empty() || value.size() > 18)
        return false;
    std::uint64_t weight = 0;
    for (const char c : value) {
        if (c < '0' || c > '9')
            return false;
        weight = weight * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return weight >= 600;
}

// The inline style's font declarations, later ones winning.
void apply_style(std::string_view style, FontUse& use) {
    while (!style.empty()) {
        const std::size_t end = style.find(';');
        const std::string_view declaration = style.substr(0, end);
        // The last declaration may have no semicolon. Without the npos test, end + 1 would wrap to
        // 0 and the loop would read the same text forever.
        style = end == std::string_view::npos ? std::string_view() : style.substr(end + 1);
        const std::size_t colon = declaration.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string name =
            text::ascii_lowercase(text::trim_white_space(declaration.substr(0, colon)));
        const std::string_view value = text::trim_white_space(declaration.substr(colon + 1));
        if (name == "font-family")
            use.family = normalize_font_family(value);
        else if (name == "font-weight")
            use.bold = is_bold_weight(value);
        else if (name == "font-style")
            use.italic = text::equals_ignoring_ascii_case(value, "italic") ||
                         text::equals_ignoring_ascii_case(value, "oblique");
    }
}

} // namespace

std::string normalize_font_family(std::string_view family) {
    // Only the first family of a list is kept: "'Open Sans', Arial" gives Open Sans. With no
    // comma, find gives npos and substr takes the whole text.
    family = text::trim_white_space(family.substr(0, family.find(',')));
    while (!family.empty() && (family.front() == '\'' || family.front() == '"'))
        family.remove_prefix(1);
    while (!family.empty() && (family.back() == '\'' || family.back() == '"'))
        family.remove_suffix(1);
    return std::string(family);
}

void collect_text_fonts(const json::Value& value, FontUses& uses) {
    if (value.is_array()) {
        for (const json::Value& item : value.as_array())
            collect_text_fonts(item, uses);
        return;
    }
    if (!value.is_object())
        return;
    if (const json::Value* family = value.find("fontFamily"); family && family->is_string()) {
        const json::Value* bold = value.find("bold");
        const json::Value* italic = value.find("italic");
        const FontUse use{normalize_font_family(family->as_string()), bold && bold->is_true(),
                          italic && italic->is_true()};
        uses.insert(use);
        if (const json::Value* html = value.find("html");
            html && html->is_string() && !html->as_string().empty())
            collect_html_fonts(HtmlFragment::parse(html->as_string()), use, uses);
    }
    // Members are searched whether or not this object had a font, so nested text is found under
    // whatever key holds it.
    for (const auto& [key, member] : value.as_object())
        collect_text_fonts(member, uses);
}

void collect_html_fonts(const HtmlFragment& html, const FontUse& use, FontUses& uses) {
    // The last entry is the style in force. Each Open pushes one and each Close pops one, so the
    // walk must pair them; the first entry is the text object's own font.
    std::vector<FontUse> open{use};
    html.walk([&](HtmlFragment::Step step, std::string_view content,
                  std::span<const HtmlFragment::Attribute> attributes) {
        switch (step) {
        case HtmlFragment::Step::Text:
            // Text of white space alone records no font.
            if (!text::trim_white_space(content).empty())
                uses.insert(open.back());
            break;
        case HtmlFragment::Step::Open: {
            FontUse inner = open.back();
            if (content == "b" || content == "strong")
                inner.bold = true;
            else if (content == "i" || content == "em")
                inner.italic = true;
            for (const HtmlFragment::Attribute& attribute : attributes)
                if (content == "font" && attribute.name == "face")
                    inner.family = normalize_font_family(attribute.value);
            // Applied after the tag and the face attribute, so an inline style overrides both:
            // font-weight: normal on a b tag turns bold off again.
            for (const HtmlFragment::Attribute& attribute : attributes)
                if (attribute.name == "style")
                    apply_style(attribute.value, inner);
            open.push_back(std::move(inner));
            break;
        }
        case HtmlFragment::Step::Close:
            open.pop_back();
            break;
        }
    });
}

} // namespace kesmo::project
