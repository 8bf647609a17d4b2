/*
 * Reads JSON values together with their byte positions, so that a changed value can be written
 * back into the original text. Both readers check the encoding first, then record a span for the
 * value, which splice_changed_value later uses to place the change.
 */
#include "storage/json_text.hpp"

#include <kesmo/project/document/diff.hpp>
#include <kesmo/text/utf8.hpp>

namespace kesmo::project {

namespace {

Result<void> require_utf8(std::string_view bytes) {
    if (!text::is_valid_utf8(bytes))
        return fail("stream did not contain valid UTF-8", ErrorKind::invalid_data);
    return {};
}

Result<SpannedValue> read_spanned(json::Cursor& cursor) {
    KESMO_TRY(cursor.peek()); // to the value's first byte
    std::size_t start = cursor.position();
    json::Value value = KESMO_TRY(cursor.read_value());
    // The offsets count bytes from the start of the cursor's text: in {"document": {}} the span
    // starts at 13.
    return SpannedValue{std::move(value), json::Span{start, cursor.position()}};
}

} // namespace

Result<SpannedValue> read_spanned_text(std::string_view bytes) {
    KESMO_TRY(require_utf8(bytes));
    json::Cursor cursor(bytes);
    SpannedValue value = KESMO_TRY(read_spanned(cursor));
    KESMO_TRY(cursor.finish());
    return value;
}

// Without a "document" member the result is empty; a member that is null still gives a value,
// holding null, with its span.
Result<std::optional<SpannedValue>> read_spanned_document(std::string_view bytes) {
    KESMO_TRY(require_utf8(bytes));
    json::Cursor cursor(bytes);
    std::optional<SpannedValue> document;
    KESMO_TRY(cursor.read_object([&](std::string_view key, json::Cursor& c) -> Result<void> {
        if (key == "document")
            document = KESMO_TRY(read_spanned(c));
        else
            KESMO_TRY(c.skip_value());
        return {};
    }));
    KESMO_TRY(cursor.finish());
    return document;
}

// `text` must be the very text `old_value` was read from, since the span is meaningless in
// another. An empty result means that no spliced text was produced, which is not an error.
Result<std::optional<std::string>> splice_changed_value(std::string_view text,
                                                        const SpannedValue& old_value,
                                                        const json::Value& new_value) {
    std::optional<SplicedText> spliced =
        KESMO_TRY(splice_json_change(text, old_value.span, old_value.value, new_value));
    if (!spliced)
        return std::optional<std::string>();
    return std::optional<std::string>(std::move(spliced->text));
}

} // namespace kesmo::project
