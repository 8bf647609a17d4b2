/*
 * Fills in missing lengths of audio and video elements by probing their files, then brings the
 * playback lists that depend on those lengths up to date. fill_media_durations is the full path:
 * it gathers resource ids from the main document and the loaded symbol files, probes them, writes
 * the lengths and ends in refresh_playback_durations, which can also run alone. Both work on a
 * SymbolSidecars value, whose texts and parsed documents are replaced together as edits are
 * stored. Symbol files are handled before the main document, because the playbacks of symbols
 * there are measured from them.
 */
#include <memory>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/history/commit.hpp>
#include <kesmo/project/model/resources/media_facts.hpp>
#include <kesmo/project/records/element_record.hpp>
#include <kesmo/project/records/resource_folder.hpp>
#include <kesmo/project/records/resource_table.hpp>
#include <kesmo/project/timelines/playback_durations.hpp>
#include <kesmo/project/timelines/playback_refresh.hpp>

#include "storage/element_walk.hpp"
#include "storage/json_text.hpp"

namespace kesmo::project {

namespace {

// A stored 0 or a negative number counts as missing, just like an absent duration, while 1 is
// kept.
bool lacks_duration(const json::Value& item) {
    std::optional<std::int64_t> duration = integer_at(item, "duration");
    return !duration || *duration < 1;
}

// resources is a copy of the array inside document, so it stays the same while the project's own
// document is edited.
struct ManifestParts {
    json::Value document;
    json::Value resources; // an array
};

Result<ManifestParts> manifest_parts(const Project& project) {
    json::Value manifest = KESMO_TRY(read_manifest(project));
    ManifestParts parts;
    if (json::Value* document = manifest.find("document"))
        parts.document = std::move(*document);
    const json::Value* resources = parts.document.find("resources");
    // A missing or non-array member becomes an empty array, so probe_durations can call as_array
    // without a check.
    parts.resources = resources && resources->is_array() ? *resources : json::Value(json::Array());
    return parts;
}

// Wraps an edit that can't fail into the callback apply_manifest_edit takes. If applying fails,
// KESMO_TRY returns before the commit is reached.
template <class Edit>
Result<void> edit_document_without_history(Project& project, Edit&& edit) {
    auto outcome = KESMO_TRY(apply_manifest_edit(project, [&](json::Value& document) {
        edit(document);
        return Result<void>();
    }));
    commit_without_history(project, outcome);
    return {};
}

// Gives milliseconds by resource id. An id that can't be measured is left out instead of failing
// the run, so a missing key means unknown and a value in the table is at least 1.
DurationTable probe_durations(const MediaProber* prober, const Project& project,
                              ResourceSource& source, const json::Value& resources,
                              const std::set<std::int64_t>& ids) {
    DurationTable durations;
    for (std::int64_t id : ids) {
        const json::Value* entry = nullptr;
        for (const json::Value& candidate : resources.as_array()) {
            std::optional<std::int64_t> kind = integer_at(candidate, "type");
            // An entry with the right id but another type is passed over and the search goes on;
            // the first entry that fits both wins.
            if (integer_at(candidate, "id") == id && (kind == 1 || kind == 2)) {
                entry = &candidate;
                break;
            }
        }
        const json::Value* names = entry ? entry->find("fileNames") : nullptr;
        if (!names || !names->is_array() || names->as_array().empty() ||
            !names->as_array().front().is_string())
            continue;
        std::optional<json::Value> facts =
            probe_project_media(prober, project, source, names->as_array().front().as_string());
        const json::Value* duration = facts ? facts->find("duration_ms") : nullptr;
        if (!duration || !duration->is_number())
            continue;
        // Zero is dropped because lacks_duration would still see it as missing after it was
        // written.
        std::optional<std::uint64_t> ms = json::unsigned_value(duration->number_text());
        if (ms && *ms != 0)
            durations[id] = *ms;
    }
    return durations;
}

} // namespace

// Adds to ids without clearing it, so one set can gather over several documents, and elements
// sharing a resource lead to one probe. An element without an integer resourceId has nothing to
// probe and is skipped.
void collect_media_without_duration(const json::Value& document, std::set<std::int64_t>& ids) {
    walk_document_elements(document, [&](const json::Value& item) {
        if (!is_audio_or_video(element_type_of(item)) || !lacks_duration(item))
            return;
        if (std::optional<std::int64_t> id = integer_at(item, "resourceId"))
            ids.insert(*id);
    });
}

// Repeats the test used when collecting, so lengths of 1 or more are not overwritten. The result
// lets the caller skip storing a symbol file that stayed the same.
bool fill_element_durations(json::Value& document, const DurationTable& durations) {
    bool changed = false;
    walk_document_elements(document, [&](json::Value& item) {
        if (!is_audio_or_video(element_type_of(item)) || !lacks_duration(item) || !item.is_object())
            return;
        std::optional<std::int64_t> id = integer_at(item, "resourceId");
        // An element without an id gets the end iterator, so it leaves by the same exit as an
        // unknown id. With a table of 12 to 3500, an element with resourceId 12 and duration 0
        // gets 3500, and one with resourceId 13 is left alone.
        auto found = id ? durations.find(*id) : durations.end();
        if (found == durations.end())
            return;
        item.as_object().set("duration", json::Value::number(std::to_string(found->second)));
        changed = true;
    });
    return changed;
}

// Unreadable or unparsable files don't fail the load. Their names stay in ids but get no text or
// document, so a lookup by id may lead to a name that has no document.
SymbolSidecars load_symbol_sidecars(const ProjectState& project, ResourceSource& source,
                                    const json::Value& resources) {
    SymbolSidecars sidecars;
    if (!resources.is_array())
        return sidecars;
    for (const json::Value& entry : resources.as_array()) {
        const json::Value* name = entry.find("fileName");
        std::optional<std::int64_t> id = integer_at(entry, "id");
        if (integer_at(entry, "type") != 3 || is_deleted_resource(entry) || !id || !name ||
            !name->is_string())
            continue;
        const std::string& file_name = name->as_string();
        sidecars.ids[*id] = file_name;
        Result<std::string> bytes = read_symbol_file(project, source, file_name);
        if (!bytes)
            continue;
        Result<json::Value> document = json::parse(*bytes);
        if (!document)
            continue;
        // Text and document are entered together, which is what lets store_symbol_sidecar use
        // texts.at for a name taken from documents.
        sidecars.texts[file_name] = std::move(*bytes);
        sidecars.documents[file_name] = std::move(*document);
    }
    return sidecars;
}

// Lists symbols depth first, inner before outer: if A holds B and B holds C, the order is C, B, A.
// Names without a document are left out, so the caller can use documents.at on the result.
std::vector<std::string> order_symbol_sidecars(const SymbolSidecars& sidecars) {
    std::set<std::string> visited;
    std::vector<std::string> order;
    // The lambda can't refer to its own name while that name is being initialised, so it receives
    // itself as an argument.
    auto visit = [&](const auto& self, const std::string& name) -> void {
        // The name is marked on entry, which ends the recursion when symbols hold each other. If A
        // and B do so and A comes first, B finds A already marked, and the order is B, A.
        if (!visited.insert(name).second)
            return;
        auto document = sidecars.documents.find(name);
        if (document == sidecars.documents.end())
            return;
        std::vector<std::string> contained;
        walk_document_elements(document->second, [&](const json::Value& item) {
            if (integer_at(item, "type") != 7)
                return;
            std::optional<std::int64_t> id = integer_at(item, "resourceId");
            // A resource id that isn't in ids, such as that of a deleted symbol, adds no
            // dependency.
            if (auto found = id ? sidecars.ids.find(*id) : sidecars.ids.end();
                found != sidecars.ids.end())
                contained.push_back(found->second);
        });
        for (const std::string& inner : contained)
            self(self, inner);
        order.push_back(name);
    };
    for (const auto& [id, name] : sidecars.ids)
        visit(visit, name);
    return order;
}

// Turns a changed symbol document into text and puts it where the project keeps that file, then
// updates the sidecars so that later reads see the change. A name that was not loaded makes
// texts.at throw.
Result<void> store_symbol_sidecar(Project& project, SymbolSidecars& sidecars,
                                  const std::string& file_name, const json::Value& document,
                                  bool automatic) {
    // Only loaded sidecars are stored.
    const std::string& bytes = sidecars.texts.at(file_name);
    SpannedValue current = KESMO_TRY(read_spanned_text(bytes));
    std::optional<std::string> text = KESMO_TRY(splice_changed_value(bytes, current, document));
    // No text means there is nothing to write, so the project and the sidecars stay as they are.
    if (!text)
        return {};
    // Renamed files are looked up first, and for them file_set is not touched and automatic has no
    // effect.
    if (auto renamed = project.renamed_files.find(file_name);
        renamed != project.renamed_files.end()) {
        renamed->second = FileBytes(*text);
    } else if (auto earlier = project.file_set.find(file_name); earlier != project.file_set.end()) {
        // Just the contents are replaced, so the other text the entry was created with survives
        // repeated stores, as when a file is filled and then refreshed.
        earlier->second.contents = *text;
        // A refresh the user asked for stays theirs.
        if (!automatic)
            earlier->second.automatic = false;
    } else {
        // bytes still refers to the old text here because sidecars.texts is overwritten further
        // down. Moving that assignment up would put the new text in both places.
        project.file_set[file_name] = FileSetEntry{*text, bytes, automatic};
    }
    sidecars.texts[file_name] = std::move(*text);
    sidecars.documents[file_name] = document;
    return {};
}

// Gives a copy, so the result stays usable when the stored document is replaced. Nothing is given
// for an unnamed or unloaded symbol, and source_of then leaves its playbacks alone.
std::optional<json::Value> symbol_document_for_resource(const SymbolSidecars& sidecars,
                                                        const json::Value& resource) {
    const json::Value* name = resource.find("fileName");
    if (!name || !name->is_string())
        return std::nullopt;
    auto document = sidecars.documents.find(name->as_string());
    if (document == sidecars.documents.end())
        return std::nullopt;
    return document->second;
}

// With given null, the symbol files are loaded through path. Otherwise path is not opened, and the
// caller's sidecars are used and updated in place.
Result<void> refresh_playback_durations(Project& project, const std::filesystem::path& path,
                                        SymbolSidecars* given, bool automatic) {
    ManifestParts parts = KESMO_TRY(manifest_parts(project));
    SymbolSidecars loaded;
    if (!given) {
        ResourceSource source = KESMO_TRY(open_resource_source(path));
        loaded = load_symbol_sidecars(project, source, parts.resources);
    }
    // read_symbol captures this reference, so a symbol stored in the loop is seen by the symbols
    // that come after it.
    SymbolSidecars& sidecars = given ? *given : loaded;
    SymbolDocumentReader read_symbol = [&](const json::Value& resource) {
        return symbol_document_for_resource(sidecars, resource);
    };
    // Innermost symbols first: an outer symbol's length depends on the
    // already refreshed lengths of those it holds.
    for (const std::string& name : order_symbol_sidecars(sidecars)) {
        // A copy is edited so that the stored document changes through store_symbol_sidecar alone,
        // in step with its text.
        json::Value document = sidecars.documents.at(name);
        if (visit_document_elements(document, parts.resources, read_symbol,
                                    PlaybackScope::every_element()))
            KESMO_TRY(store_symbol_sidecar(project, sidecars, name, document, automatic));
    }
    return edit_document_without_history(project, [&](json::Value& document) {
        visit_document_elements(document, parts.resources, read_symbol,
                                PlaybackScope::every_element());
    });
}

// Works on its own project value and returns it, so a failure part way gives an error and not a
// half-edited project. If no length is missing, or none could be found, the project comes back
// without a refresh.
Result<Project> fill_media_durations(Project project, const std::filesystem::path& path,
                                     const MediaProber* prober) {
    // 1. to 3. The media elements lacking a duration, in the document and in
    // every symbol file.
    ManifestParts parts = KESMO_TRY(manifest_parts(project));
    std::set<std::int64_t> ids;
    collect_media_without_duration(parts.document, ids);
    ResourceSource source = KESMO_TRY(open_resource_source(path));
    SymbolSidecars sidecars = load_symbol_sidecars(project, source, parts.resources);
    for (const auto& [name, document] : sidecars.documents)
        collect_media_without_duration(document, ids);
    if (ids.empty())
        return project;
    // 5. Their lengths, each file probed once.
    DurationTable durations = probe_durations(prober, project, source, parts.resources, ids);
    if (durations.empty())
        return project;
    // 7. to 9. The lengths written, then the playbacks that depend on them.
    for (auto& [name, stored] : sidecars.documents) {
        // Storing assigns to a key the map already has, so nothing is inserted while the loop runs
        // over it.
        json::Value document = stored;
        if (fill_element_durations(document, durations))
            KESMO_TRY(store_symbol_sidecar(project, sidecars, name, document, true));
    }
    KESMO_TRY(edit_document_without_history(
        project, [&](json::Value& document) { fill_element_durations(document, durations); }));
    // The filled sidecars are passed on so that the refresh measures from the new lengths without
    // loading the files again.
    KESMO_TRY(refresh_playback_durations(project, path, &sidecars, true));
    return project;
}

} // namespace kesmo::project
