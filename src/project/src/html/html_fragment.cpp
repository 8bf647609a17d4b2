#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gumbo.h>

#include <kesmo/project/html/html_fragment.hpp>

namespace kesmo::project {

namespace {

// Gumbo replaces control characters other than white space (U+0001 to
// U+0008, U+000B, U+000E to U+001F, U+007F to U+009F) by U+FFFD, where
// browsers keep them (U+0085 and U+000B are white space). They go through
// the parser as two private-use characters, `escape` and U+100000 plus the
// control's code, and come back in the text nodes; `escape` itself is
// doubled.
constexpr std::string_view escape = "\xF4\x8F\xBF\xBD"; // U+10FFFD

bool is_replaced_control(char32_t c) {
    return (c >= 0x01 && c <= 0x08) || c == 0x0B || (c >= 0x0E && c <= 0x1F) ||
           (c >= 0x7F && c <= 0x9F);
}

// The control at the start of `bytes` (one byte, or C2 80 to C2 9F), or 0.
char32_t leading_control(std::string_view bytes) {
    const auto first = static_cast<unsigned char>(bytes[0]);
    if (first < 0x80)
        return is_replaced_control(first) ? first : 0;
    if (first == 0xC2 && bytes.size() > 1) {
        const auto second = static_cast<unsigned char>(bytes[1]);
        if (second >= 0x80 && second <= 0x9F)
            return second;
    }
    return 0;
}

// U+100000 + c in UTF-8, for c below 0x100.
void append_carrier(std::string& out, char32_t c) {
    out += '\xF4';
    out += '\x80';
    out += static_cast<char>(0x80 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
}

std::optional<std::string> protect_controls(std::string_view html) {
    std::optional<std::string> out;
    for (std::size_t i = 0; i < html.size();) {
        std::string_view rest = html.substr(i);
        const char32_t control = leading_control(rest);
        const bool is_escape = rest.starts_with(escape);
        if (control == 0 && !is_escape) {
            if (out)
                *out += html[i];
            ++i;
            continue;
        }
        if (!out)
            out.emplace(html.substr(0, i));
        *out += escape;
        if (is_escape) {
            *out += escape;
            i += escape.size();
        } else {
            append_carrier(*out, control);
            i += control < 0x80 ? 1 : 2;
        }
    }
    return out;
}

std::string restore_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::string_view rest = text.substr(i);
        if (!rest.starts_with(escape) || rest.size() < 2 * escape.size()) {
            out += text[i++];
            continue;
        }
        std::string_view next = rest.substr(escape.size(), escape.size());
        if (next == escape) {
            out += escape;
        } else {
            const char32_t c = static_cast<char32_t>(((next[2] & 0x3F) << 6) | (next[3] & 0x3F));
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else {
                out += '\xC2';
                out += static_cast<char>(c);
            }
        }
        i += 2 * escape.size();
    }
    return out;
}

} // namespace

struct HtmlFragment::Tree {
    // Gumbo's nodes point into the parsed text, so the text lives as long.
    std::string text;
    bool protected_controls = false;
    GumboOutput* output = nullptr;

    ~Tree() {
        if (output != nullptr)
            gumbo_destroy_output(&kGumboDefaultOptions, output);
    }
};

HtmlFragment::HtmlFragment(std::unique_ptr<Tree> tree) : m_tree(std::move(tree)) {}
HtmlFragment::~HtmlFragment() = default;
HtmlFragment::HtmlFragment(HtmlFragment&&) noexcept = default;
HtmlFragment& HtmlFragment::operator=(HtmlFragment&&) noexcept = default;

HtmlFragment HtmlFragment::parse(std::string_view html) {
    auto tree = std::make_unique<Tree>();
    if (std::optional<std::string> protected_text = protect_controls(html)) {
        tree->text = std::move(*protected_text);
        tree->protected_controls = true;
    } else {
        tree->text.assign(html);
    }
    GumboOptions options = kGumboDefaultOptions;
    options.fragment_context = GUMBO_TAG_BODY;
    options.fragment_namespace = GUMBO_NAMESPACE_HTML;
    // Each recorded parse error copies the stack of open elements, which
    // deep markup turns into quadratic memory; nothing reads the errors.
    options.max_errors = 0;
    tree->output = gumbo_parse_with_options(&options, tree->text.data(), tree->text.size());
    return HtmlFragment(std::move(tree));
}

void HtmlFragment::for_each_text(const std::function<void(std::string_view)>& visit) const {
    walk([&](Step step, std::string_view text) {
        if (step == Step::Text)
            visit(text);
    });
}

void HtmlFragment::walk(const std::function<void(Step, std::string_view)>& visit) const {
    walk_nodes(
        [&](Step step, std::string_view text, std::span<const Attribute>) { visit(step, text); },
        false);
}

void HtmlFragment::walk(const AttributeVisit& visit) const {
    walk_nodes(visit, true);
}

void HtmlFragment::walk_nodes(const AttributeVisit& visit, bool with_attributes) const {
    if (m_tree->output == nullptr)
        return;
    // An explicit stack: deeply nested markup must not exhaust the call stack.
    // Each entry is a node and the index of its next child to visit.
    std::vector<std::pair<const GumboNode*, unsigned int>> open;
    auto enter = [&](const GumboNode* node) {
        switch (node->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            if (m_tree->protected_controls)
                visit(Step::Text, restore_controls(node->v.text.text), {});
            else
                visit(Step::Text, node->v.text.text, {});
            break;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
            const GumboVector& attributes = node->v.element.attributes;
            std::vector<Attribute> read;
            for (unsigned int i = 0; with_attributes && i < attributes.length; ++i) {
                const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
                read.push_back({attribute->name, m_tree->protected_controls
                                                     ? restore_controls(attribute->value)
                                                     : std::string(attribute->value)});
            }
            visit(Step::Open, gumbo_normalized_tagname(node->v.element.tag), read);
            open.emplace_back(node, 0);
            break;
        }
        case GUMBO_NODE_DOCUMENT:
            open.emplace_back(node, 0);
            break;
        case GUMBO_NODE_COMMENT:
            break;
        }
    };
    enter(m_tree->output->root);
    while (!open.empty()) {
        auto& [node, next] = open.back();
        const GumboVector& children = node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children
                                                                        : node->v.element.children;
        if (next < children.length) {
            // Taken before `enter`, which may grow `open` under the reference.
            const auto* child = static_cast<const GumboNode*>(children.data[next++]);
            enter(child);
            continue;
        }
        const GumboNode* done = node;
        open.pop_back();
        if (done->type != GUMBO_NODE_DOCUMENT)
            visit(Step::Close, gumbo_normalized_tagname(done->v.element.tag), {});
    }
}

std::optional<HtmlFragment::Attributes>
HtmlFragment::first_element_attributes(std::string_view tag) const {
    std::optional<Attributes> found;
    walk([&](Step step, std::string_view name, std::span<const Attribute> attributes) {
        if (found || step != Step::Open || name != tag)
            return;
        Attributes copied;
        for (const Attribute& attribute : attributes)
            copied.emplace_back(std::string(attribute.name), attribute.value);
        found = std::move(copied);
    });
    return found;
}

} // namespace kesmo::project
