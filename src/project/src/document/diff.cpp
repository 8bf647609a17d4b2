/*
 * Expresses a change to a JSON tree as splices on the text it was read from, so that untouched
 * values keep their bytes. A comparison of the trees finds the first difference, and a walk then
 * follows that path through the text's spans, descending while text and tree agree and rewriting a
 * value whole where they don't. The remaining functions apply, invert, chain and derive splices.
 * Offsets in a list all refer to the text before any of its splices is applied, and the splices
 * must not overlap.
 */
#include <algorithm>
#include <cassert>
#include <string>
#include <utility>

#include <kesmo/project/document/diff.hpp>

namespace kesmo::project {

// Compares names position by position, so it relies on both objects iterating in the same order.
// The walk needs this to pair members by index.
bool same_member_names(const json::Object& a, const json::Object& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](auto& x, auto& y) { return x.first == y.first; });
}

namespace {

void rewrite(json::Span span, const json::Value& value, std::vector<TextSplice>& splices) {
    splices.push_back(TextSplice{span.start, span.end, json::write_compact(value)});
}

// Whether two values differ (the equality of trees). When they do and the
// diff descends into them (arrays of one length, objects with the same
// names), `path` gets the position of the first child that differs, after
// the positions below it: the walk then starts there without comparing the
// children before it again.
bool differ(const json::Value& a, const json::Value& b, std::vector<std::size_t>& path) {
    // Returning with `path` still empty tells the walk that the difference is at this value
    // itself: another kind, another length, other names or another scalar.
    if (a.kind() != b.kind())
        return true;
    // A copy's containers the edit left alone are still the original's.
    if (a.shares_items_with(b))
        return false;
    if (a.is_array()) {
        const json::Array& x = a.as_array();
        const json::Array& y = b.as_array();
        if (x.size() != y.size())
            return true;
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (differ(x[i], y[i], path)) {
                // Pushed on the way back up, so the outermost position ends up last. Changing 9 to
                // 5 in {"a":1,"b":[7,8,9]} gives the path 2, 1: member 1 first, then element 2.
                path.push_back(i);
                return true;
            }
        }
        return false;
    }
    if (a.is_object()) {
        const json::Object& x = a.as_object();
        const json::Object& y = b.as_object();
        if (!same_member_names(x, y))
            return true;
        std::size_t i = 0;
        for (auto m = x.begin(), n = y.begin(); m != x.end(); ++m, ++n, ++i) {
            if (differ(m->second, n->second, path)) {
                path.push_back(i);
                return true;
            }
        }
        return false;
    }
    return !(a == b);
}

// State of one walk. `text` stays the old text while splices gather, so the spans read from it
// hold for the whole walk. It is a view, and `splices` is the caller's list: both must outlive the
// walk.
struct DiffWalk {
    std::string_view text;
    json::TextCheck check;
    std::vector<TextSplice>& splices;
    AddedMembers added = AddedMembers::RewriteObject;

    // `check` picks the reader: Done is the caller's word that the text has already been checked
    // as JSON.
    Result<std::vector<json::Span>> elements(json::Span span) const {
        return check == json::TextCheck::Done ? json::read_raw_array_of_checked_text(text, span)
                                              : json::read_raw_array(text, span);
    }
    Result<json::RawObject> members(json::Span span) const {
        return check == json::TextCheck::Done ? json::read_raw_object_of_checked_text(text, span)
                                              : json::read_raw_object(text, span);
    }

    // Children from `first` on: the first is known to differ (the rest of
    // `path` leads into it); each later one is compared once.
    template <class Children>
    Result<void> children(const std::vector<json::Span>& spans, const Children& old_children,
                          const Children& new_children, std::vector<std::size_t>& path,
                          const KnownSpans* known) {
        // Spans known for this level may lack an entry for a child; null makes the walk read that
        // child's spans from the text.
        auto known_child = [&](std::size_t i) -> const KnownSpans* {
            return known && i < known->nested.size() ? &known->nested[i] : nullptr;
        };
        // The outermost position is at the back. Popping it leaves the path inside that child,
        // which is what the call to `different` expects, and an empty path marks the place of the
        // change.
        std::size_t first = path.back();
        path.pop_back();
        auto old_child = old_children.begin() + static_cast<std::ptrdiff_t>(first);
        auto new_child = new_children.begin() + static_cast<std::ptrdiff_t>(first);
        KESMO_TRY(different(spans[first], value_of(*old_child), value_of(*new_child), path,
                            known_child(first)));
        for (std::size_t i = first + 1; i < spans.size(); ++i) {
            ++old_child;
            ++new_child;
            // The path found at the start leads into the first child alone, so a later child that
            // differs needs one of its own.
            std::vector<std::size_t> below;
            if (differ(value_of(*old_child), value_of(*new_child), below))
                KESMO_TRY(different(spans[i], value_of(*old_child), value_of(*new_child), below,
                                    known_child(i)));
        }
        return {};
    }

