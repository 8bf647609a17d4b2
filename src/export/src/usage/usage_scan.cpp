/*
 * Works out which resources a document uses, can mark the rest as deleted, embeds symbol sidecars
 * and prepares the image plan. UsageScan starts from the ids and strings in the document, then
 * alternates between reading the contents of used resources and searching the new texts for
 * resource names, until a round finds nothing new. Ids found by name are also kept apart, for the
 * image measurement. scan_export_usage marks unused entries before embedding, so a symbol that was
 * left out is neither read nor embedded there. Errors end the work at once and are passed up to
 * the caller.
 */
#include <algorithm>
#include <set>
#include <unordered_map>

#include <kesmo/export/export_errors.hpp>
#include <kesmo/export/names/file_names.hpp>
#include <kesmo/export/resources/resource_kinds.hpp>
#include <kesmo/export/usage/usage_scan.hpp>
#include <kesmo/json/json_members.hpp>
#include <kesmo/project/records/resource_table.hpp>
#include <kesmo/text/ascii.hpp>
#include <kesmo/text/normalization.hpp>
#include <kesmo/text/utf8.hpp>

#include "usage/name_matcher.hpp"

namespace kesmo::html_export {

namespace {

// Resource kinds, as the table stores them in `type`.

Error failure(std::string message) {
    return export_error(std::move(message));
}

// An entry without a type is not media, since an empty optional equals no kind. Media differ from
// the other kinds in holding a list under "fileNames" instead of a single "fileName".
bool is_media(std::optional<std::int64_t> kind) {
    return kind == resource_kind::audio || kind == resource_kind::video;
}

// A script or style sheet named by its address, whose file is not ours.
bool is_address(const json::Value& entry, std::optional<std::int64_t> kind) {
    if (kind != resource_kind::script && kind != resource_kind::style)
        return false;
    // Without a "resourceType" the entry counts as a stored file, so its names are searched for
    // and its contents are read once it is used.
    const std::optional<std::int64_t> how = json::integer_at(entry, "resourceType");
    return how == 1 || how == 3;
}

// The extension of a stored name's last part: after its last ".", a
// leading "." not counting.
std::optional<std::string_view> extension_of(std::string_view name) {
    // Only the last path part counts, so "lib.d/readme" has no extension and "a/b.tar.gz" gives
    // "gz". A trailing dot, as in "a.", gives an empty extension, which is not the same as none.
    // The result is a view into the argument.
    const std::size_t slash = name.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const std::size_t dot = last.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    return last.substr(dot + 1);
}

std::vector<std::string_view> stored_files(const json::Value& entry,
                                           std::optional<std::int64_t> kind) {
    // The result holds views, not copies, so the entry must outlive it and stay unchanged
    // meanwhile. Values that are not strings are skipped without an error.
    std::vector<std::string_view> files;
    if (is_media(kind)) {
        for (const json::Value& name : json::array_at_key(&entry, "fileNames"))
            if (name.is_string())
                files.push_back(name.as_string());
    } else if (const json::Value* name = entry.find("fileName"); name && name->is_string()) {
        files.push_back(name->as_string());
    }
    return files;
}

// The names under which a text may name the resource: the names its files
// are published under, the stored names, and a package's folder.
std::vector<std::string> resource_search_names(const json::Value& entry) {
    const std::optional<std::int64_t> kind = json::integer_at(entry, "type");
    std::vector<std::string> names;
    // These get no search names: a symbol becomes used through ids, and run() seeds fonts as used
    // without looking for them.
    if (kind == resource_kind::symbol || kind == resource_kind::font || is_address(entry, kind))
        return names;
    const json::Value* name = entry.find("name");
    for (std::string_view file : stored_files(entry, kind)) {
        if (const std::optional<std::string_view> extension = extension_of(file);
            extension && name != nullptr && name->is_string())
            names.push_back(
                published_file_name(name->as_string(), *extension,
                                    is_media(kind) ? ExtensionCase::ignore : ExtensionCase::exact));
        // The stored name is added even when a published name was, so a text may use either.
        // Without an extension or a display name, it is the only one for this file.
        names.emplace_back(file);
    }
    // A package named "libs/tool.zip" adds "tool/". The slash keeps the bare word "tool" in a text
    // from counting as a use. A name that ends in "/" leaves an empty stem and adds nothing.
    if (kind == resource_kind::package && name != nullptr && name->is_string()) {
        std::string_view last = name->as_string();
        last = last.substr(last.rfind('/') == std::string_view::npos ? 0 : last.rfind('/') + 1);
        const std::size_t dot = last.rfind('.');
        const std::string_view stem =
            dot == std::string_view::npos || dot == 0 ? last : last.substr(0, dot);
        if (!stem.empty())
            names.push_back(std::string(stem) + "/");
    }
    std::erase_if(names, [](const std::string& n) { return n.empty(); });
    // The matcher compares bytes, so names and texts must share one normal form.
    // search_new_texts() composes the texts in the same way.
    for (std::string& n : names)
        n = text::to_nfc(n);
    return names;
}

// Holds references and pointers into the document, so the resource array must not be resized while
// a scan runs. run() fills the members without clearing them first; the two accessors give the
// result once it has succeeded.
class UsageScan {
public:
    UsageScan(json::Value& document, ResourceReader& reader)
        : m_document(document), m_reader(reader) {}

