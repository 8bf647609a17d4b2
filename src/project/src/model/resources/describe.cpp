/*
 * Turns the resource table of a document into a sorted list of records, one per live entry that
 * passes the query. Table data fills the common members, and a switch on the kind adds the ones
 * that need a look into the resource's file. Those file facts go through one reader, which opens
 * the project container once and leans on the shared fact cache. A fact that cannot be had is left
 * out of the record or given as a default, while a malformed table entry that passes the id filter
 * fails the whole call.
 */
#include <algorithm>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/model/resources/describe.hpp>
#include <kesmo/project/model/resources/file_facts.hpp>
#include <kesmo/project/model/resources/image_files.hpp>
#include <kesmo/project/model/resources/package_entries.hpp>
#include <kesmo/project/model/resources/resource_file_names.hpp>
#include <kesmo/project/records/resource_table.hpp>

namespace kesmo::project {

namespace {

json::Value member_or_null(const json::Value& entry, std::string_view name) {
    const json::Value* member = entry.find(name);
    return member != nullptr ? *member : json::Value();
}

// Without a filter every kind fits. The name html_widget spans several kinds: html, html packages
// and those images whose file name marks them as SVG. Any other filter has to equal the kind's
// name, so an SVG is found under two filters.
bool fits(const json::Value& entry, ResourceKind kind, const std::optional<std::string>& filter) {
    if (!filter)
        return true;
    if (*filter == "html_widget")
        return kind == ResourceKind::html || kind == ResourceKind::html_package ||
               (kind == ResourceKind::image && is_svg_file_name(resource_file_name(entry)));
    return resource_kind_name(kind) == *filter;
}

// Copies members of a fact object into the record.
void copy_members(json::Object& record, const std::optional<json::Value>& fact,
                  std::initializer_list<std::string_view> names) {
    // Facts may be absent or a null value, for instance for an image whose size could not be told.
    // Both leave the record as it was.
    if (!fact || !fact->is_object())
        return;
    for (std::string_view name : names)
        if (const json::Value* value = fact->find(name))
            record.set(name, *value);
}

// The facts of files for one description call: the container is opened once.
class FactReader {
public:
    // Project and path are kept as references, so both must outlive the reader.
    FactReader(const ProjectState& project, const std::filesystem::path& project_path)
        : m_project(project), m_path(project_path) {
        // With an empty path, or a container that does not open, the reader keeps the default
        // folder source. The failure is not reported here; facts that then cannot be read simply
        // stay empty.
        if (!project_path.empty())
            if (Result<ResourceSource> opened = open_resource_source(project_path))
                m_source = std::move(*opened);
    }

    std::optional<json::Value> image_size(const std::string& file_name) {
        return fact(file_name, "image_size",
                    [](const ProjectState& project, ResourceSource& source,
                       const std::string& name) -> std::optional<json::Value> {
                        Result<std::string> bytes = read_image_file(project, source, name);
                        // Nothing, as opposed to a null value, tells the cache not to store a
                        // result, so an image that could not be read is tried again on the next
                        // call.
                        if (!bytes)
                            return std::nullopt;
                        return image_size_fact(name, *bytes);
                    });
    }

    std::optional<json::Value> media(const std::string& file_name, const MediaProber* prober) {
        // The prober is captured by value as a pointer and used only while this call runs.
        return fact(
            file_name, "media",
            [prober](const ProjectState& project, ResourceSource& source, const std::string& name) {
                return probe_project_media(prober, project, source, name);
            });
    }

    std::optional<json::Value> package_entries(const std::string& file_name) {
        return fact(file_name, "package_entries",
                    [](const ProjectState& project, ResourceSource& source,
                       const std::string& name) -> std::optional<json::Value> {
                        json::Array pages;
                        // A listing that fails gives the same empty array as a package without
                        // entries.
                        if (Result<std::vector<std::string>> listed =
                                list_project_package_entries(project, source, name))
                            for (std::string& page : *listed)
                                pages.push_back(std::move(page));
                        return json::Value(std::move(pages));
                    });
    }

    // Symbols take their own cached path, which reports errors; here an error becomes an absent
    // fact.
    std::optional<json::Value> symbol(const std::string& file_name) {
        if (file_name.empty())
            return std::nullopt;
        Result<json::Value> facts = cached_symbol_facts(m_project, m_path, m_source, file_name);
        return facts ? std::optional<json::Value>(std::move(*facts)) : std::nullopt;
    }

private:
    // An empty name has no file behind it, so it is answered before the cache or the disk is
    // asked.
    template <class Compute>
    std::optional<json::Value> fact(const std::string& file_name, std::string_view name,
                                    Compute compute) {
        if (file_name.empty())
            return std::nullopt;
        return resource_file_fact(m_project, m_path, m_source, file_name, name, compute);
    }

