/*
 * Builds the rows of the resource pane: each description is joined by id with file names, original
 * state, speech and whether the resource is in use. referenced_resource_ids works out use by
 * starting from the open symbols and the document, then following references from symbol to
 * symbol. While a symbol is being edited, placeable_symbols finds the symbols that lead back to
 * it, and their rows are dropped. Symbol facts and script digests come through caches, as both are
 * needed for many entries. Deleted entries add no members, and a live entry without an integer id
 * fails the whole call.
 */
#include <algorithm>
#include <vector>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/model/resources/describe.hpp>
#include <kesmo/project/model/resources/file_facts.hpp>
#include <kesmo/project/model/resources/pane_rows.hpp>
#include <kesmo/project/model/resources/script_text.hpp>
#include <kesmo/project/records/resource_table.hpp>
#include <kesmo/project/storage/containers.hpp>

namespace kesmo::project {

namespace {

// References that are not integers are dropped. Duplicates stay in, which does no harm because the
// callers gather ids in sets or mark them visited.
std::vector<std::int64_t> symbol_refs(const json::Value& facts) {
    std::vector<std::int64_t> refs;
    for (const json::Value& ref : json::array_at_key(&facts, "refs"))
        if (std::optional<std::int64_t> id = ref.as_integer())
            refs.push_back(*id);
    return refs;
}

// The digest of a text file's normalised text: unsaved bytes each time,
// a file of the container through the cache by its stamp. Nothing when it
// can't be read or stamped.
std::optional<std::string> current_digest(const ProjectState& project,
                                          const std::filesystem::path& project_path,
                                          ResourceSource& source, const std::string& file_name) {
    // The callback captures nothing and works only on the state, source and name passed to it. A
    // failed read yields no digest, not an error.
    std::optional<json::Value> digest =
        resource_file_fact(project, project_path, source, file_name, "script_digest",
                           [](const ProjectState& state, ResourceSource& store,
                              const std::string& name) -> std::optional<json::Value> {
                               Result<std::string> bytes =
                                   read_project_file(state, store, name, package_manifest_cap);
                               if (!bytes)
                                   return std::nullopt;
                               return json::Value(script_text_digest(*bytes));
                           });
    if (!digest || !digest->is_string())
        return std::nullopt;
    return digest->as_string();
}

// Compares the file's present digest with the one recorded for its original. URL scripts and files
// without a text extension are never modified, nor is a file whose digest can't be had.
bool original_modified(const ProjectState& project, const std::filesystem::path& project_path,
                       ResourceSource& source, const json::Value& entry, std::int64_t id) {
    const std::string file_name = resource_file_name(entry);
    if (is_url_script_resource(entry) || !is_text_resource_extension(file_name))
        return false;
    const auto original = project.svg_originals.find(id);
    // Without a recorded original the baseline is the digest of empty text, so any file whose
    // digest differs from that counts as modified.
    const std::string recorded =
        original != project.svg_originals.end() ? original->second.digest : script_text_digest("");
    const std::optional<std::string> current =
        current_digest(project, project_path, source, file_name);
    return current && *current != recorded;
}

} // namespace

// Collects the ids in use, directly or through symbols. The rule decides whether a symbol listed
// in given must itself be in use before its references count. The result may also hold ids with no
// live entry, since references are added without a lookup.
Result<std::set<std::int64_t>>
referenced_resource_ids(const ProjectState& project, const std::filesystem::path& project_path,
                        const json::Value& document, const std::set<std::int64_t>& given,
                        SelectionRule rule, const std::set<std::int64_t>& open_symbols) {
    // entries points into document, which must stay alive and unchanged while it is used.
    const json::Array& entries = *KESMO_TRY(resource_table(document));
    // 1-2. The open symbols and what the document names.
    std::set<std::int64_t> referenced = open_symbols;
    for (std::string_view member : {"scenes", "acrossScenes", "events"})
        if (const json::Value* part = document.find(member))
            collect_referenced_resource_ids(*part, referenced);
    // 3. Live entries: included scripts are in use; symbols wait below.
    std::set<std::int64_t> live;
    // Each symbol's id and file name, kept until the symbol's references have been passed on.
    std::vector<std::pair<std::int64_t, std::string>> symbols;
    for (const json::Value& entry : entries) {
        if (is_deleted_resource(entry))
            continue;
        // Deleted entries are skipped before this check, so a bad id on one of them does no harm.
        const std::optional<std::int64_t> id = json::integer_at(entry, "id");
        if (!id)
            return fail("Invalid resource ID");
        live.insert(*id);
        if (const json::Value* included = entry.find("includeHeader");
            included && included->is_true())
            referenced.insert(*id);
        if (json::integer_at(entry, "type") == static_cast<std::int64_t>(ResourceKind::symbol))
            symbols.emplace_back(*id, resource_file_name(entry));
    }
    // 4. The caller's list is still the table's.
    for (std::int64_t id : given)
        if (!live.contains(id))
            return fail("The resource list changed");
    // 5. Symbols pass on what their documents use, until a pass takes none.
    // A container that cannot be opened reads as one without files.
    ResourceSource source = open_project_resources(project_path).value_or(FolderSource{});
    // Passes repeat because a symbol may be found in use only after it was skipped. Say given
    // holds 5 and 6, the rule is not All, the table lists 6 before 5, the document uses 5, and 5
    // uses 6. Pass one skips 6, then takes 5 and adds 6; pass two takes 6; pass three takes
    // nothing and ends.
    for (bool took = true; took;) {
        took = false;
        for (auto symbol = symbols.begin(); symbol != symbols.end();) {
            // Under All every symbol qualifies on the first pass. Otherwise a symbol outside given
            // qualifies at once, and one inside it waits until something refers to it.
            const bool qualifies = rule == SelectionRule::All || !given.contains(symbol->first) ||
                                   referenced.contains(symbol->first);
            if (!qualifies) {
                ++symbol;
                continue;
            }
            const json::Value facts =
                KESMO_TRY(cached_symbol_facts(project, project_path, source, symbol->second));
            for (std::int64_t ref : symbol_refs(facts))
                referenced.insert(ref);
            // A symbol taken is removed, so its facts are asked for once and symbols that refer to
            // each other can't keep the loop going. erase returns the next position, so the
            // iterator must not be advanced as well.
            symbol = symbols.erase(symbol);
            took = true;
        }
    }
    return referenced;
}

// Maps each live symbol to whether it can go into edited_symbol without making a symbol contain
// itself. With 1 using 2, 2 using 3, and 3 edited, all three are false; a symbol 4 that uses only
// 5 is true.
Result<std::map<std::int64_t, bool>>
placeable_symbols(const ProjectState& project, const std::filesystem::path& project_path,
                  ResourceSource& source, const json::Array& entries, std::int64_t edited_symbol) {
    // Filled for all live symbols before any walk starts, as a walk may step to a symbol listed
    // later in the table.
    std::map<std::int64_t, std::vector<std::int64_t>> outgoing;
    for (const json::Value& entry : entries) {
        if (!is_live_resource_of_kind(ResourceKind::symbol, entry))
            continue;
        const std::optional<std::int64_t> id = json::integer_at(entry, "id");
        if (!id)
            return fail("Invalid resource ID");
        const json::Value facts = KESMO_TRY(
            cached_symbol_facts(project, project_path, source, resource_file_name(entry)));
        outgoing[*id] = symbol_refs(facts);
    }
    std::map<std::int64_t, bool> placeable;
    for (const auto& [start, refs] : outgoing) {
        // Each walk starts afresh with its own visited set, which also ends walks around a cycle.
        std::set<std::int64_t> visited{start};
        std::vector<std::int64_t> pending{start};
        bool contains = false;
        while (!pending.empty() && !contains) {
            const std::int64_t symbol = pending.back();
            pending.pop_back();
            if (symbol == edited_symbol) {
                contains = true;
                break;
            }
            // Only ids with an entry in outgoing are pushed, so indexing it here never adds a key.
            // Other kinds of resource have no entry and are not followed, but an edited symbol
            // that is not among the live ones is still recognised by its id.
            for (std::int64_t next : outgoing[symbol])
                if (outgoing.contains(next) && visited.insert(next).second)
                    pending.push_back(next);
                else if (next == edited_symbol)
                    contains = true;
        }
        placeable[start] = !contains;
    }
    return placeable;
}

// Returns the descriptions in their own order, with the pane's members added to each record that
// has a live entry. Without edited_symbol no row is left out.
Result<json::Value> resource_pane_rows(const Project& project,
                                       const std::filesystem::path& project_path,
                                       const std::set<std::int64_t>& open_symbols,
                                       std::optional<std::int64_t> edited_symbol) {
    // 1. The descriptions.
    const json::Value document = KESMO_TRY(read_manifest_document(project));
    json::Value described = KESMO_TRY(describe_resources(
        project, project_path, document, ResourceQuery{.current_symbol = edited_symbol}));
    if (!described.is_array())
        return fail("Missing resource rows");
    // 2-3. What is in use.
    const json::Array& entries = *KESMO_TRY(resource_table(document));
    // Passed as given below. It is taken from the same document, so the check for a changed list
    // holds, and under All it has no say in which symbols pass on their references.
    std::set<std::int64_t> live;
    for (const json::Value& entry : entries)
        if (!is_deleted_resource(entry))
            if (std::optional<std::int64_t> id = json::integer_at(entry, "id"))
                live.insert(*id);
    const std::set<std::int64_t> referenced = KESMO_TRY(referenced_resource_ids(
        project, project_path, document, live, SelectionRule::All, open_symbols));
    // 4-5. The pane's members, by id.
    // A container that cannot be opened reads as one without files.
    ResourceSource source = open_project_resources(project_path).value_or(FolderSource{});
    std::map<std::int64_t, json::Object> rows;
    for (const json::Value& entry : entries) {
        if (is_deleted_resource(entry))
            continue;
        const std::optional<std::int64_t> id = json::integer_at(entry, "id");
        if (!id)
            return fail("Invalid resource ID");
        json::Array media;
        for (std::string& name : media_file_names(entry))
            media.push_back(std::move(name));
        // An original exists if svg_originals has the id or the entry itself names one in a
        // non-empty string.
        const json::Value* recorded = entry.find("originalResource");
        const json::Value* speech = entry.find("speech");
        // Fonts are never shown as unused, even when nothing collected above refers to them.
        const bool font =
            json::integer_at(entry, "type") == static_cast<std::int64_t>(ResourceKind::font);
        // emplace keeps the first row if two live entries share an id.
        rows.emplace(*id, json::Object{
                              {"file_name", resource_file_name(entry)},
                              {"media_files", std::move(media)},
                              {"original", project.svg_originals.contains(*id) ||
                                               (recorded && recorded->is_string() &&
                                                !recorded->as_string().empty())},
                              {"original_modified",
                               original_modified(project, project_path, source, entry, *id)},
                              {"resource_id", json::Value::integer(*id)},
                              {"speech", speech != nullptr ? *speech : json::Value()},
                              {"unused", !referenced.contains(*id) && !font},
                          });
    }
    // 6. In a symbol's own document, no symbol that contains it.
    json::Array& records = described.as_array();
    if (edited_symbol) {
        const std::map<std::int64_t, bool> placeable =
            KESMO_TRY(placeable_symbols(project, project_path, source, entries, *edited_symbol));
        // placeable knows live symbols only, so images, sounds and records without an id stay. The
        // edited symbol's own row goes too, as it counts as containing itself.
        erase_if(records, [&](const json::Value& record) {
            const std::optional<std::int64_t> id = json::integer_at(record, "resource_id");
            auto found = id ? placeable.find(*id) : placeable.end();
            return found != placeable.end() && !found->second;
        });
    }
    // 7-8. The members put in, in description order.
    for (json::Value& record : records) {
        const std::optional<std::int64_t> id = json::integer_at(record, "resource_id");
        auto row = id ? rows.find(*id) : rows.end();
        // A record with no live entry behind it stays as it was described.
        if (row == rows.end())
            continue;
        for (const auto& [name, value] : row->second)
            record.as_object().set(name, value);
    }
    return described;
}

} // namespace kesmo::project
