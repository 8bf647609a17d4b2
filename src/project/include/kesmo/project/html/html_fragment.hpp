#pragma once

// HTML texts of the document (an element's rich text, a widget's page) read
// as a tree, the way a browser parses markup set into a <body>. The one
// owner of the HTML parser: nothing else includes its headers.

#include <functional>
#include <memory>
#include <string_view>

namespace kesmo::project {

class HtmlFragment {
public:
    // Parses any text; the parser recovers from every error as browsers do,
    // so this never fails.
    [[nodiscard]] static HtmlFragment parse(std::string_view html);

    // Calls `visit` with the text of every text node (character references
    // decoded; white-space-only and CDATA nodes included), depth first in
    // document order. Comments are not text.
    void for_each_text(const std::function<void(std::string_view)>& visit) const;

    ~HtmlFragment();
    HtmlFragment(HtmlFragment&&) noexcept;
    HtmlFragment& operator=(HtmlFragment&&) noexcept;

private:
    struct Tree;
    explicit HtmlFragment(std::unique_ptr<Tree> tree);
    std::unique_ptr<Tree> m_tree;
};

} // namespace kesmo::project
