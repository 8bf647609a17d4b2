/*
 * Decides from a manifest's text whether it belongs to this application and has a readable
 * version, keeping just the app name and docVersion. probe_project_header fetches the text,
 * read_header parses it into a Header, and probe_manifest_header judges that. Malformed input
 * comes back as an error, not as a HeaderProbe value. The two functions at the end answer version
 * questions about an already parsed document.
 */
#include <optional>
#include <string>

#include <kesmo/project/storage/containers.hpp>
#include <kesmo/project/storage/header_probe.hpp>

namespace kesmo::project {

namespace {

struct Header {
    std::optional<std::string> app_name;
    json::Value doc_version; // null when absent
};

// `document`: an object with the optional member `docVersion`, or the
// one-element array form of the same record.
Result<json::Value> read_doc(json::Cursor& cursor) {
    json::Value version;
    if (KESMO_TRY(cursor.take_null()))
        return version;
    if (KESMO_TRY(cursor.peek()) == json::Kind::array) {
        // Kept so that the length error points at the start of the array, which has been read past
        // by then. For the array form, [3] gives version 3, while [] and [3, 4] fail.
        std::size_t start = cursor.position();
        json::Array items = KESMO_TRY(cursor.read_value()).as_array();
        if (items.size() != 1)
            return fail(cursor.error_at("invalid length " + std::to_string(items.size()) +
                                            ", expected struct Doc with 1 element",
                                        start));
        return std::move(items[0]);
    }
    json::ViewFields fields{"docVersion"};
    KESMO_TRY(cursor.read_object([&](std::string_view key, json::Cursor& c) -> Result<void> {
        // Index 0 is docVersion, the one name listed in `fields`; other members are skipped.
        if (KESMO_TRY(fields.see(c, key)) == 0)
            version = KESMO_TRY(c.read_value());
        else
            KESMO_TRY(c.skip_value());
        return {};
    }));
    return version;
}

Result<std::optional<std::string>> read_app_name(json::Cursor& cursor) {
    if (KESMO_TRY(cursor.take_null()))
        return std::optional<std::string>();
    return std::optional<std::string>(KESMO_TRY(cursor.read_string()));
}

// The object form goes through the same two readers as the sequence form, so both accept the same
// values.
constexpr json::ViewMember<Header> header_members[] = {
    {"appName", KESMO_VIEW_FIELD(Header, app_name, read_app_name(c))},
    {"document", KESMO_VIEW_FIELD(Header, doc_version, read_doc(c))},
};

Result<Header> read_header(std::string_view text) {
    json::Cursor cursor(text);
    Header header;
    if (KESMO_TRY(cursor.peek()) == json::Kind::array) {
        // The record in sequence form: [appName, document].
        KESMO_TRY(cursor.begin_array());
        std::size_t count = 0;
        while (KESMO_TRY(cursor.next_element())) {
            if (count == 0)
                header.app_name = KESMO_TRY(read_app_name(cursor));
            else if (count == 1)
                header.doc_version = KESMO_TRY(read_doc(cursor));
            else
                return fail(
                    cursor.error_here("invalid length, expected struct Header with 2 elements"));
            ++count;
        }
        // Too few elements: an empty array or a lone app name ends here with a count of 0 or 1.
        if (count != 2)
            return fail(cursor.error_here("invalid length " + std::to_string(count) +
                                          ", expected struct Header with 2 elements"));
    } else {
        KESMO_TRY(json::read_view<Header>(cursor, header_members, header));
    }
    KESMO_TRY(cursor.finish());
    return header;
}

// The string "1.0" counts as version 1. A null document, a missing version, another string or a
// number with no unsigned value all give false, so no migration is asked for when the version is
// unclear.
bool version_below(const json::Value* document, std::uint64_t bound) {
    const json::Value* version = document ? document->find("docVersion") : nullptr;
    if (!version)
        return false;
    if (version->is_string())
        return version->as_string() == "1.0" && 1 < bound;
    if (!version->is_number())
        return false;
    std::optional<std::uint64_t> value = json::unsigned_value(version->number_text());
    return value && *value < bound;
}

} // namespace

Result<HeaderProbe> probe_manifest_header(std::string_view text) {
    Header header = KESMO_TRY(read_header(text));
    // The name is checked first, so a foreign or nameless manifest is NotAProject whatever its
    // version says.
    if (!header.app_name || *header.app_name != "Kesmo Studio")
        return HeaderProbe::NotAProject;
    const json::Value& version = header.doc_version;
    if (version.is_string() && version.as_string() == "1.0")
        return HeaderProbe::Supported;
    if (version.is_number()) {
        std::optional<std::int64_t> value = json::integer_value(version.number_text());
        // Versions 0 to 4 are accepted: 4 is Supported, 5 and -1 are Incompatible. A missing
        // version is null, matches neither branch and is Incompatible too.
        if (value && *value >= 0 && *value <= 4)
            return HeaderProbe::Supported;
    }
    return HeaderProbe::Incompatible;
}

Result<HeaderProbe> probe_project_header(const std::filesystem::path& path) {
    std::string text = KESMO_TRY(read_manifest_by_kind(path));
    return probe_manifest_header(text);
}

// True for versions 0 to 3 and for "1.0", false from 4 on.
bool needs_border_cap_migration(const json::Value* document) {
    return version_below(document, 4);
}

// True for versions 0 and 1 and for "1.0", false from 2 on.
bool uses_legacy_resource_names(const json::Value* document) {
    return version_below(document, 2);
}

} // namespace kesmo::project
