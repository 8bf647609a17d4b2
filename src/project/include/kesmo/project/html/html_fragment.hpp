#pragma once

// HTML texts of the document (an element's rich text, a widget's page) read
// as a tree, the way a browser parses markup set into a <body>. The one
// owner of the HTML parser: nothing else includes its headers.

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kesmo::project {

class HtmlFragment {
public:
    // Parses any text; the parser recovers from every error as browsers do,
    // so this never fails.
    [[nodiscard]] static HtmlFragment parse(std::string_view html);

    // Calls `visit` with the text of every text node (character references
    // decoded; white-space-only and CDATA nodes included), depth first in
    // document order. Comments are not text. Control characters stay as
    // browsers keep them; null characters go, as a body drops them.
    void for_each_text(const std::function<void(std::string_view)>& visit) const;

    // The whole tree depth first: `Open` and `Close` around each element's
    // children with its lower-case tag name ("" for a tag HTML does not
    // define), `Text` for each text node as `for_each_text` gives it.
    enum class Step { Open, Text, Close };
    void walk(const std::function<void(Step, std::string_view)>& visit) const;

    // The attributes (name as the parser adjusts it, value) of the first
    // element with this lower-case tag name, depth first in document order;
    // nothing when there is none.
    using Attributes = std::vector<std::pair<std::string, std::string>>;
    [[nodiscard]] std::optional<Attributes> first_element_attributes(std::string_view tag) const;

    // The same walk with each element's attributes at its `Open` (names in
    // lower case, values decoded; none at `Text` and `Close`).
    struct Attribute {
        std::string_view name;
        std::string value;
    };
    void walk(
        const std::function<void(Step, std::string_view, std::span<const Attribute>)>& visit) const;

    ~HtmlFragment();
    HtmlFragment(HtmlFragment&&) noexcept;
    HtmlFragment& operator=(HtmlFragment&&) noexcept;

private:
    using AttributeVisit = std::function<void(Step, std::string_view, std::span<const Attribute>)>;
    void walk_nodes(const AttributeVisit& visit, bool with_attributes) const;

    struct Tree;
    explicit HtmlFragment(std::unique_ptr<Tree> tree);
    std::unique_ptr<Tree> m_tree;
};

} // namespace kesmo::project