    Result<void> run() {
        // A missing or null list is accepted and gives a scan without live resources; any other
        // type that is not an array is an error.
        const json::Value* resources = m_document.find("resources");
        if (resources != nullptr && !resources->is_null() && !resources->is_array())
            return fail(failure("Expected an array"));
        collect_live_resources();

        // Seeds.
        for (std::string_view key : {"scenes", "acrossScenes", "events"})
            if (const json::Value* member = m_document.find(key))
                collect_references(*member);
        if (const json::Value* functions = m_document.at_pointer("/scripts/functions");
            functions != nullptr && !functions->is_null()) {
            if (!functions->is_array())
                return fail(failure("Expected an array"));
            // The list itself must be an array, but an entry whose content is missing or not a
            // string is passed over.
            for (const json::Value& function : functions->as_array())
                if (const json::Value* content = function.find("content");
                    content && content->is_string())
                    m_texts.push_back(content->as_string());
        }
        for (std::string_view key : {"cssDoc", "htmlOutput"})
            if (const json::Value* text = m_document.find(key); text && text->is_string())
                m_texts.push_back(text->as_string());
        for (const json::Value* entry : m_live) {
            // Fonts count as used unconditionally, scripts and style sheets only when
            // "includeHeader" is true. These ids go to m_used alone, since no text named them.
            const std::optional<std::int64_t> id = json::integer_at(*entry, "id");
            const std::optional<std::int64_t> kind = json::integer_at(*entry, "type");
            const json::Value* header = entry->find("includeHeader");
            if (id && (kind == resource_kind::font ||
                       ((kind == resource_kind::script || kind == resource_kind::style) &&
                        header != nullptr && header->is_true())))
                m_used.insert(*id);
        }

        // Has to run after the live resources are collected, whose names it takes, and before the
        // first search, which dereferences m_matcher.
        build_search();
        // Rounds, until one adds neither a text nor a used resource.
        for (;;) {
            // Both containers only grow, so equal sizes mean an idle round. Say a scene holds the
            // id of an HTML resource whose text names "app.js", a stored script. Round one reads
            // the HTML and finds the script, round two reads the script, and round three, if that
            // named nothing new, adds nothing and returns.
            const std::size_t texts_before = m_texts.size();
            const std::size_t used_before = m_used.size();
            KESMO_TRY(read_used_contents());
            search_new_texts();
            if (m_texts.size() == texts_before && m_used.size() == used_before)
                return {};
        }
    }

    const std::set<std::int64_t>& used() const { return m_used; }
    // Moves the set out, so take it once, after run(). Its ids are a subset of used(), because
    // name_found() inserts into both.
    std::set<std::int64_t> take_named_in_text() { return std::move(m_named); }

private:
    void collect_live_resources() {
        // Deleted entries are left out here, so their names are not searched for and their
        // contents cannot keep other resources in use.
        for (const json::Value& entry : json::array_at_key(&m_document, "resources"))
            if (!project::is_deleted_resource(entry))
                m_live.push_back(&entry);
    }

    // Strings join the texts; resource ids of the members that hold them
    // join the used set.
    void collect_references(const json::Value& value) {
        switch (value.kind()) {
        case json::Kind::string:
            m_texts.push_back(value.as_string());
            break;
        case json::Kind::array:
            for (const json::Value& item : value.as_array())
                collect_references(item);
            break;
        case json::Kind::object:
            for (const auto& [key, member] : value.as_object()) {
                // The member is visited below whether or not it held an integer, so a string under
                // one of these keys still joins the texts. Ids are not checked against the live
                // resources; one without an entry simply has no effect. Keys themselves are not
                // searched as text.
                if (key == "resourceId" || key == "fontResourceId" || key == "imageResourceId")
                    if (std::optional<std::int64_t> id = member.as_integer())
                        m_used.insert(*id);
                collect_references(member);
            }
            break;
        default:
            break;
        }
    }

