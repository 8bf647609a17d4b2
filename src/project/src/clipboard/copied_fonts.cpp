#include <charconv>
#include <vector>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/clipboard/copied_fonts.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/html/html_fragment.hpp>

namespace kesmo::project {
namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    return text;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

bool is_bold_weight(std::string_view value) {
    if (equals_ignoring_case(value, "bold"))
        return true;
    if (value.starts_with('+'))
        value.remove_prefix(1);
    if (value.empty())
        return false;
    for (char c : value)
        if (c < '0' || c > '9')
            return false;
    // Long digit runs are heavy weights too.
    if (value.size() > 9)
        return true;
    int weight = 0;
    std::from_chars(value.data(), value.data() + value.size(), weight);
    return weight >= 600;
}

void apply_style(std::string_view style, FontUse& use) {
    while (!style.empty()) {
        std::size_t end = style.find(';');
        std::string_view declaration = style.substr(0, end);
        style = end == std::string_view::npos ? std::string_view() : style.substr(end + 1);
        std::size_t colon = declaration.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string name(trim(declaration.substr(0, colon)));
        for (char& c : name)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + 32);
        std::string_view value = trim(declaration.substr(colon + 1));
        if (name == "font-family")
            use.family = normalize_font_family(value);
        else if (name == "font-weight")
            use.bold = is_bold_weight(value);
        else if (name == "font-style")
            use.italic =
                equals_ignoring_case(value, "italic") || equals_ignoring_case(value, "oblique");
    }
}

} // namespace

std::string normalize_font_family(std::string_view value) {
    value = trim(value.substr(0, value.find(',')));
    while (!value.empty() && (value.front() == '\'' || value.front() == '"'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\'' || value.back() == '"'))
        value.remove_suffix(1);
    return std::string(value);
}

void collect_html_fonts(std::string_view html, const FontUse& use, std::set<FontUse>& uses) {
    HtmlFragment fragment = HtmlFragment::parse(html);
    std::vector<FontUse> stack{use};
    fragment.walk([&](HtmlFragment::Step step, std::string_view text,
                      std::span<const HtmlFragment::Attribute> attributes) {
        switch (step) {
        case HtmlFragment::Step::Text:
            if (!trim(text).empty())
                uses.insert(stack.back());
            break;
        case HtmlFragment::Step::Close:
            if (stack.size() > 1)
                stack.pop_back();
            break;
        case HtmlFragment::Step::Open: {
            FontUse inner = stack.back();
            if (text == "b" || text == "strong")
                inner.bold = true;
            else if (text == "i" || text == "em")
                inner.italic = true;
            if (text == "font")
                for (const auto& attribute : attributes)
                    if (attribute.name == "face")
                        inner.family = normalize_font_family(attribute.value);
            for (const auto& attribute : attributes)
                if (attribute.name == "style")
                    apply_style(attribute.value, inner);
            stack.push_back(std::move(inner));
            break;
        }
        }
    });
}

void collect_text_fonts(const json::Value& value, std::set<FontUse>& uses) {
    if (value.is_array()) {
        for (const json::Value& item : value.as_array())
            collect_text_fonts(item, uses);
        return;
    }
    if (!value.is_object())
        return;
    const json::Value* family = value.find("fontFamily");
    if (family != nullptr && family->is_string()) {
        const json::Value* bold = value.find("bold");
        const json::Value* italic = value.find("italic");
        FontUse use{normalize_font_family(family->as_string()), bold != nullptr && bold->is_true(),
                    italic != nullptr && italic->is_true()};
        uses.insert(use);
        const json::Value* html = value.find("html");
        if (html != nullptr && html->is_string() && !html->as_string().empty())
            collect_html_fonts(html->as_string(), use, uses);
    }
    for (const auto& [key, member] : value.as_object())
        collect_text_fonts(member, uses);
}

Result<void> copy_used_font_resources(CopiedAssets& assets, const ProjectState& project,
                                      ResourceSource& source, const json::Value& document,
                                      const json::Array& elements) {
    std::set<std::string> families;
    for (const json::Value& element : elements) {
        std::set<FontUse> uses;
        collect_text_fonts(element, uses);
        for (const FontUse& use : uses)
            families.insert(use.family);
    }
    if (families.empty())
        return {};
    for (const json::Value& record : json::array_at_key(&document, "resources")) {
        const json::Value* deleted = record.find("deleted");
        auto family = web_font_family(record);
        if (json::integer_at(record, "type") != 4 || (deleted != nullptr && deleted->is_true()) ||
            !family || !families.contains(*family))
            continue;
        std::int64_t id = KESMO_TRY(required_id_member(record, "id"));
        // Already carried as a direct reference.
        if (assets.resources.contains(id))
            continue;
        auto names = copied_resource_files(record);
        if (!names)
            continue;
        CopiedResource copied;
        copied.entry = record;
        bool readable = true;
        for (const std::string& name : *names) {
            auto bytes = read_resource_bytes(project, source, name);
            if (!bytes) {
                readable = false;
                break;
            }
            copied.files.insert_or_assign(name, std::move(*bytes));
        }
        if (!readable)
            continue;
        assets.resources.emplace(id, std::move(copied));
        assets.web_fonts.insert(id);
    }
    return {};
}

} // namespace kesmo::project
