#include <algorithm>

#include <kesmo/app/documents/family_merge.hpp>
#include <kesmo/app/documents/symbol_levels.hpp>
#include <kesmo/app/state/document_relations.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/diff.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/document/output_settings.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/files/migrations/legacy_fields.hpp>
#include <kesmo/project/related/keep_in_step.hpp>
#include <kesmo/project/related/merge_back.hpp>
#include <kesmo/project/related/related_documents.hpp>
#include <kesmo/project/storage/containers.hpp>

namespace kesmo::app {

namespace {

using project::Project;

constexpr std::string_view preloader_manifest = "preloader/preloader.kesmo";

bool is_open_symbol_of(const RelationMap& relations, const std::string& owner, std::int64_t id) {
    for (const auto& [label, entry] : relations)
        if (entry.owner == owner && entry.kind == 1 &&
            entry.value == static_cast<std::uint64_t>(id))
            return true;
    return false;
}

// The view state of symbols whose editors were closed goes into their
// documents; a document not in memory is read from the project's files.
Result<void> restore_left_levels(Project& copy, const RelationMap& relations,
                                 const std::string& member, const Session& session) {
    if (session.saved_levels.empty())
        return {};
    const auto listed = KESMO_TRY(project::list_related_documents(copy));
    std::optional<project::ResourceSource> source;
    for (const auto& [id, saved] : session.saved_levels) {
        if (is_open_symbol_of(relations, member, id) ||
            saved.key.kind != project::RelatedKind::Symbol)
            continue;
        const bool still_listed = std::any_of(listed.begin(), listed.end(), [&](const auto& entry) {
            return project::same_related_key(entry, saved.key);
        });
        if (!still_listed)
            continue;
        const std::string& name = saved.key.path;
        std::string text;
        std::optional<project::SharedText> baseline;
        if (const auto in_memory = copy.file_set.find(name); in_memory != copy.file_set.end()) {
            text = std::string(in_memory->second.contents.view());
            baseline = in_memory->second.baseline;
        } else {
            if (!source)
                source = KESMO_TRY(project::open_project_resources(session.project_location()));
            text = KESMO_TRY(project::read_project_entry(*source, name));
            baseline.emplace(text);
        }
        const auto restored = KESMO_TRY(project::restore_editor_state(saved.level, text));
        if (restored)
            copy.file_set.insert_or_assign(
                name, project::FileSetEntry(project::SharedText(*restored), baseline, false));
    }
    return {};
}

// Only the preloader files a save in place has to write stay.
void drop_unchanged_preloader_files(Project& copy) {
    std::erase_if(copy.file_set, [](const auto& entry) {
        return entry.second.automatic && project::preloader_package_paths(entry.first);
    });
}

bool changed_preloader(const Project& copy) {
    const auto it = copy.file_set.find(std::string(preloader_manifest));
    return it != copy.file_set.end() && !it->second.automatic;
}

bool holds_text(const json::Value& object, const std::string& key, const std::string& text) {
    const json::Value* held = object.find(key);
    return held && held->is_string() && held->as_string() == text;
}

// The member's output folders in the manifest's top-level `locations` ("1000"
// its web export folder, then its standard folders), and a `videoConfig` of
// the earlier layout moved out of `document`. Only those members change; a
// copy that holds them already is kept as it is.
Result<Project> write_output_locations(Project copy, const Session& session) {
    const std::string text = KESMO_TRY(project::write_manifest_text(copy));
    const json::RawObject top = KESMO_TRY(json::read_raw_object(text));
    const json::Span* stored = top.find("locations");
    json::Value locations = json::Object{};
    if (stored) {
        json::Value held = KESMO_TRY(json::parse(stored->of(text)));
        if (held.is_object())
            locations = std::move(held);
    }
    bool changed = false;
    const auto remember = [&](const std::string& key, const std::string& folder) {
        if (holds_text(locations, key, folder))
            return;
        locations.as_object().set(key, json::Value(folder));
        changed = true;
    };
    remember("1000", session.html_output_folder ? session.html_output_folder->string() : "");
    for (const auto& [id, folder] : session.standard_locations)
        remember(std::to_string(id), folder);

    std::optional<project::MemberMap> members;
    const json::Span* document = top.find("document");
    if (document && document->of(text).find("\"videoConfig\"") != std::string_view::npos) {
        members = KESMO_TRY(project::read_member_map(text));
        if (!KESMO_TRY(project::hoist_video_config(*members, project::KeepExisting::No)))
            members.reset();
    }
    if (!changed && !members)
        return copy;
    std::string written;
    if (members) {
        if (changed)
            members->insert_or_assign("locations", json::write_compact(locations));
        written = project::write_member_map(*members);
    } else {
        project::TextSplice splice = KESMO_TRY(project::top_level_member_splice(
            text, top, "locations", json::write_compact(locations)));
        written = project::apply_text_splices(text, {std::move(splice)});
    }
    Project fresh = KESMO_TRY(project::parse_manifest(written));
    project::carry_over_project_state(fresh, copy);
    fresh.undo_list = std::move(copy.undo_list);
    fresh.redo_list = std::move(copy.redo_list);
    return fresh;
}

} // namespace

Result<std::map<std::string, Project>>
relocate_related_documents(const RelationMap& relations,
                           const std::map<std::string, Session>& sessions, const std::string& label,
                           bool upgrade, FamilyMerge mode) {
    const std::vector<std::string> family = related_targets_of(relations, label);
    std::map<std::string, Project> result;
    for (auto member = family.rbegin(); member != family.rend(); ++member) {
        const auto found = sessions.find(*member);
        if (found == sessions.end())
            return fail("Related editor closed");
        const Session& session = found->second;
        const auto relation = relations.find(*member);
        const bool preloader = relation != relations.end() && relation->second.kind == 2;
        const bool related = relation != relations.end() && relation->second.kind != 0;
        Project copy = upgrade || (mode == FamilyMerge::save_elsewhere && preloader)
                           ? KESMO_TRY(project::migrate_legacy_fields(session.project()))
                           : session.project();
        KESMO_TRY(restore_left_levels(copy, relations, *member, session));
        bool merged_preloader = false;
        for (const auto& [key, entry] : relations) {
            if (entry.owner != *member || key == *member)
                continue;
            const auto owned = result.find(key);
            if (owned == result.end())
                continue; // listed earlier in a damaged map: merged where it first came
            KESMO_TRY(project::merge_related_document(copy, entry.link, owned->second));
            merged_preloader = merged_preloader || entry.kind == 2;
        }
        const auto& path = session.project_location();
        if (mode == FamilyMerge::save_elsewhere || upgrade) {
            if (!merged_preloader)
                KESMO_TRY(project::stage_preloader_upgrade(copy, path));
        } else if (mode == FamilyMerge::save_here) {
            if (changed_preloader(copy))
                KESMO_TRY(project::stage_preloader_upgrade(copy, path));
            else
                drop_unchanged_preloader_files(copy);
        }
        // Owned documents carry the view their editors show into their
        // owner; the document itself keeps its own text, so that a save
        // keeps every byte no edit touched and a snapshot stays comparable
        // with its session.
        if (*member != label)
            copy = KESMO_TRY(store_edit_level_in_document(session, std::move(copy)));
        // Output folders belong to a project; a symbol or preloader given
        // them would look edited to every later merge.
        if (!related)
            copy = KESMO_TRY(write_output_locations(std::move(copy), session));
        if (mode == FamilyMerge::save_here && preloader && session.format_code != 4 &&
            KESMO_TRY(
                project::differs_from_saved_manifest(relation->second.link.baseline_text, copy)))
            copy = KESMO_TRY(project::migrate_legacy_fields(copy));
        result.insert_or_assign(*member, std::move(copy));
    }
    return result;
}

} // namespace kesmo::app
