#pragma once

// Turns a change of a JSON tree back into a change of the text it was read
// from, so that an edit rewrites only the bytes it touched: formatting,
// member order and untouched values stay as the file had them. The edit
// driver, the sidecar migrations and the history all work in these splices.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::project {

// Replace the bytes [start, end) of a text by `text`.
struct TextSplice {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string text;

    friend bool operator==(const TextSplice&, const TextSplice&) = default;
};

// Whether two objects name the same members: the diff descends only into
// such objects, and a kept span list only describes such an object.
[[nodiscard]] bool same_member_names(const json::Object& a, const json::Object& b);

// The spans of the old value's containers as the reader of that value kept
// them, so that the diff need not find them in the text again: for a kept
// container, its children's spans in the tree's order (members by name, the
// last of a repeated name) and, where kept too, theirs.
struct KnownSpans {
    bool kept = false;
    bool repeated_names = false; // an object whose text names a member twice
    std::vector<json::Span> children;
    std::vector<KnownSpans> nested; // one per child
};

// How an object that only gained members is written: whole in compact
// JSON, or with the new members inserted (name order, compact) right after
// its opening brace and its kept members diffed as usual.
enum class AddedMembers : bool { RewriteObject, Insert };

// Appends the splices that turn the old value (read from `old_span` of
// `text`) into the new one. The walk descends into arrays of equal length
// and objects with the same member names and rewrites the smallest differing
// values whole; an object whose text names a member twice is rewritten whole,
// so no change hides behind an earlier duplicate. Splices never overlap.
// Fails with the reader's error when the span does not hold the container
// the old tree says (span and tree from different texts); splices appended
// before the error are left for the caller to discard. With TextCheck::Done
// (the old tree was read from that very span) the containers it descends
// into are read without a second syntax check, and those in `known` are not
// read at all.
[[nodiscard]] Result<void> diff_json_values(json::Span old_span, const json::Value& old_value,
                                            const json::Value& new_value, std::string_view text,
                                            std::vector<TextSplice>& splices,
                                            json::TextCheck check = json::TextCheck::Needed,
                                            const KnownSpans* known = nullptr,
                                            AddedMembers added = AddedMembers::RewriteObject);

// The text with non-overlapping splices applied, in any order given.
[[nodiscard]] std::string apply_text_splices(std::string_view text,
                                             std::vector<TextSplice> splices);

// A text changed by splices, with the splices (sorted by position).
struct SplicedText {
    std::string text;
    std::vector<TextSplice> splices;
};

// The one diff-and-splice step: the text with the old value (read from
// `old_span`) turned into the new one; nothing when the trees are equal.
// Fails as diff_json_values does.
[[nodiscard]] Result<std::optional<SplicedText>>
splice_json_change(std::string_view text, json::Span old_span, const json::Value& old_value,
                   const json::Value& new_value, json::TextCheck check = json::TextCheck::Needed,
                   const KnownSpans* known = nullptr,
                   AddedMembers added = AddedMembers::RewriteObject);

// The splices that undo `splices` (non-overlapping, on `text`): applied to
// the spliced text they give `text` back, byte for byte.
[[nodiscard]] std::vector<TextSplice> invert_text_splices(std::string_view text,
                                                          std::vector<TextSplice> splices);

// One splice on `text` that does what `first` (on `text`) and then `second`
// (on its result) do, covering both; no text is spliced whole, so chaining
// two small changes of a large text costs only their size.
[[nodiscard]] std::vector<TextSplice> chain_text_splices(std::string_view text,
                                                         std::vector<TextSplice> first,
                                                         std::vector<TextSplice> second);

// One splice from `from` to `to`: their common start and end kept, the rest
// replaced. For texts whose relation no edit recorded.
[[nodiscard]] std::vector<TextSplice> text_difference(std::string_view from, std::string_view to);

} // namespace kesmo::project