    // Inserts the members the new object adds and diffs the kept ones; false
    // (nothing appended) when the old object loses a member or its text does
    // not match its tree.
    Result<bool> insert_members(json::Span old_span, const json::Object& old_members,
                                const json::Object& new_members, const KnownSpans* known) {
        // Every return of false comes before the first splice is pushed, so the caller can rewrite
        // the whole object without its splices overlapping any from here.
        if (old_span.start >= text.size() || text[old_span.start] != '{')
            return false;
        std::vector<std::pair<std::size_t, const json::Object::Member*>> kept;
        std::vector<const json::Object::Member*> inserted;
        auto old_member = old_members.begin();
        std::size_t index = 0;
        for (const json::Object::Member& member : new_members) {
            // A merge over two lists in name order. `kept` holds positions among the old members,
            // which are also the indexes of their spans.
            if (old_member != old_members.end() && old_member->first == member.first) {
                kept.emplace_back(index++, &member);
                ++old_member;
            } else if (old_member != old_members.end() && old_member->first < member.first) {
                // The old name sorts before the new one and can't turn up later, so it was
                // removed: from a, b to b alone, a < b shows it at the first step.
                return false;
            } else {
                inserted.push_back(&member);
            }
        }
        // Catches old names sorting after the last new one, including the case where the new
        // object is empty.
        if (old_member != old_members.end())
            return false;
        std::vector<json::Span> spans;
        const KnownSpans* nested = nullptr;
        // Spans handed in by the caller save reading the text, but must pass the same tests: no
        // repeated name, and one span per old member.
        if (known && known->kept) {
            if (known->repeated_names || known->children.size() != old_members.size())
                return false;
            spans = known->children;
            nested = known;
        } else {
            json::RawObject raw = KESMO_TRY(members(old_span));
            if (raw.repeated_names || raw.members.size() != old_members.size())
                return false;
            auto tree = old_members.begin();
            for (const json::RawMember& member : raw.members) {
                // Spans are used by position below, so a name out of step with the tree would put
                // a change into another member's value.
                if (member.name != tree->first)
                    return false;
                spans.push_back(member.value);
                ++tree;
            }
        }
        std::string insertion;
        for (const json::Object::Member* member : inserted) {
            if (!insertion.empty())
                insertion += ',';
            json::append_quoted(insertion, member->first);
            insertion += ':';
            insertion += json::write_compact(member->second);
        }
        // The new members go right after the brace, and the comma parts them from the old ones:
        // adding a and c to {"b":1} gives {"a":2,"c":3,"b":1}. An empty object needs no comma.
        // `inserted` is never empty here, since this runs on objects whose names differ and no old
        // name was lost.
        if (!old_members.empty())
            insertion += ',';
        splices.push_back(TextSplice{old_span.start + 1, old_span.start + 1, std::move(insertion)});
        auto old_child = old_members.begin();
        std::size_t at = 0;
        for (auto [position, member] : kept) {
            // `position` counts from the first old member, while the iterator moves on from where
            // the previous kept member left it.
            std::advance(old_child, static_cast<std::ptrdiff_t>(position - at));
            at = position;
            std::vector<std::size_t> below;
            if (!differ(old_child->second, member->second, below))
                continue;
            const KnownSpans* child_known =
                nested && position < nested->nested.size() ? &nested->nested[position] : nullptr;
            KESMO_TRY(
                different(spans[position], old_child->second, member->second, below, child_known));
        }
        return true;
    }

