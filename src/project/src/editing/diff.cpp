/*
 * Turns the difference between two JSON trees into splices on the old text, and applies such
 * splices to a text. differ finds the first difference and the path to it; DiffWalk follows that
 * path with the matching spans and compares the later siblings as it goes. Where the old text and
 * tree do not line up member by member, the enclosing value is rewritten whole. Spans come from
 * the caller's KnownSpans when usable and are read from the text otherwise. The old tree must
 * describe the old text, since spans and children are paired by position.
 */
#include <algorithm>
#include <cassert>
#include <string>
#include <utility>

#include <kesmo/project/editing/diff.hpp>

namespace kesmo::project {

namespace {

// Replaces the whole old value, including any spacing inside it, with the compact form of the new
// one.
void rewrite(json::Span span, const json::Value& value, std::vector<TextSplice>& splices) {
    splices.push_back(TextSplice{span.start, span.end, json::write_compact(value)});
}

// Order counts: the same names in another order are not the same, so such an object is rewritten
// whole and the new order reaches the text.
bool same_member_names(const json::Object& a, const json::Object& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](auto& x, auto& y) { return x.first == y.first; });
}

// Whether two values differ (the equality of trees). When they do and the
// diff descends into them (arrays of one length, objects with the same
// names), `path` gets the position of the first child that differs, after
// the positions below it: the walk then starts there without comparing the
// children before it again.
bool differ(const json::Value& a, const json::Value& b, std::vector<std::size_t>& path) {
    if (a.kind() != b.kind())
        return true;
    if (a.is_array()) {
        const json::Array& x = a.as_array();
        const json::Array& y = b.as_array();
        if (x.size() != y.size())
            return true;
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (differ(x[i], y[i], path)) {
                // Positions are pushed while the recursion unwinds, so the deepest comes first and
                // the outermost is at the back. Changing {"a":1,"b":[5,6,7]} to end in 8 gives the
                // path 2, 1: member 1 is taken off the back first, then element 2.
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

// The state of one walk. `splices` is a reference to the caller's list, so output is appended to
// what it already holds.
struct DiffWalk {
    std::string_view text;
    json::TextCheck check;
    std::vector<TextSplice>& splices;

    Result<std::vector<json::Span>> elements(json::Span span) const {
        // Skips the second check of text the caller has marked as checked; the spans come out of
        // either reader in the same form.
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
        // Null when nothing is known about the child, which makes the walk read that child's text
        // itself.
        auto known_child = [&](std::size_t i) -> const KnownSpans* {
            return known && i < known->nested.size() ? &known->nested[i] : nullptr;
        };
        // The path must not be empty here, which different() ensures. Taking off the back leaves
        // the part that leads on inside that child.
        std::size_t first = path.back();
        path.pop_back();
        auto old_child = old_children.begin() + static_cast<std::ptrdiff_t>(first);
        auto new_child = new_children.begin() + static_cast<std::ptrdiff_t>(first);
        KESMO_TRY(different(spans[first], value_of(*old_child), value_of(*new_child), path,
                            known_child(first)));
        for (std::size_t i = first + 1; i < spans.size(); ++i) {
            ++old_child;
            ++new_child;
            // Each later sibling needs a fresh path, as the one passed in belongs to the first
            // differing child.
            std::vector<std::size_t> below;
            if (differ(value_of(*old_child), value_of(*new_child), below))
                KESMO_TRY(different(spans[i], value_of(*old_child), value_of(*new_child), below,
                                    known_child(i)));
        }
        return {};
    }

    static const json::Value& value_of(const json::Value& element) { return element; }
    static const json::Value& value_of(const json::Object::Member& member) { return member.second; }

    // Two values known to differ, with the path `differ` gave for them.
    Result<void> different(json::Span old_span, const json::Value& old_value,
                           const json::Value& new_value, std::vector<std::size_t>& path,
                           const KnownSpans* known) {
        // An empty path means a scalar, a change of kind, arrays of different lengths, or objects
        // whose names differ in set or order.
        if (path.empty()) {
            // Not a container the walk descends into.
            rewrite(old_span, new_value, splices);
            return {};
        }
        // Spans that were not kept can't be used, so the text is read as if nothing were known.
        if (known && !known->kept)
            known = nullptr;
        if (old_value.is_array()) {
            std::vector<json::Span> read;
            if (!known)
                read = KESMO_TRY(elements(old_span));
            const std::vector<json::Span>& spans = known ? known->children : read;
            // Pairing by position needs one span for each element of the old tree; on a mismatch
            // the array is replaced whole.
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
        // The names are checked in order as well as in number, because the spans are handed on by
        // position alone.
        bool text_matches_tree =
            !raw.repeated_names && raw.members.size() == old_members.size() &&
            std::equal(raw.members.begin(), raw.members.end(), old_members.begin(),
                       [](const json::RawMember& member, const json::Object::Member& tree) {
                           return member.name == tree.first;
                       });
        if (!text_matches_tree) {
            rewrite(old_span, new_value, splices);
            return {};
        }
        std::vector<json::Span> spans;
        spans.reserve(raw.members.size());
        for (const json::RawMember& member : raw.members)
            spans.push_back(member.value);
        // Nothing is known at this level, so nothing can be passed down and nested containers are
        // read from the text too.
        return children(spans, old_members, new_value.as_object(), path, nullptr);
    }
};

} // namespace

// Equal trees add no splices and the text is not read at all. If a read fails midway, splices
// added before the failure remain in the list.
Result<void> diff_json_values(json::Span old_span, const json::Value& old_value,
                              const json::Value& new_value, std::string_view text,
                              std::vector<TextSplice>& splices, json::TextCheck check,
                              const KnownSpans* known) {
    std::vector<std::size_t> path;
    if (!differ(old_value, new_value, path))
        return {};
    DiffWalk walk{text, check, splices};
    return walk.different(old_span, old_value, new_value, path, known);
}

std::string apply_text_splices(std::string_view text, std::vector<TextSplice> splices) {
    // Splices may arrive in any order. The stable sort keeps those with the same start, such as
    // two insertions at one point, in the order given.
    std::stable_sort(splices.begin(), splices.end(),
                     [](const TextSplice& a, const TextSplice& b) { return a.start < b.start; });
    std::size_t size = text.size();
    for (const TextSplice& splice : splices)
        size = size - (splice.end - splice.start) + splice.text.size();
    std::string out;
    out.reserve(size);
    std::size_t copied = 0;
    for (const TextSplice& splice : splices) {
        // Splices must not overlap and must lie within the text; `copied` is the end of the last
        // replaced range in the old text.
        assert(splice.start >= copied && splice.end >= splice.start && splice.end <= text.size());
        out.append(text.substr(copied, splice.start - copied));
        out += splice.text;
        copied = splice.end;
    }
    // The tail after the last splice, or the whole text when there are no splices.
    out.append(text.substr(copied));
    return out;
}

} // namespace kesmo::project
