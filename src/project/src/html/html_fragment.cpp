#include <string>
#include <vector>

#include <gumbo.h>

#include <kesmo/project/html/html_fragment.hpp>

namespace kesmo::project {

struct HtmlFragment::Tree {
    // Gumbo's nodes point into the parsed text, so the text lives as long.
    std::string text;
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
    tree->text.assign(html);
    GumboOptions options = kGumboDefaultOptions;
    options.fragment_context = GUMBO_TAG_BODY;
    options.fragment_namespace = GUMBO_NAMESPACE_HTML;
    tree->output = gumbo_parse_with_options(&options, tree->text.data(), tree->text.size());
    return HtmlFragment(std::move(tree));
}

void HtmlFragment::for_each_text(const std::function<void(std::string_view)>& visit) const {
    if (m_tree->output == nullptr)
        return;
    // An explicit stack: deeply nested markup must not exhaust the call stack.
    std::vector<const GumboNode*> pending{m_tree->output->root};
    while (!pending.empty()) {
        const GumboNode* node = pending.back();
        pending.pop_back();
        switch (node->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            visit(node->v.text.text);
            break;
        case GUMBO_NODE_DOCUMENT:
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
            const GumboVector& children = node->type == GUMBO_NODE_DOCUMENT
                                              ? node->v.document.children
                                              : node->v.element.children;
            for (unsigned int i = children.length; i > 0; --i)
                pending.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
            break;
        }
        case GUMBO_NODE_COMMENT:
            break;
        }
    }
}

} // namespace kesmo::project
