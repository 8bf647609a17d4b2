#pragma once

// A scene's element tree read once for both indexes that need it: the
// element view for positions (whose errors fail the parse) and the item view
// for the element pane (an element that does not read as an item is left out
// of the pane with its subtree).

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/manifest_views.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/records/overrides.hpp>

#include "document/item_view.hpp"

namespace kesmo::project::detail {

struct ElementNode {
    std::int64_t id = 0;
    std::vector<Layout> resp_props;
    std::vector<ElementNode> children;
    bool is_item = false; // the element reads as a pane item
    Item item;
};

// The elements of raw children, in document order; with TextCheck::Done the
// spans were checked by the view that read them, and members the element
// view does not read are passed without a second check. Fails with the
// reader's message when an element does not fit the element view.
[[nodiscard]] Result<std::vector<ElementNode>>
read_element_tree(std::string_view text, std::span<const json::Span> children,
                  json::TextCheck check);

// The same for the array of elements at the cursor, read where it is; the
// elements' spans go into `spans` unless it is null. Fails with the reader's message where the
// text is not JSON or an element does not fit the element view (the cursor
// is then anywhere in the array).
[[nodiscard]] Result<std::vector<ElementNode>> read_element_list(json::Cursor& cursor,
                                                                 std::vector<json::Span>* spans);

// The position records of a tree, descendants before their element.
void collect_positions(std::string_view text, const std::vector<ElementNode>& elements,
                       std::int64_t scene_id, LayoutPair current,
                       std::vector<PositionRecord>& records);

// The pane entries of a tree, last child first; names go into `names`.
[[nodiscard]] std::vector<PaneEntry> collect_pane_entries(std::string_view text,
                                                          std::vector<ElementNode>& elements,
                                                          ElementNameMap& names);

} // namespace kesmo::project::detail