    const ProjectState& m_project;
    const std::filesystem::path& m_path;
    ResourceSource m_source = FolderSource{};
};

} // namespace

Result<json::Value> describe_resources(const Project& project,
                                       const std::filesystem::path& project_path,
                                       const json::Value& document, const ResourceQuery& query) {
    const json::Array& entries = *KESMO_TRY(resource_table(document));
    FactReader facts(project, project_path);

    json::Array records;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const json::Value& entry = entries[index];
        // Deleted entries go first, and the id filter next, so neither kind of skipped entry can
        // fail the call through a bad kind or summary.
        if (is_deleted_resource(entry))
            continue;
        if (query.only_id && json::integer_at(entry, "id") != query.only_id)
            continue;
        // The kind is needed both for the filter and for the switch below; an entry whose kind
        // cannot be determined ends the call with an error.
        const ResourceKind kind = KESMO_TRY(resource_kind(entry));
        if (!fits(entry, kind, query.kind))
            continue;

        json::Object record = KESMO_TRY(resource_summary(entry)).as_object();
        const std::string file_name = resource_file_name(entry);
        const bool by_address = is_url_script_resource(entry);
        // The same table text is an address for scripts loaded by URL and a file name otherwise,
        // and the member name tells the reader which.
        record.set(by_address ? "url" : "file_name", file_name);
        const json::Value size = member_or_null(entry, "dataSize");
        // A size that is not a number, or whose text is not accepted as an unsigned value, is
        // reported as 0, so the member is present in each record.
        const bool size_known = size.is_number() && json::unsigned_value(size.number_text());
        record.set("data_size", size_known ? size : json::Value::integer(0));

        switch (kind) {
        case ResourceKind::image: {
            const std::optional<json::Value> fact = facts.image_size(file_name);
            copy_members(record, fact, {"width", "height"});
            break;
        }
        case ResourceKind::audio:
        case ResourceKind::video: {
            // Set before anything else so that the member exists even when no media details are
            // asked for or the probe yields nothing.
            record.set("duration_ms", json::Value::integer(0));
            const json::Value width = member_or_null(entry, "mediaW");
            const json::Value height = member_or_null(entry, "mediaH");
            // The table's dimensions are used only as a pair; one of them alone would describe no
            // frame.
            if (width.as_integer() && height.as_integer()) {
                record.set("width", width);
                record.set("height", height);
            }
            // Probing comes after the table's dimensions, so what it finds is set last. It runs
            // only on request, as it has to look into the media file.
            if (query.media_details)
                copy_members(record, facts.media(file_name, query.prober),
                             {"duration_ms", "width", "height"});
            break;
        }
        case ResourceKind::symbol: {
            const std::optional<std::int64_t> id = json::integer_at(entry, "id");
            // Two empty optionals compare equal, so without the has_value test a symbol without an
            // id would count as current when no current symbol is given.
            record.set("is_current",
                       query.current_symbol.has_value() && id == query.current_symbol);
            copy_members(record, facts.symbol(file_name), {"width", "height", "scene_count"});
            break;
        }
        case ResourceKind::font:
            if (const json::Value* family = entry.at_pointer("/googlefont/family");
                family != nullptr && family->is_string())
                record.set("family", *family);
            break;
        case ResourceKind::javascript:
        case ResourceKind::css: {
            record.set("included", member_or_null(entry, "includeHeader").is_true());
            std::int64_t order = 0;
            // The position among live resources of the same kind, counted over the whole table and
            // not over the filtered records, so a query for one id reports the same order as a
            // full listing. For live entries css, javascript, javascript the last one gets 1.
            for (std::size_t before = 0; before < index; ++before)
                if (is_live_resource_of_kind(kind, entries[before]))
                    ++order;
            record.set("order", json::Value::integer(order));
            break;
        }
        case ResourceKind::html_package: {
            json::Array points;
            if (std::optional<json::Value> pages = facts.package_entries(file_name);
                pages && pages->is_array())
                for (const json::Value& page : pages->as_array())
                    if (page.is_string() && !has_finder_metadata_component(page.as_string()))
                        points.push_back(page);
            record.set("entry_points", std::move(points));
            break;
        }
        default:
            break;
        }
        records.push_back(std::move(record));
    }
    // Sorting happens after the loop because order relies on table positions, not on ids.
    sort_by_resource_id(records);
    return json::Value(std::move(records));
}

// Records without an integer id come first, then ids ascending: 5, none, 2 becomes none, 2, 5. The
// sort is stable, so records with equal or missing ids keep their table order.
void sort_by_resource_id(json::Array& records) {
    std::stable_sort(
        records.begin(), records.end(), [](const json::Value& a, const json::Value& b) {
            const std::optional<std::int64_t> left = json::integer_at(a, "resource_id");
            const std::optional<std::int64_t> right = json::integer_at(b, "resource_id");
            // Nothing sorts before a missing id, not even another missing one. Returning true for
            // two missing ids would break the strict ordering that the sort requires.
            if (!right)
                return false;
            return !left || *left < *right;
        });
}

} // namespace kesmo::project
