#include <kesmo/json/json.hpp>
#include <kesmo/project/resources/resource_folder.hpp>
#include <kesmo/project/resources/stored_resources.hpp>

namespace kesmo::project {

namespace {

using json::Cursor;
using json::ViewFields;

// Opens an object that stands for a record; a value of another kind fails
// with the reader's type error naming the record.
Result<void> begin_record(Cursor& cursor, std::string_view record) {
    Result<void> begun = cursor.begin_object();
    if (begun)
        return {};
    Error error = std::move(begun).error();
    constexpr std::string_view map = "expected a map";
    if (std::size_t at = error.message.find(map); at != std::string::npos)
        error.message.replace(at, map.size(), "expected " + std::string(record));
    return fail(std::move(error));
}

template <class F>
Result<void> read_record(Cursor& cursor, std::string_view record, F&& on_member) {
    KESMO_TRY(begin_record(cursor, record));
    for (;;) {
        auto name = KESMO_TRY(cursor.next_member());
        if (!name)
            return {};
        KESMO_TRY(on_member(*name, cursor));
    }
}

Result<std::uint64_t> read_unsigned(Cursor& cursor) {
    KESMO_TRY(cursor.peek());
    std::size_t start = cursor.position();
    std::string_view text = KESMO_TRY(cursor.read_number_text());
    if (!json::is_integer_text(text))
        return fail(cursor.error_at(
            "invalid type: floating point `" + std::string(text) + "`, expected u64", start));
    std::optional<std::uint64_t> value = json::unsigned_value(text);
    if (!value)
        return fail(cursor.error_at(
            "invalid value: integer `" + std::string(text) + "`, expected u64", start));
    return *value;
}

// Null stands for an absent optional member.
template <class Read>
auto read_optional(Cursor& cursor, Read&& read)
    -> Result<std::optional<typename decltype(read(cursor))::value_type>> {
    using Value = typename decltype(read(cursor))::value_type;
    if (KESMO_TRY(cursor.take_null()))
        return std::optional<Value>();
    return std::optional<Value>(KESMO_TRY(read(cursor)));
}

Result<std::vector<std::string>> read_strings(Cursor& cursor) {
    std::vector<std::string> names;
    KESMO_TRY(cursor.read_array([&](Cursor& c) -> Result<void> {
        names.push_back(KESMO_TRY(c.read_string()));
        return {};
    }));
    return names;
}

Result<StoredResource> read_stored_resource(Cursor& cursor) {
    StoredResource resource;
    ViewFields fields{"type", "fileName", "fileNames", "resourceType"};
    KESMO_TRY(read_record(
        cursor, "struct StoredResource", [&](std::string_view key, Cursor& c) -> Result<void> {
            switch (KESMO_TRY(fields.see(c, key))) {
            case 0:
                resource.type = KESMO_TRY(read_unsigned(c));
                return {};
            case 1:
                resource.file_name =
                    KESMO_TRY(read_optional(c, [](Cursor& v) { return v.read_string(); }));
                return {};
            case 2:
                resource.file_names = KESMO_TRY(read_optional(c, read_strings));
                return {};
            case 3:
                resource.resource_type = KESMO_TRY(read_optional(c, read_unsigned));
                return {};
            default:
                KESMO_TRY(c.skip_value());
                return {};
            }
        }));
    KESMO_TRY(fields.require(cursor, {"type"}));
    return resource;
}

Result<StoredDocument> read_resource_table(Cursor& cursor) {
    StoredDocument document;
    ViewFields fields{"resources", "hasCustomLoader"};
    KESMO_TRY(read_record(
        cursor, "struct ResourceTable", [&](std::string_view key, Cursor& c) -> Result<void> {
            switch (KESMO_TRY(fields.see(c, key))) {
            case 0:
                return c.read_array([&](Cursor& e) -> Result<void> {
                    document.resources.push_back(KESMO_TRY(read_stored_resource(e)));
                    return {};
                });
            case 1:
                document.has_custom_loader =
                    KESMO_TRY(read_optional(c, [](Cursor& v) { return v.read_flag(); }));
                return {};
            default:
                KESMO_TRY(c.skip_value());
                return {};
            }
        }));
    KESMO_TRY(fields.require(cursor, {"resources"}));
    return document;
}

Result<void> add_name(std::set<std::string>& names, const std::string& name) {
    KESMO_TRY(check_project_resource_filename(name));
    names.insert(name);
    return {};
}

} // namespace

Result<StoredDocument> parse_stored_envelope(std::string_view text) {
    Cursor cursor(text);
    std::optional<StoredDocument> document;
    ViewFields fields{"document"};
    KESMO_TRY(read_record(cursor, "struct Envelope",
                          [&](std::string_view key, Cursor& c) -> Result<void> {
                              if (KESMO_TRY(fields.see(c, key)) == 0)
                                  document = KESMO_TRY(read_resource_table(c));
                              else
                                  KESMO_TRY(c.skip_value());
                              return {};
                          }));
    KESMO_TRY(fields.require(cursor, {"document"}));
    KESMO_TRY(cursor.finish());
    return std::move(*document);
}

Result<std::set<std::string>> stored_resource_files(const StoredDocument& document) {
    std::set<std::string> names;
    for (const StoredResource& resource : document.resources) {
        switch (resource.type) {
        case 1:
        case 2:
            if (!resource.file_names)
                return fail("Missing media filenames");
            for (const std::string& name : *resource.file_names)
                KESMO_TRY(add_name(names, name));
            break;
        case 5:
        case 6:
            if (resource.resource_type == 1u || resource.resource_type == 3u)
                break;
            [[fallthrough]];
        case 0:
        case 3:
        case 4:
        case 7:
        case 8:
        case 9:
            if (!resource.file_name)
                return fail("Missing resource filename");
            KESMO_TRY(add_name(names, *resource.file_name));
            break;
        default:
            return fail("Unsupported resource type for saving");
        }
    }
    return names;
}

} // namespace kesmo::project
