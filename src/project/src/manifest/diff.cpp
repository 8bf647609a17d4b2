/*
 * Expresses the change from one JSON tree to another as replacements in the old text, so that text
 * outside the changed values stays exactly as it was. diff_json_values passes over equal values
 * and gives the others to diff_different, which either calls back for the children or replaces the
 * whole value. All spans are offsets into the same old text, so apply_text_splices has to get that
 * text and apply the replacements in one pass.
 */
#include <algorithm>
#include <cassert>
#include <string>
#include <utility>

#include <kesmo/project/diff.hpp>

namespace kesmo::project {

namespace {

void rewrite(json::Span span, const json::Value& value, std::vector<TextSplice>& splices) {
    splices.push_back(TextSplice{span.start, span.end, json::write_compact(value)});
}

// Order counts: members a, b against b, a do not match, and the object is then rewritten whole.
bool same_member_names(const json::Object& a, const json::Object& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](auto& x, auto& y) { return x.first == y.first; });
}

// Two values known to differ; equal children are passed over here, so that
// each equal subtree is compared once.
Result<void> diff_different(json::Span old_span, const json::Value& old_value,
                            const json::Value& new_value, std::string_view text,
                            std::vector<TextSplice>& splices) {

    // Arrays of equal length are compared by position, so turning [1, 2] into [1, 5] replaces just
    // the 2. A change of length, as from [1, 2] to [1, 2, 3], rewrites the array.
    if (old_value.is_array() && new_value.is_array() &&
        old_value.as_array().size() == new_value.as_array().size()) {
        std::vector<json::Span> elements = KESMO_TRY(json::read_raw_array(text, old_span));
        const json::Array& old_elements = old_value.as_array();
        const json::Array& new_elements = new_value.as_array();
        // Spans from the text and elements from the tree are paired by index, so differing counts
        // would put a change in the wrong place.
        if (elements.size() != old_elements.size()) {
            rewrite(old_span, new_value, splices);
            return {};
        }
        for (std::size_t i = 0; i < elements.size(); ++i)
            KESMO_TRY(
                diff_json_values(elements[i], old_elements[i], new_elements[i], text, splices));
        return {};
    }

    if (old_value.is_object() && new_value.is_object() &&
        same_member_names(old_value.as_object(), new_value.as_object())) {
        json::RawObject members = KESMO_TRY(json::read_raw_object(text, old_span));
        // A repeated name hides the text of its earlier values from the tree:
        // rewriting the object whole is the only way to be sure the change
        // is what a reader of the new text sees.
        const json::Object& old_members = old_value.as_object();
        // The names must also stand in the same order in text and tree, because the loop below
        // pairs members by position alone.
        bool text_matches_tree =
            !members.repeated_names && members.members.size() == old_members.size() &&
            std::equal(members.members.begin(), members.members.end(), old_members.begin(),
                       [](const json::RawMember& raw, const json::Object::Member& member) {
                           return raw.name == member.first;
                       });
        if (!text_matches_tree) {
            rewrite(old_span, new_value, splices);
            return {};
        }
        auto raw = members.members.begin();
        auto old_member = old_members.begin();
        // Moves through the new members, the old members and their spans in step. The checks above
        // guarantee equal lengths, so neither iterator runs past its end.
        for (const auto& member : new_value.as_object()) {
            KESMO_TRY(
                diff_json_values(raw->value, old_member->second, member.second, text, splices));
            ++raw;
            ++old_member;
        }
        return {};
    }

    // Reached by plain values, by values of different kinds, and by arrays or objects whose shape
    // changed.
    rewrite(old_span, new_value, splices);
    return {};
}

} // namespace

Result<void> diff_json_values(json::Span old_span, const json::Value& old_value,
                              const json::Value& new_value, std::string_view text,
                              std::vector<TextSplice>& splices) {
    if (old_value == new_value)
        return {};
    return diff_different(old_span, old_value, new_value, text, splices);
}

std::string apply_text_splices(std::string_view text, std::vector<TextSplice> splices) {
    // Splices may arrive in any order, and those with the same start keep the order in which they
    // were added.
    std::stable_sort(splices.begin(), splices.end(),
                     [](const TextSplice& a, const TextSplice& b) { return a.start < b.start; });
    std::size_t size = text.size();
    // Replacing offsets 2 to 4 of `abcdef` with `XYZ` gives 6 - 2 + 3 = 7, the length of
    // `abXYZef`.
    for (const TextSplice& splice : splices)
        size = size - (splice.end - splice.start) + splice.text.size();
    std::string out;
    out.reserve(size);
    std::size_t copied = 0;
    for (const TextSplice& splice : splices) {
        // Splices must not overlap and must lie within the text. Those from one diff meet this, as
        // a value is either replaced whole or only its separate children are.
        assert(splice.start >= copied && splice.end >= splice.start && splice.end <= text.size());
        out.append(text.substr(copied, splice.start - copied));
        out += splice.text;
        copied = splice.end;
    }
    // Keeps the text after the last splice, or the whole text if there are none.
    out.append(text.substr(copied));
    return out;
}

} // namespace kesmo::project