    void build_search() {
        std::vector<std::string> names;
        for (const json::Value* entry : m_live) {
            const std::optional<std::int64_t> id = json::integer_at(*entry, "id");
            // Skipping before either push keeps names and m_name_owner parallel. With two names
            // for resource 4 and one for resource 9 the owners are 4, 4, 9, so a match on index 2
            // leads to 9.
            if (!id)
                continue;
            for (std::string& name : resource_search_names(*entry)) {
                names.push_back(std::move(name));
                m_name_owner.push_back(*id);
            }
            const std::optional<std::int64_t> kind = json::integer_at(*entry, "type");
            const json::Value* name = entry->find("name");
            // These kinds can also be found by display name, but only as a whole file reference in
            // an attribute, not as a substring of the text. try_emplace keeps the first id when
            // two entries share a name.
            if ((kind == resource_kind::image || is_media(kind) || kind == resource_kind::html) &&
                name != nullptr && name->is_string())
                m_file_records.try_emplace(text::to_nfc(name->as_string()), *id);
        }
        // The matcher keeps trie bytes and indexes, not the strings, so the local list may end
        // with this function.
        m_matcher.emplace(names);
    }

    void name_found(std::int64_t id) {
        m_named.insert(id);
        m_used.insert(id);
    }

    void search_new_texts() {
        // m_searched persists between calls, so each text is searched once and a later round
        // starts at the texts added since. The loop adds no texts itself, which keeps the
        // reference to the current one valid.
        for (; m_searched < m_texts.size(); ++m_searched) {
            // ASCII is its own canonical composition: most texts need no copy.
            const std::string& given = m_texts[m_searched];
            std::string composed;
            if (!text::is_ascii(given))
                composed = text::to_nfc(given);
            const std::string& text = composed.empty() ? given : composed;
            m_matcher->search(text, [&](std::uint32_t name) { name_found(m_name_owner[name]); });
            for (const std::string& reference : attribute_file_references(text)) {
                const std::string normal =
                    text::is_ascii(reference) ? reference : text::to_nfc(reference);
                // The full reference is tried first, so "clip.mp4" prefers a record of that name
                // and only then falls back to "clip". Only the last extension is dropped:
                // "a.b.png" falls back to "a.b".
                if (auto record = m_file_records.find(normal); record != m_file_records.end()) {
                    name_found(record->second);
                    continue;
                }
                const std::size_t dot = normal.rfind('.');
                if (dot != std::string::npos && dot > 0)
                    if (auto record = m_file_records.find(normal.substr(0, dot));
                        record != m_file_records.end())
                        name_found(record->second);
            }
        }
    }

    Result<void> read_used_contents() {
        for (const json::Value* entry : m_live) {
            const std::optional<std::int64_t> id = json::integer_at(*entry, "id");
            // m_processed keeps a resource from being read again in later rounds, even when
            // resources refer to each other in a circle.
            if (!id || !m_used.contains(*id) || m_processed.contains(*id))
                continue;
            const std::optional<std::int64_t> kind = json::integer_at(*entry, "type");
            const bool text_kind = kind == resource_kind::script || kind == resource_kind::style ||
                                   kind == resource_kind::html;
            // Other kinds have no contents that could name a resource. They are not marked as
            // processed, so each round passes over them again without reading a file.
            if ((kind != resource_kind::symbol && !text_kind) || is_address(*entry, kind))
                continue;
            m_processed.insert(*id);
            const json::Value* file = entry->find("fileName");
            if (file == nullptr || !file->is_string())
                return fail(failure("Missing resource filename"));
            const std::string bytes = KESMO_TRY(m_reader.read(file->as_string()));
            if (kind == resource_kind::symbol) {
                const json::Value sidecar = KESMO_TRY(json::parse(bytes));
                // This can add to m_used during the loop. A resource further down the list is then
                // read in this same pass, an earlier one in the next round.
                collect_references(sidecar);
            } else {
                std::string text;
                // A symbol must parse as JSON or the scan fails, while text files are converted
                // with no error to check, so the bytes of an unexpected encoding do not stop the
                // export.
                text::append_lossy_utf8(text, bytes);
                m_texts.push_back(std::move(text));
            }
        }
        return {};
    }

