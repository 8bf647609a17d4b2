/*
 * Cuts the resource entries marked deleted out of a manifest's text without rewriting the rest.
 * The text is scanned as raw spans, which are offsets into it, down to `document.resources`; each
 * entry is tested with a cursor, and the new text is spliced from the parts kept. What lies
 * outside that list is copied byte for byte.
 */
#include <vector>

#include <kesmo/json/json.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/files/live_manifest.hpp>

namespace kesmo::project {

namespace {

using json::Cursor;
using json::Span;

// Null counts as an absent `deleted`.
Result<bool> read_deleted_flag(Cursor& cursor) {
    if (KESMO_TRY(cursor.take_null()))
        return false;
    return cursor.read_flag();
}

// Whether a resource entry is marked deleted: an object's `deleted` member,
// or the first item of the entry written as an array.
Result<bool> is_deleted(std::string_view text, Span entry) {
    Cursor cursor(text, entry);
    if (KESMO_TRY(cursor.peek()) == json::Kind::array) {
        // In the array form the first item holds the flag: `[true, 7]` is deleted, `[null, 7]` and
        // `[]` are not. Later items are skipped so that the cursor still passes over the whole
        // array.
        bool deleted = false;
        bool first = true;
        KESMO_TRY(cursor.read_array([&](Cursor& c) -> Result<void> {
            if (first)
                deleted = KESMO_TRY(read_deleted_flag(c));
            else
                KESMO_TRY(c.skip_value());
            first = false;
            return {};
        }));
        return deleted;
    }
    bool deleted = false;
    json::ViewFields fields{"deleted"};
    KESMO_TRY(cursor.read_object([&](std::string_view key, Cursor& c) -> Result<void> {
        // A result of 0 means the key is `deleted`, the one name in `fields`. An object without
        // that member counts as live.
        if (KESMO_TRY(fields.see(c, key)) == 0)
            deleted = KESMO_TRY(read_deleted_flag(c));
        else
            KESMO_TRY(c.skip_value());
        return {};
    }));
    return deleted;
}

} // namespace

Result<std::string> drop_deleted_resources(std::string text) {
    json::RawObject top = KESMO_TRY(json::read_raw_object(text));
    const Span* document = top.find("document");
    if (!document)
        return text;
    json::RawObject members = KESMO_TRY(json::read_raw_object(text, *document));
    const Span* resources = members.find("resources");
    if (!resources)
        return text;
    std::vector<Span> entries = KESMO_TRY(json::read_raw_array(text, *resources));
    std::vector<Span> kept;
    kept.reserve(entries.size());
    for (const Span& entry : entries)
        if (!KESMO_TRY(is_deleted(text, entry)))
            kept.push_back(entry);
    // Nothing was dropped, so the text goes back untouched, with its own spacing inside the list.
    if (kept.size() == entries.size())
        return text;
    std::string live;
    live.reserve(text.size());
    // With B deleted, `[A, B, C]` becomes `[A,C]`: entries keep their own text, while brackets and
    // commas are written anew. `text` must not change before this is done, since the spans index
    // into it.
    live.append(text, 0, resources->start);
    live += '[';
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0)
            live += ',';
        live += kept[i].of(text);
    }
    live += ']';
    live.append(text, resources->end);
    return live;
}

Result<std::string> live_manifest_text(const ProjectState& project) {
    return drop_deleted_resources(KESMO_TRY(write_manifest_text(project)));
}

} // namespace kesmo::project