    // An array that gained or lost elements: the equal elements at both ends
    // keep their text, the rest are compared by position and what is left
    // over is inserted or cut out, so a scene added to a list leaves the
    // other scenes' bytes alone.
    Result<void> resized_array(json::Span old_span, const json::Array& old_items,
                               const json::Array& new_items, const KnownSpans* known) {
        std::vector<json::Span> read;
        if (!known)
            read = KESMO_TRY(elements(old_span));
        const std::vector<json::Span>& spans = known ? known->children : read;
        // With a span count unlike the element count, indexes can't be matched to text, so the
        // array is rewritten whole.
        if (spans.size() != old_items.size()) {
            rewrite(old_span, json::Value(new_items), splices);
            return {};
        }
        const std::size_t old_size = old_items.size();
        const std::size_t new_size = new_items.size();
        std::size_t prefix = 0;
        while (prefix < old_size && prefix < new_size && old_items[prefix] == new_items[prefix])
            ++prefix;
        // The suffix may use only what the prefix left over in both arrays. From [1,1] to [1] the
        // prefix takes the one new element, and the suffix stays 0 instead of counting it twice.
        std::size_t suffix = 0;
        while (suffix < old_size - prefix && suffix < new_size - prefix &&
               old_items[old_size - 1 - suffix] == new_items[new_size - 1 - suffix])
            ++suffix;
        const std::size_t old_middle = old_size - prefix - suffix;
        const std::size_t new_middle = new_size - prefix - suffix;
        // From [A,B,C] to [A,X] the prefix is 1 and the suffix 0, leaving middles of 2 and 1: B is
        // paired with X and diffed, and C is left over to be cut.
        const std::size_t paired = std::min(old_middle, new_middle);
        for (std::size_t i = prefix; i < prefix + paired; ++i) {
            std::vector<std::size_t> below;
            if (differ(old_items[i], new_items[i], below))
                KESMO_TRY(
                    different(spans[i], old_items[i], new_items[i], below,
                              known && i < known->nested.size() ? &known->nested[i] : nullptr));
        }
        const std::size_t rest = prefix + paired; // first old index not paired
        if (new_middle > old_middle) {
            std::string added_text;
            for (std::size_t i = rest; i < prefix + new_middle; ++i) {
                if (!added_text.empty())
                    added_text += ',';
                json::append_compact(added_text, new_items[i]);
            }
            // The comma goes on the side that has a neighbour: before the new elements when an old
            // one precedes them, after them when they go in front of the first, and nowhere in an
            // empty array.
            if (rest > 0)
                splices.push_back(
                    TextSplice{spans[rest - 1].end, spans[rest - 1].end, "," + added_text});
            else if (old_size > 0)
                splices.push_back(TextSplice{spans[0].start, spans[0].start, added_text + ","});
            else
                splices.push_back(TextSplice{old_span.start + 1, old_span.start + 1, added_text});
        } else if (old_middle > new_middle) {
            const std::size_t end = prefix + old_middle; // one past the last old index cut
            // A cut takes one comma along. From [A,B,C] to [A,C] it runs from the end of A to the
            // end of B; with nothing before it, it runs up to the start of the next element; when
            // nothing remains, the brackets stay.
            if (rest > 0)
                splices.push_back(TextSplice{spans[rest - 1].end, spans[end - 1].end, ""});
            else if (end < old_size)
                splices.push_back(TextSplice{spans[0].start, spans[end].start, ""});
            else
                splices.push_back(TextSplice{spans[0].start, spans[end - 1].end, ""});
        }
        return {};
    }

    // The two overloads let `children` walk arrays and objects with the same code.
    static const json::Value& value_of(const json::Value& element) { return element; }
    static const json::Value& value_of(const json::Object::Member& member) { return member.second; }