    json::Value& m_document;
    ResourceReader& m_reader;
    std::vector<const json::Value*> m_live;
    std::set<std::int64_t> m_used;
    // Ids whose contents have been requested, a subset of m_used.
    std::set<std::int64_t> m_processed;
    std::set<std::int64_t> m_named;
    // Only appended to: entries before m_searched have been searched, the rest wait for
    // search_new_texts().
    std::vector<std::string> m_texts;
    std::size_t m_searched = 0;
    // Empty until build_search(), since the names are known only after the live resources are
    // collected.
    std::optional<NameMatcher> m_matcher;
    std::vector<std::int64_t> m_name_owner; // the resource of each search name
    // NFC names of images, media and HTML resources, to their first id.
    std::unordered_map<std::string, std::int64_t> m_file_records;
};

// Runs whether or not a scan took place, and covers every symbol that is not marked as deleted,
// used or not.
Result<void> embed_symbol_sidecars(json::Value& document, ResourceReader& reader) {
    json::Value* resources = document.find("resources");
    if (resources == nullptr || resources->is_null())
        return {};
    if (!resources->is_array())
        return fail(failure("Missing resources"));
    for (json::Value& entry : resources->as_array()) {
        if (project::is_deleted_resource(entry))
            continue;
        // Stricter than the scan: an entry that is not deleted and has no integer "type" ends the
        // export with an error, whatever kind it was meant to be.
        if (KESMO_TRY(require_integer(entry, "type")) != resource_kind::symbol)
            continue;
        const json::Value* file = entry.find("fileName");
        if (file == nullptr || !file->is_string())
            return fail(failure("Missing symbol sidecar"));
        const std::string name = file->as_string();
        json::Value sidecar = KESMO_TRY(json::parse(KESMO_TRY(reader.read(name))));
        const json::Value* own = sidecar.find("resources");
        if (own != nullptr && !own->is_null() && !own->is_array())
            return fail(failure("Expected an array"));
        // A sidecar needs a "scenes" array and may not bring resources of its own; a missing, null
        // or empty "resources" passes.
        const json::Value* scenes = sidecar.find("scenes");
        if (scenes == nullptr || !scenes->is_array() ||
            (own != nullptr && own->is_array() && !own->as_array().empty()))
            return fail(failure("Invalid symbol sidecar " + name));
        // own and scenes point into sidecar, so the move has to come after the checks.
        entry.as_object().set("symbolData", std::move(sidecar));
    }
    return {};
}

} // namespace

void sort_excluded_names(std::vector<std::string>& names) {
    // std::unique drops only neighbouring duplicates, so the sort must come first: "b", "a", "b"
    // becomes "a", "b".
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
}

Result<ExportUsage> scan_export_usage(json::Value& document, const HtmlSettings& settings,
                                      bool autofit, ResourceReader& reader,
                                      std::vector<std::string>& excluded_names) {
    ExportUsage usage;
    usage.webp = settings.webp && settings.target == HtmlTarget::web;
    // Clamping comes before the narrowing cast, which would otherwise wrap: 300 becomes 255 here,
    // not 44.
    usage.webp_quality =
        static_cast<std::uint8_t>(std::clamp<std::int64_t>(settings.webp_quality, 0, 255));

    // 1. to 6. The reference scan, and leaving out what nothing uses.
    if (settings.exclude_unused || settings.downscale_images || usage.webp) {
        // Even when nothing is to be excluded, the scan supplies named_in_text for the image work.
        UsageScan scan(document, reader);
        KESMO_TRY(scan.run());
        if (settings.exclude_unused)
            if (json::Value* resources = document.find("resources");
                resources && resources->is_array())
                for (json::Value& entry : resources->as_array()) {
                    const std::optional<std::int64_t> id = json::integer_at(entry, "id");
                    // An entry without an id is kept, because the used set holds ids and cannot
                    // tell whether it is needed.
                    if (project::is_deleted_resource(entry) || !id || scan.used().contains(*id))
                        continue;
                    // The entry is marked, not erased, so the array keeps its size and order. An
                    // unnamed entry is marked too but not listed in excluded_names.
                    entry.as_object().set("deleted", json::Value(true));
                    if (const json::Value* name = entry.find("name");
                        name != nullptr && name->is_string() && !name->as_string().empty())
                        excluded_names.push_back(name->as_string());
                }
        usage.named_in_text = scan.take_named_in_text();
    }

    // 7. Every symbol carries its sidecar document.
    KESMO_TRY(embed_symbol_sidecars(document, reader));

    // 8. and 9.
    ImageSizeTable sizes;
    // sizes stays empty when downscaling is off or autofit is on, and then does not by itself call
    // for an image plan below.
    if (settings.downscale_images && !autofit)
        sizes = KESMO_TRY(measure_image_sizes(document, reader, usage.named_in_text));
    if (settings.optimize_png || settings.recompress_jpeg || !sizes.empty())
        usage.image_plan = ImagePlan{
            settings.optimize_png, settings.recompress_jpeg,
            static_cast<std::uint8_t>(std::clamp<std::int64_t>(settings.jpeg_quality, 0, 255)),
            std::move(sizes)};
    return usage;
}

} // namespace kesmo::html_export
