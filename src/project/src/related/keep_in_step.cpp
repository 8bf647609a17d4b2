#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/files/migrations/legacy_fields.hpp>
#include <kesmo/project/files/migrations/open_migrations.hpp>
#include <kesmo/project/history/history.hpp>
#include <kesmo/project/model/resources/stored_resources.hpp>
#include <kesmo/project/records/resource_folder.hpp>
#include <kesmo/project/records/resource_table.hpp>
#include <kesmo/project/related/keep_in_step.hpp>
#include <kesmo/project/storage/containers.hpp>

#include "related/document_members.hpp"
#include "related/document_tables.hpp"
#include "storage/json_text.hpp"

namespace kesmo::project {

namespace {

namespace fs = std::filesystem;

// The document members of a JSON object that a target takes over, written
// compact.
std::vector<DocumentMember>
members_of(std::initializer_list<std::string_view> names,
           const std::function<const json::Value*(std::string_view)>& find) {
    std::vector<DocumentMember> members;
    for (std::string_view name : names)
        if (const json::Value* value = find(name))
            members.push_back({std::string(name), json::write_compact(*value)});
    return members;
}

Result<void> set_members(Project& project, const std::vector<DocumentMember>& members) {
    if (members.empty())
        return {};
    return set_document_members(project, members);
}

const json::Value* optional_member(const std::optional<json::Value>& value) {
    return value ? &*value : nullptr;
}

// A resource file of the resource folder itself that is edited as text.
bool is_text_sidecar_key(std::string_view key) {
    return key.find('/') == std::string_view::npos && is_text_resource_extension(key);
}

// A history state's content of a saved file, brought in line with the file
// as saved now (`saved`: current, the bytes on disk now; baseline, what was
// on disk before). Content that differs becomes an unsaved change against
// the disk; content equal to the disk is no sidecar any more, since its
// saved bytes would be stale.
enum class PendingFiles : bool { Ignored, Followed };

void follow_saved_file(ProjectState& state, const std::string& key, const FileSetEntry& saved,
                       PendingFiles pending_files) {
    auto sidecar = state.file_set.find(key);
    auto pending = pending_files == PendingFiles::Followed ? state.renamed_files.find(key)
                                                           : state.renamed_files.end();
    if (sidecar == state.file_set.end() && pending == state.renamed_files.end() && !saved.baseline)
        return;
    SharedText content;
    if (sidecar != state.file_set.end()) {
        content = sidecar->second.contents;
    } else if (pending != state.renamed_files.end()) {
        // A pending file that cannot be read back stays as it is.
        Result<std::string> bytes = pending->second.read();
        if (!bytes)
            return;
        content = std::move(*bytes);
    } else {
        content = *saved.baseline;
    }
    if (pending != state.renamed_files.end())
        pending->second = FileBytes(saved.contents.str());
    if (content == saved.contents) {
        if (sidecar != state.file_set.end())
            state.file_set.erase(sidecar);
        return;
    }
    state.file_set.insert_or_assign(key, FileSetEntry{std::move(content), saved.contents, false});
}

// What the history steps need to know of a state's text.
struct StateFacts {
    bool custom_loader = false;
    std::optional<std::set<std::string>> text_names;
};

// Drops a pending top-level member that the manifest text holds as it is.
template <class Member>
void settle_pending(ProjectState& project, Member member) {
    if (!(project.*member))
        return;
    ProjectState without = project;
    (without.*member).reset();
    auto with_it = write_manifest_text(project);
    auto plain = write_manifest_text(without);
    if (with_it && plain && *with_it == *plain)
        (project.*member).reset();
}

} // namespace

Result<void> push_parent_tables(RelatedLink& link, const Project& parent, Project& working,
                                std::string& saved_text) {
    if (link.key.kind != RelatedKind::Symbol)
        return {};
    // 1. The parent's shared tables.
    const DocumentTables tables = KESMO_TRY(
        read_document_tables(KESMO_TRY(current_manifest_text(parent)), json::TextCheck::Done));
    const std::vector<DocumentMember> shared =
        members_of({"resources", "scripts"}, [&](std::string_view name) {
            return optional_member(name == "resources" ? tables.resources : tables.scripts);
        });

    // 2., 3. The same change for the baseline, the saved text and the
    // working project; all three are copies until everything succeeded.
    Project baseline = KESMO_TRY(parse_manifest(link.baseline_text));
    Project saved = KESMO_TRY(parse_manifest(saved_text));
    Project work = history_snapshot(working);
    for (Project* target : {&baseline, &saved, &work})
        KESMO_TRY(set_members(*target, shared));

    // 4. An earlier, unsaved merge of the symbol.
    if (auto sidecar = parent.file_set.find(link.key.path); sidecar != parent.file_set.end()) {
        const json::Value merged = KESMO_TRY(json::parse(sidecar->second.contents));
        KESMO_TRY(
            set_members(work, members_of({"scenes", "acrossScenes"}, [&](std::string_view name) {
                            return merged.find(name);
                        })));
    }

    // 5. to 7. The parent's files the editor must see.
    for (const auto& [name, bytes] : parent.renamed_files) {
        if (!work.renamed_files.contains(name))
            work.file_name_set.insert(name);
        work.renamed_files.insert_or_assign(name, bytes);
    }
    work.svg_originals = parent.svg_originals;
    for (const auto& [key, file] : parent.file_set)
        if (is_text_sidecar_key(key)) {
            work.renamed_files.insert_or_assign(key, FileBytes(file.contents.str()));
            work.file_name_set.insert(key);
        }

    // 8., 9. The link follows.
    RelatedLink followed = link;
    followed.shared_snapshot = tables.resources.value_or(json::Value());
    followed.baseline_text = KESMO_TRY(write_manifest_text(baseline));
    std::string followed_saved = KESMO_TRY(write_manifest_text(saved));
    for (const RelatedEntry& entry : KESMO_TRY(related_entries(tables)))
        if (entry.kind == RelatedKind::Symbol && entry.id == link.key.id) {
            followed.key = entry;
            break;
        }

    link = std::move(followed);
    saved_text = std::move(followed_saved);
    static_cast<ProjectState&>(working) = std::move(static_cast<ProjectState&>(work));
    return {};
}

Result<std::optional<std::string>> restore_editor_state(const SavedEditorState& view,
                                                        std::string_view text) {
    const SpannedValue stored = KESMO_TRY(read_spanned_text(text));
    if (!stored.value.is_object())
        KESMO_TRY(json::read_raw_object(text)); // the reader's error for a text that is no object
    json::Value shown = stored.value;
    apply_saved_editor_state(view, shown);
    return splice_changed_value(text, stored, shown);
}

Result<void> stage_preloader_upgrade(Project& project, const fs::path& path) {
    // 1. to 4. Only an old custom preloader.
    const StoredDocument stored =
        KESMO_TRY(parse_stored_envelope(KESMO_TRY(current_manifest_text(project))));
    if (!stored.custom_loader())
        return {};
    ResourceSource source = KESMO_TRY(open_resource_source(path));
    const Project preloader = KESMO_TRY(read_preloader_manifest(project.file_set, source));
    if (preloader.doc_version == 4)
        return {};

    // 5. The document as stored, which the upgrade is a change of.
    std::string saved = KESMO_TRY(read_preloader_manifest_bytes(source));

    // 6. Files that old containers keep under digest names come along
    // under their own.
    std::map<std::string, FileSetEntry> staged;
    if (preloader.doc_version <= 1) {
        const json::Value document = KESMO_TRY(read_manifest_document(preloader));
        for (const auto& [name, stored_name] : KESMO_TRY(legacy_resource_file_names(document))) {
            KESMO_TRY(check_project_resource_filename(name));
            std::string key = preloader_file_path(name);
            if (project.file_set.contains(key))
                continue;
            Result<std::string> bytes = read_preloader_entry(source, name);
            if (!bytes)
                bytes = KESMO_TRY(read_preloader_entry(source, StoredName{stored_name}));
            staged.insert_or_assign(std::move(key),
                                    FileSetEntry{std::move(*bytes), std::nullopt, false});
        }
    }

    // 7., 8. The upgraded document, as a change of the stored one.
    const Project migrated = KESMO_TRY(migrate_legacy_fields(preloader));
    std::string upgraded = KESMO_TRY(write_manifest_text(migrated));
    for (auto& [key, file] : staged)
        project.file_set.insert_or_assign(key, std::move(file));
    project.file_set.insert_or_assign(std::string(preloader_manifest_path),
                                      FileSetEntry{std::move(upgraded), std::move(saved), false});
    return {};
}

void rebase_history_after_save(Project& current, Project saved) {
    const std::string preloader_key(preloader_manifest_path);
    const auto preloader = saved.file_set.find(preloader_key);
    const bool follows_preloader = preloader != saved.file_set.end();
    std::vector<const std::pair<const std::string, FileSetEntry>*> text_files;
    for (const auto& file : saved.file_set)
        if (is_text_sidecar_key(file.first) && file.second.baseline)
            text_files.push_back(&file);

    for (std::vector<HistoryEntry>* list : {&current.undo_list, &current.redo_list}) {
        // What each state's text says, read one text at a time.
        std::vector<StateFacts> facts(list->size());
        if (follows_preloader || !text_files.empty())
            visit_history_texts(
                *list, [&](std::size_t index, const std::optional<SharedText>& text) {
                    // Each was the text of a parsed project.
                    auto tables = text ? read_document_tables(*text, json::TextCheck::Done)
                                       : Result<DocumentTables>();
                    if (!text || !tables)
                        return;
                    facts[index].custom_loader = follows_preloader && stored_custom_loader(*tables);
                    if (!text_files.empty())
                        if (auto names = text_resource_names(optional_member(tables->resources)))
                            facts[index].text_names = std::move(*names);
                });
        for (std::size_t index = 0; index < list->size(); ++index) {
            ProjectState& state = *(*list)[index].snapshot;
            // 1. The custom preloader's document.
            if (follows_preloader && facts[index].custom_loader)
                follow_saved_file(state, preloader_key, preloader->second, PendingFiles::Ignored);
            // 2. Resource files edited as text.
            for (const auto* file : text_files)
                if (facts[index].text_names && facts[index].text_names->contains(file->first))
                    follow_saved_file(state, file->first, file->second, PendingFiles::Followed);
            // 3. Files that were only loaded are on disk now.
            std::erase_if(state.file_set, [&](const auto& file) {
                return file.second.automatic && saved.file_set.contains(file.first);
            });
        }
    }

    // 4. The preloader files only loaded, which the save did not write.
    std::map<std::string, FileSetEntry> kept;
    for (const auto& [key, file] : current.file_set)
        if (file.automatic && preloader_package_paths(key) && !saved.file_set.contains(key))
            kept.emplace(key, file);

    // 5. to 7. The saved project takes over; what is saved is no sidecar.
    for (const auto& [key, file] : saved.file_set)
        if (auto pending = saved.renamed_files.find(key); pending != saved.renamed_files.end())
            pending->second = FileBytes(file.contents.str());
    saved.file_set.clear();
    commit_project(current, saved);
    current.file_set.merge(kept);

    // 8. Stored export settings the saved text holds are no change any more.
    settle_pending(current, &ProjectState::pending_video_config);
    settle_pending(current, &ProjectState::pending_html_export_config);
}

} // namespace kesmo::project