    // Two values known to differ, with the path `differ` gave for them.
    Result<void> different(json::Span old_span, const json::Value& old_value,
                           const json::Value& new_value, std::vector<std::size_t>& path,
                           const KnownSpans* known) {
        // Arrays of one length get a non-empty path from `differ`, so an empty path with two
        // arrays means that their lengths differ.
        if (path.empty() && old_value.is_array() && new_value.is_array())
            return resized_array(old_span, old_value.as_array(), new_value.as_array(),
                                 known && known->kept ? known : nullptr);
        if (path.empty()) {
            // Not a container the walk descends into, unless an object only
            // gained members and the caller wants them inserted.
            if (added == AddedMembers::Insert && old_value.is_object() && new_value.is_object() &&
                KESMO_TRY(
                    insert_members(old_span, old_value.as_object(), new_value.as_object(), known)))
                return {};
            rewrite(old_span, new_value, splices);
            return {};
        }
        // Without `kept` these spans don't describe the value's children, and the text is read
        // instead.
        if (known && !known->kept)
            known = nullptr;
        if (old_value.is_array()) {
            std::vector<json::Span> read;
            if (!known)
                read = KESMO_TRY(elements(old_span));
            const std::vector<json::Span>& spans = known ? known->children : read;
            if (spans.size() != old_value.as_array().size()) {
                rewrite(old_span, new_value, splices);
                return {};
            }
            return children(spans, old_value.as_array(), new_value.as_array(), path, known);
        }
        assert(old_value.is_object());
        const json::Object& old_members = old_value.as_object();
        if (known) {
            // A repeated name hides the text of its earlier values from the
            // tree: rewriting the object whole is the only way to be sure the
            // change is what a reader of the new text sees.
            if (known->repeated_names || known->children.size() != old_members.size()) {
                rewrite(old_span, new_value, splices);
                return {};
            }
            return children(known->children, old_members, new_value.as_object(), path, known);
        }
        json::RawObject raw = KESMO_TRY(members(old_span));
        bool text_matches_tree =
            !raw.repeated_names && raw.members.size() == old_members.size() &&
            std::equal(raw.members.begin(), raw.members.end(), old_members.begin(),
                       [](const json::RawMember& member, const json::Object::Member& tree) {
                           return member.name == tree.first;
                       });
        // Spans are matched to members by index, so names, count and order must agree with the
        // tree. Otherwise the value is rewritten whole, which needs no span but its own.
        if (!text_matches_tree) {
            rewrite(old_span, new_value, splices);
            return {};
        }
        std::vector<json::Span> spans;
        spans.reserve(raw.members.size());
        for (const json::RawMember& member : raw.members)
            spans.push_back(member.value);
        // Nothing was known at this level, so deeper levels read their spans from the text as
        // well.
        return children(spans, old_members, new_value.as_object(), path, nullptr);
    }
};

} // namespace

// Appends to `splices` and leaves it alone when the values are equal. `old_span` must be the
// stretch of `text` that holds `old_value`; on an error, splices already pushed remain in the
// list.
Result<void> diff_json_values(json::Span old_span, const json::Value& old_value,
                              const json::Value& new_value, std::string_view text,
                              std::vector<TextSplice>& splices, json::TextCheck check,
                              const KnownSpans* known, AddedMembers added) {
    std::vector<std::size_t> path;
    if (!differ(old_value, new_value, path))
        return {};
    DiffWalk walk{text, check, splices, added};
    return walk.different(old_span, old_value, new_value, path, known);
}

namespace {

void sort_splices(std::vector<TextSplice>& splices) {
    // Stable, so splices with the same start keep the order they were given in: two insertions at
    // one offset come out in that order.
    std::stable_sort(splices.begin(), splices.end(),
                     [](const TextSplice& a, const TextSplice& b) { return a.start < b.start; });
}

} // namespace

// Copies the stretches between splices and puts each splice's text in place of its range. The
// splice {2, 4, ""} turns [1,2,3] into [1,3].
std::string apply_text_splices(std::string_view text, std::vector<TextSplice> splices) {
    sort_splices(splices);
    std::size_t size = text.size();
    for (const TextSplice& splice : splices)
        size = size - (splice.end - splice.start) + splice.text.size();
    std::string out;
    out.reserve(size);
    std::size_t copied = 0;
    for (const TextSplice& splice : splices) {
        // Splices may touch but not overlap: an insertion at the end of a replaced stretch is
        // fine, as when an array element is rewritten and another added after it.
        assert(splice.start >= copied && splice.end >= splice.start && splice.end <= text.size());
        out.append(text.substr(copied, splice.start - copied));
        out += splice.text;
        copied = splice.end;
    }
    out.append(text.substr(copied));
    return out;
}

// Gives the new text together with its splices sorted by start, or an empty optional when the
// values are equal. `text` itself isn't modified.
Result<std::optional<SplicedText>> splice_json_change(std::string_view text, json::Span old_span,
                                                      const json::Value& old_value,
                                                      const json::Value& new_value,
                                                      json::TextCheck check,
                                                      const KnownSpans* known, AddedMembers added) {
    std::vector<TextSplice> splices;
    KESMO_TRY(diff_json_values(old_span, old_value, new_value, text, splices, check, known, added));
    if (splices.empty())
        return std::optional<SplicedText>();
    sort_splices(splices);
    std::string changed = apply_text_splices(text, splices);
    return std::optional<SplicedText>(SplicedText{std::move(changed), std::move(splices)});
}

