#include <algorithm>
#include <array>
#include <set>

#include <pugixml.hpp>

#include <kesmo/project/model/resources/svg_text.hpp>
#include <kesmo/text/ascii.hpp>

namespace kesmo::project {

namespace {

bool is_xml_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), is_xml_space);
}

// The names "<!ENTITY" declares in a document type declaration; "%" marks a
// parameter entity, which declares no name references can use.
std::vector<std::string> declared_entities(std::string_view declaration) {
    std::vector<std::string> names;
    constexpr std::string_view mark = "<!ENTITY";
    for (std::size_t at = declaration.find(mark); at != std::string_view::npos;
         at = declaration.find(mark, at + mark.size())) {
        std::size_t start = at + mark.size();
        while (start < declaration.size() && is_xml_space(declaration[start]))
            ++start;
        std::size_t end = start;
        while (end < declaration.size() && !is_xml_space(declaration[end]))
            ++end;
        const std::string_view word = declaration.substr(start, end - start);
        if (!word.empty() && word != "%")
            names.emplace_back(word);
    }
    return names;
}

bool is_xml_character(unsigned long code) {
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

bool is_valid_character_reference(std::string_view digits) {
    int base = 10;
    if (!digits.empty() && digits.front() == 'x') {
        base = 16;
        digits.remove_prefix(1);
    }
    if (digits.empty() || digits.size() > 8)
        return false;
    unsigned long code = 0;
    for (char c : digits) {
        const int value = text::hex_digit_value(c);
        if (value < 0 || value >= base)
            return false;
        code = code * static_cast<unsigned long>(base) + static_cast<unsigned long>(value);
    }
    return is_xml_character(code);
}

// Every reference of a text as the reader left it (unexpanded) is known.
bool references_are_known(std::string_view text, const std::vector<std::string>& declared) {
    for (std::size_t amp = text.find('&'); amp != std::string_view::npos;
         amp = text.find('&', amp + 1)) {
        const std::size_t end = text.find(';', amp + 1);
        if (end == std::string_view::npos)
            return false;
        const std::string_view name = text.substr(amp + 1, end - amp - 1);
        if (name.empty() || std::any_of(name.begin(), name.end(), [](char c) {
                return is_xml_space(c) || c == '&' || c == '<';
            }))
            return false;
        if (name.front() == '#' ? !is_valid_character_reference(name.substr(1))
                                : !is_known_xml_entity(name, declared))
            return false;
    }
    return true;
}

std::string_view local_name(std::string_view name) {
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool element_is_sound(const pugi::xml_node& element, const std::vector<std::string>& declared) {
    std::set<std::string_view> names;
    for (const pugi::xml_attribute& attribute : element.attributes()) {
        if (!names.insert(attribute.name()).second)
            return false;
        if (!references_are_known(attribute.value(), declared))
            return false;
    }
    return true;
}

// The root's subtree, walked without recursion: markup may nest deeper than
// a stack would take.
bool subtree_is_sound(const pugi::xml_node& root, const std::vector<std::string>& declared) {
    pugi::xml_node node = root;
    for (;;) {
        switch (node.type()) {
        case pugi::node_element:
            if (!element_is_sound(node, declared))
                return false;
            break;
        case pugi::node_pcdata:
            if (!references_are_known(node.value(), declared))
                return false;
            break;
        default: // CDATA, comments and processing instructions are not examined
            break;
        }
        if (pugi::xml_node child = node.first_child()) {
            node = child;
            continue;
        }
        while (node != root && !node.next_sibling())
            node = node.parent();
        if (node == root)
            return true;
        node = node.next_sibling();
    }
}

} // namespace

bool is_known_xml_entity(std::string_view name, const std::vector<std::string>& declared) {
    constexpr std::array<std::string_view, 5> predefined{"amp", "lt", "gt", "apos", "quot"};
    return std::find(predefined.begin(), predefined.end(), name) != predefined.end() ||
           std::find(declared.begin(), declared.end(), name) != declared.end();
}

bool check_svg_text(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    // References stay as written (no parse_escapes), so they can be checked
    // against the declared names; a fragment keeps text outside the root.
    constexpr unsigned options = pugi::parse_cdata | pugi::parse_comments | pugi::parse_pi |
                                 pugi::parse_doctype | pugi::parse_declaration |
                                 pugi::parse_fragment;
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
    if (!parsed)
        return false;
    std::vector<std::string> declared;
    bool seen_root = false;
    bool seen_declaration = false;
    for (const pugi::xml_node& node : document.children()) {
        switch (node.type()) {
        case pugi::node_element:
            if (seen_root || local_name(node.name()) != "svg" || !subtree_is_sound(node, declared))
                return false;
            seen_root = true;
            break;
        case pugi::node_doctype:
            if (seen_root || seen_declaration)
                return false;
            seen_declaration = true;
            declared = declared_entities(node.value());
            break;
        case pugi::node_pcdata:
            if (!is_blank(node.value()))
                return false;
            break;
        case pugi::node_cdata:
            return false;
        default: // comments, processing instructions, the XML declaration
            break;
        }
    }
    return seen_root;
}

} // namespace kesmo::project
