/*
 * Reads elements into ElementNode trees in one pass over the text, then derives position records
 * and pane entries from those trees. Each object is matched against two views at once: a misfit in
 * the element view fails the whole read, while one in the item view only clears is_item. Reading
 * starts either from known spans or from a cursor, and both ways share read_element_members. Nodes
 * keep spans of their coordinates instead of numbers, so the collectors must be given the same
 * text the tree was read from.
 */
#include "document/element_index.hpp"

#include <algorithm>
#include <utility>

namespace kesmo::project::detail {

namespace {

using json::Cursor;
using json::Span;
using json::ViewFields;

// What the element view reads of an element, besides its pane item. Read
// in place, the children are read as elements where they are; otherwise
// their spans are kept and read after the element.
struct ElementRead {
    ElementNode node;
    std::vector<Span> children;
    bool in_place = false;
};

constexpr json::ViewMember<ElementRead> element_members[] = {
    {"id",
     [](Cursor& c, ElementRead& read) -> Result<void> {
         // Fills the pane item's id as well, because a key taken by the element view never reaches
         // the item view's reader.
         read.node.id = read.node.item.id = KESMO_TRY(c.read_integer());
         return {};
     },
     json::Presence::Required},
    {"respProps", KESMO_VIEW_FIELD(ElementRead, node.resp_props, read_layout_list(c))},
    {"children",
     [](Cursor& c, ElementRead& read) -> Result<void> {
         // Null, because only the outermost list reports its elements' spans; nested ones are not
         // collected.
         if (read.in_place)
             read.node.children = KESMO_TRY(read_element_list(c, nullptr));
         else
             read.children = KESMO_TRY(read_raw_list(c));
         return {};
     }},
};

// The members of the element at the cursor, by the element view and the
// item view at once.
Result<void> read_element_members(Cursor& cursor, ElementRead& read) {
    std::span<const json::ViewMember<ElementRead>> members = element_members;
    ViewFields element_fields(members);
    std::span<const json::ViewMember<Item>> item_members = item_view_members();
    ViewFields item_fields(item_members);
    bool is_item = true;
    KESMO_TRY(cursor.read_object([&](std::string_view key, Cursor& c) -> Result<void> {
        int element_index = KESMO_TRY(element_fields.see(c, key));
        int item_index = -1;
        if (is_item) {
            // An error here, unlike one from the element view above, only ends the item reading:
            // later members that the element view does not know are skipped.
            auto seen = item_fields.see(c, key);
            is_item = seen.has_value();
            item_index = seen.value_or(-1);
        }
        // Both views have noted the key by now, but its value can be passed only once, so the
        // element view's reader takes it.
        if (element_index >= 0)
            return members[static_cast<std::size_t>(element_index)].read(c, read);
        if (!is_item || item_index < 0) {
            KESMO_TRY(c.skip_value());
            return {};
        }
        // A member of the wrong form only keeps the element out of the pane;
        // the typed reads leave the cursor before the value when they fail.
        if (!item_members[static_cast<std::size_t>(item_index)].read(c, read.node.item)) {
            is_item = false;
            KESMO_TRY(c.skip_value());
        }
        return {};
    }));
    // A missing required member fails the read, while a missing `name` only keeps the element out
    // of the pane.
    KESMO_TRY(element_fields.require(cursor));
    read.node.is_item = is_item && item_fields.seen("name");
    return {};
}

// The element is read to its end first, then each child from its kept span with a cursor of its
// own, so the recursion is as deep as the elements are nested.
Result<ElementNode> read_element(std::string_view text, Span raw, json::TextCheck check) {
    Cursor cursor(text, raw, check);
    ElementRead read;
    KESMO_TRY(read_element_members(cursor, read));
    KESMO_TRY(cursor.finish());
    ElementNode node = std::move(read.node);
    node.children.reserve(read.children.size());
    for (Span child : read.children)
        node.children.push_back(KESMO_TRY(read_element(text, child, check)));
    return node;
}

// The first character decides, as a JSON number starts with a minus or a digit: `-12.5` is
// converted, while `"12"`, `null` and an empty span give 0.
double number_or_zero(std::string_view text, Span span) {
    char first = span.size() ? text[span.start] : '\0';
    bool number = first == '-' || (first >= '0' && first <= '9');
    return number ? json::double_value(span.of(text)) : 0.0;
}

// Percent coordinates are stored as fractions.
double coordinate_factor(std::int32_t unit) {
    return unit == 1 ? 0.01 : 1.0;
}

} // namespace

Result<std::vector<ElementNode>>
read_element_tree(std::string_view text, std::span<const Span> children, json::TextCheck check) {
    std::vector<ElementNode> nodes;
    nodes.reserve(children.size());
    for (Span child : children)
        nodes.push_back(KESMO_TRY(read_element(text, child, check)));
    return nodes;
}

Result<std::vector<ElementNode>> read_element_list(Cursor& cursor, std::vector<Span>* spans) {
    std::vector<ElementNode> nodes;
    KESMO_TRY(cursor.read_array([&](Cursor& c) -> Result<void> {
        KESMO_TRY(c.peek());
        // Taken before the members are read, so that the span covers the whole element.
        const std::size_t start = c.position();
        ElementRead read;
        read.in_place = true;
        KESMO_TRY(read_element_members(c, read));
        if (spans)
            spans->push_back(Span{start, c.position()});
        nodes.push_back(std::move(read.node));
        return {};
    }));
    return nodes;
}

void collect_positions(std::string_view text, const std::vector<ElementNode>& elements,
                       std::int64_t scene_id, LayoutPair current,
                       std::vector<PositionRecord>& records) {
    for (const ElementNode& element : elements) {
        // Comes before the checks below, so an element that gets no record itself still has its
        // descendants collected.
        collect_positions(text, element.children, scene_id, current, records);

        auto entry = std::find_if(element.resp_props.begin(), element.resp_props.end(),
                                  [&](const Layout& layout) {
                                      return layout.h_layout_id == current.horizontal &&
                                             layout.v_layout_id == current.vertical;
                                  });
        if (entry == element.resp_props.end() || !entry->values.path)
            continue;
        const Geometry& box = *entry->values.path;
        // A record is made only when both units and the coordinate type are 0, which is why the
        // element's own spans below take the factor 1.0.
        if (box.unit_x != 0 || box.unit_y != 0 || box.coordinate_type != 0)
            continue;

        PositionRecord record;
        record.scene_id = scene_id;
        record.element_id = element.id;
        record.x = record.parsed_x = number_or_zero(text, box.l);
        record.y = record.parsed_y = number_or_zero(text, box.t);
        std::vector<NumberSpan> x_spans{NumberSpan{box.l, 1.0}};
        std::vector<NumberSpan> y_spans{NumberSpan{box.t, 1.0}};
        // Other layouts follow the base position unless they keep their own.
        if (current.is_base()) {
            // The 0/0 entry is left out, as the base position is in both lists already.
            for (const Layout& layout : element.resp_props) {
                if ((layout.h_layout_id == 0 && layout.v_layout_id == 0) || !layout.values.path)
                    continue;
                const Geometry& other = *layout.values.path;
                // Each axis is decided separately: a layout that inherits 0 but not 2 adds a y
                // span and no x span.
                if (!layout.values.inherits(0))
                    x_spans.push_back(NumberSpan{other.l, coordinate_factor(other.unit_x)});
                if (!layout.values.inherits(2))
                    y_spans.push_back(NumberSpan{other.t, coordinate_factor(other.unit_y)});
            }
        }
        record.x_spans = std::move(x_spans);
        record.y_spans = std::move(y_spans);
        records.push_back(std::move(record));
    }
}

std::vector<PaneEntry> collect_pane_entries(std::string_view text,
                                            std::vector<ElementNode>& elements,
                                            ElementNameMap& names) {
    std::vector<PaneEntry> entries;
    entries.reserve(elements.size());
    for (auto element = elements.rbegin(); element != elements.rend(); ++element) {
        // Its children are not visited either, so their names stay out of `names`.
        if (!element->is_item)
            continue;
        // The name is moved out of the node, so a tree can be collected only once. For a repeated
        // id the last visit wins; as siblings are walked backwards, that is the one earlier in the
        // document.
        names.insert_or_assign(element->id, std::move(element->item.name));
        PaneEntry entry = pane_entry_of(text, element->item);
        entry.children = collect_pane_entries(text, element->children, names);
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace kesmo::project::detail