// `text` is the text before the splices, since the removed bytes are taken from it; the offsets
// returned are for the text after them.
std::vector<TextSplice> invert_text_splices(std::string_view text,
                                            std::vector<TextSplice> splices) {
    sort_splices(splices);
    std::vector<TextSplice> inverse;
    inverse.reserve(splices.size());
    // Where each splice lands in the spliced text: shifted by the growth of
    // the splices before it.
    std::ptrdiff_t shift = 0;
    for (TextSplice& splice : splices) {
        // The start is taken before this splice's own growth is added. On "abcd", replacing b by
        // XYZ and cutting d gives "aXYZc"; the inverses are {1, 4, "b"} and, with a shift of 2,
        // {5, 5, "d"}.
        std::size_t start =
            static_cast<std::size_t>(static_cast<std::ptrdiff_t>(splice.start) + shift);
        std::size_t size = splice.text.size();
        shift += static_cast<std::ptrdiff_t>(size) -
                 static_cast<std::ptrdiff_t>(splice.end - splice.start);
        inverse.push_back(
            TextSplice{start, start + size,
                       std::string(text.substr(splice.start, splice.end - splice.start))});
    }
    return inverse;
}

// Folds two successive changes into one splice on `text`. Offsets in `first` refer to `text`,
// those in `second` to what `first` makes of it, so the lists can't simply be joined.
std::vector<TextSplice> chain_text_splices(std::string_view text, std::vector<TextSplice> first,
                                           std::vector<TextSplice> second) {
    if (first.empty())
        return second;
    if (second.empty())
        return first;
    sort_splices(first);
    sort_splices(second);
    // Total growth from `first`. Past its last splice, an offset in the text between the changes
    // is the offset in `text` plus this amount.
    std::ptrdiff_t growth = 0;
    for (const TextSplice& splice : first)
        growth += static_cast<std::ptrdiff_t>(splice.text.size()) -
                  static_cast<std::ptrdiff_t>(splice.end - splice.start);
    // The hull of both changes, in the coordinates of the text between them.
    std::size_t low = std::min(first.front().start, second.front().start);
    auto first_end =
        static_cast<std::size_t>(static_cast<std::ptrdiff_t>(first.back().end) + growth);
    std::size_t high = std::max(first_end, second.back().end);
    // `high` lies at or past the end of the last splice of `first`, so taking off the whole growth
    // is right. With "abcdef", b replaced by XY and then d cut at {4, 5}, growth is 1, `high` 5
    // and this end 4; the result is {1, 4, "XYc"}.
    auto end_in_text = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(high) - growth);
    // That stretch of the text, taken through both lists.
    std::string middle;
    std::size_t copied = low;
    for (const TextSplice& splice : first) {
        middle.append(text.substr(copied, splice.start - copied));
        middle += splice.text;
        copied = splice.end;
    }
    middle.append(text.substr(copied, end_in_text - copied));
    // `middle` starts at `low`, so the second list's offsets are moved to count from there.
    for (TextSplice& splice : second) {
        splice.start -= low;
        splice.end -= low;
    }
    return {TextSplice{low, end_in_text, apply_text_splices(middle, std::move(second))}};
}

// Compares bytes without reading them as JSON, and returns one splice covering everything between
// the first and the last difference, or none for equal texts.
std::vector<TextSplice> text_difference(std::string_view from, std::string_view to) {
    std::size_t common = std::min(from.size(), to.size());
    std::size_t head = static_cast<std::size_t>(
        std::mismatch(from.begin(), from.begin() + static_cast<std::ptrdiff_t>(common), to.begin())
            .first -
        from.begin());
    if (head == from.size() && head == to.size())
        return {};
    // Keeps the common tail from running into the common head. From "aab" to "aaab" the head is 2,
    // which leaves 1 for the tail, and the splice is {2, 2, "a"}.
    std::size_t rest = common - head;
    std::size_t tail = static_cast<std::size_t>(
        std::mismatch(from.rbegin(), from.rbegin() + static_cast<std::ptrdiff_t>(rest), to.rbegin())
            .first -
        from.rbegin());
    return {TextSplice{head, from.size() - tail,
                       std::string(to.substr(head, to.size() - tail - head))}};
}

} // namespace kesmo::project
