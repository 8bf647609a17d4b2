/*
 * Merges what was edited in a related document's editor back into its parent project. The merges
 * are three-way: the state the editor opened with is compared with the edited one, and the
 * difference is applied to the parent's current state. Changes to the shared tables gather in a
 * ParentTables and reach the manifest through write_back, which the callers run after their merge
 * steps have succeeded. merge_related_document ties this together: it checks that the document is
 * still listed, merges its content, then tables and files on a copy, and replaces the parent's
 * state last.
 */
#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/document/diff.hpp>
#include <kesmo/project/document/editor_state.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/document/output_settings.hpp>
#include <kesmo/project/document/uuid.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/history/history.hpp>
#include <kesmo/project/records/resource_folder.hpp>
#include <kesmo/project/related/merge_back.hpp>
#include <kesmo/project/storage/containers.hpp>
#include <kesmo/project/storage/digest.hpp>

#include "related/document_members.hpp"
#include "related/document_tables.hpp"

namespace kesmo::project {

namespace {

constexpr std::string_view shared_changed =
    "An existing shared resource was changed in the symbol editor";
// These members belong to the parent. merge_symbol leaves them out when it copies members, and
// strip_symbol_content removes them, so a change in them alone gives a symbol no new identity.
constexpr std::array<std::string_view, 4> shared_members = {"docVersion", "hasCustomLoader",
                                                            "resources", "scripts"};

// One static null value, so functions that return a reference have something lasting to refer to
// when a member is absent.
const json::Value& none() {
    static const json::Value value;
    return value;
}

// A missing object and a missing member both read as null, so in comparisons an absent member
// equals one stored as null.
const json::Value& member_or_null(const json::Value* object, std::string_view name) {
    const json::Value* member = object ? object->find(name) : nullptr;
    return member ? *member : none();
}

bool is_shared_member(std::string_view name) {
    return std::find(shared_members.begin(), shared_members.end(), name) != shared_members.end();
}

// Resources are matched by `id` as JSON values; entries without one match
// each other.
bool same_resource_id(const json::Value& a, const json::Value& b) {
    return member_or_null(&a, "id") == member_or_null(&b, "id");
}

// With duplicate ids the first entry in table order wins.
const json::Value* first_match(const json::Array& table, const json::Value& resource) {
    auto found = std::find_if(table.begin(), table.end(), [&](const json::Value& candidate) {
        return same_resource_id(candidate, resource);
    });
    return found == table.end() ? nullptr : &*found;
}

json::Value* first_match(json::Array& table, const json::Value& resource) {
    // Searches through the const overload and turns the pointer found into an index, which gives
    // mutable access without a cast or a second copy of the matching rule.
    const json::Value* found = first_match(std::as_const(table), resource);
    return found ? &table[static_cast<std::size_t>(found - std::as_const(table).data())] : nullptr;
}

// The parent's shared tables while a merge changes them: read once, then
// written back with one parse of the manifest when the merge is done.
struct ParentTables {
    DocumentTables tables;
    // The flags decide which members write_back writes. With both unset it returns without
    // touching or parsing the manifest.
    bool resources_changed = false;
    bool scripts_changed = false;

    [[nodiscard]] Result<void> write_back(Project& parent) const {
        std::vector<DocumentMember> members;
        // resources_changed is set only after the table was found to be an array, so the optional
        // holds a value here. Scripts go through the null fallback instead.
        if (resources_changed)
            members.push_back({"resources", json::write_compact(*tables.resources)});
        if (scripts_changed)
            members.push_back(
                {"scripts", json::write_compact(member_or_null_value(tables.scripts))});
        if (members.empty())
            return {};
        return set_document_members(parent, members);
    }

    static const json::Value& member_or_null_value(const std::optional<json::Value>& value) {
        return value ? *value : none();
    }
};

// Reads the tables into copies. Changes to them stay invisible to the project until write_back, so
// a merge that fails halfway can simply be dropped.
Result<ParentTables> read_parent_tables(const ProjectState& parent) {
    const SharedText text = KESMO_TRY(current_manifest_text(parent));
    return ParentTables{KESMO_TRY(read_document_tables(text, json::TextCheck::Done))};
}

// Applies the step from snapshot to edited to the parent's table, which may have moved on
// meanwhile. If snapshot holds id 1 and edited holds ids 1 and 2, entry 2 is appended to the
// parent. An error can leave this ParentTables partly changed, so it must not be written back
// then.
Result<void> merge_resources_into(ParentTables& parent, const json::Value& snapshot,
                                  const json::Value& edited) {
    // Comes before the type checks: two equal values, even two nulls, need no valid table in the
    // parent.
    if (snapshot == edited)
        return {};
    if (!parent.tables.resources || !parent.tables.resources->is_array())
        return fail("Invalid parent resource table");
    if (!snapshot.is_array())
        return fail("Invalid source resource table");
    if (!edited.is_array())
        return fail("Invalid edited resource table");
    json::Array& table = parent.tables.resources->as_array();
    const json::Array& shared = snapshot.as_array();
    const json::Array& changed = edited.as_array();
    bool touched = false;

    // Shared resources stay, but for a symbol's identity.
    for (const json::Value& before : shared) {
        // A shared resource that is gone from the edited table counts as changed and fails the
        // merge.
        const json::Value* after = first_match(changed, before);
        if (!after)
            return fail(std::string(shared_changed));
        if (*after == before)
            continue;
        // Only entries of type 3 may differ at all, and the comparison below allows them to differ
        // in uuid alone.
        if (json::integer_at(before, "type") != 3 || !after->is_object())
            return fail(std::string(shared_changed));
        // A resource that had no identity may get one, so the comparison
        // leaves `uuid` out rather than writing null in its place.
        json::Value other_than_identity = *after;
        if (const json::Value* identity = before.find("uuid"))
            other_than_identity.as_object().set("uuid", *identity);
        else
            other_than_identity.as_object().erase("uuid");
        if (other_than_identity != before)
            return fail(std::string(shared_changed));
        // An entry the parent has removed meanwhile is not brought back; the new identity is
        // dropped with it.
        if (json::Value* target = first_match(table, before); target && target->is_object()) {
            target->as_object().set("uuid", member_or_null(after, "uuid"));
            touched = true;
        }
    }

    // New resources are added, unless the parent has them already.
    for (const json::Value& added : changed) {
        if (first_match(shared, added))
            continue;
        // The table already includes entries appended by this loop, so an edited table that
        // repeats a new entry adds it once, and two different new entries with one id fail.
        const json::Value* existing = first_match(table, added);
        if (!existing) {
            table.push_back(added);
            touched = true;
        } else if (*existing != added) {
            return fail("The symbol and parent allocated the same resource ID");
        }
    }
    // Keeps a flag set by an earlier step even when this merge changed nothing.
    parent.resources_changed = parent.resources_changed || touched;
    return {};
}

Result<void> set_uuid_in(ParentTables& parent, std::int64_t id, std::string_view uuid) {
    json::Value* resource = nullptr;
    if (parent.tables.resources && parent.tables.resources->is_array())
        for (json::Value& entry : parent.tables.resources->as_array())
            if (json::integer_at(entry, "id") == id) {
                resource = &entry;
                break;
            }
    if (!resource)
        return fail("Missing edited symbol resource");
    // An identity that is already in place leaves the flag unset, which spares the manifest a
    // rewrite.
    if (const json::Value* current = resource->find("uuid");
        current && current->is_string() && current->as_string() == uuid)
        return {};
    resource->as_object().set("uuid", std::string(uuid));
    parent.resources_changed = true;
    return {};
}

// The identity the symbol had when its editor opened: its resource's `uuid`
// in the table the working document received.
std::string opening_identity(const RelatedLink& link) {
    if (!link.shared_snapshot.is_array())
        return {};
    for (const json::Value& entry : link.shared_snapshot.as_array())
        if (json::integer_at(entry, "id") == link.key.id) {
            const json::Value* uuid = entry.find("uuid");
            // Without a text uuid the identity is empty, and symbol_identity_text then hashes the
            // content alone.
            return uuid && uuid->is_string() ? uuid->as_string() : std::string();
        }
    return {};
}

// Reduces a document to what counts as its content, so that two versions compare equal when just
// shared members or editor state differ.
void strip_symbol_content(json::Value& document) {
    if (document.is_object())
        for (std::string_view name : shared_members)
            document.as_object().erase(name);
    strip_editor_state(document);
}

// Steps of a symbol's merge that go into the parent's tables, and the new
// content of the symbol's stored document.
Result<std::string> merge_symbol(ParentTables& parent, const RelatedLink& link,
                                 std::string_view working_text) {
    // The shared resource table.
    json::Value working = KESMO_TRY(json::parse(working_text));
    // This pointer and the references taken from it below point into the parsed tree, which must
    // stay intact until the content is moved out near the end.
    json::Value* working_document = working.find("document");
    KESMO_TRY(merge_resources_into(parent, link.shared_snapshot,
                                   member_or_null(working_document, "resources")));

    // The stored document's members as stored, and the state the editor
    // started from.
    MemberMap stored = KESMO_TRY(read_member_map(link.stored_text));
    // The baseline is the editor's starting point, while stored_text is what gets rewritten.
    // Comparing against the baseline keeps differences between those two from passing as edits.
    json::Value baseline = KESMO_TRY(json::parse(link.baseline_text));
    json::Value* baseline_document = baseline.find("document");

    // Script functions: taken over unless the parent changed them to
    // something else meanwhile.
    const json::Value& scripts_before = member_or_null(baseline_document, "scripts");
    const json::Value& scripts_after = member_or_null(working_document, "scripts");
    if (scripts_before != scripts_after) {
        const json::Value& parent_scripts =
            ParentTables::member_or_null_value(parent.tables.scripts);
        // With A before and B after, a parent that holds A or B ends up with B; one that holds C
        // fails, since neither change may overwrite the other.
        if (parent_scripts != scripts_before && parent_scripts != scripts_after)
            return fail("Shared functions changed in both editors");
        parent.tables.scripts = scripts_after;
        parent.scripts_changed = true;
    }

    // Changed members take the working document's text; the rest keep theirs.
    if (!working_document || !working_document->is_object())
        return fail("Invalid symbol");
    // The working text is a parsed project's: its spans need no second check.
    const json::RawObject top = KESMO_TRY(
        json::read_raw_object_of_checked_text(working_text, json::Span{0, working_text.size()}));
    const json::Span* document_span = top.find("document");
    if (!document_span)
        return fail("Invalid symbol");
    const json::RawObject members =
        KESMO_TRY(json::read_raw_object_of_checked_text(working_text, *document_span));
    for (const auto& [name, value] : working_document->as_object()) {
        if (is_shared_member(name))
            continue;
        // A member equal to its baseline is skipped, so the stored text of that member survives
        // even where its formatting differs from the working text.
        if (const json::Value* before = baseline_document ? baseline_document->find(name) : nullptr;
            before && *before == value)
            continue;
        // Copying the raw span keeps the member exactly as the working text spells it; writing it
        // from the tree is the fallback.
        const json::Span* span = members.find(name);
        stored.insert_or_assign(name, span ? std::string(span->of(working_text))
                                           : json::write_compact(value));
    }
    // Members deleted in the editor go from the stored document too. This covers shared members as
    // well: they keep their stored text only while the working document still has them.
    std::erase_if(stored, [&](const auto& member) {
        return !working_document->as_object().contains(member.first);
    });

    // A change of content is a new identity.
    json::Value content_before = baseline_document ? std::move(*baseline_document) : json::Value();
    json::Value content_after = std::move(*working_document);
    strip_symbol_content(content_before);
    strip_symbol_content(content_after);
    // This runs after the resource merge, so the derived identity replaces any uuid that merge
    // took over for the same symbol.
    if (content_before != content_after)
        KESMO_TRY(set_uuid_in(parent, link.key.id,
                              symbol_identity_text(opening_identity(link), content_after)));
    return write_member_map(stored);
}

// The id is compared for symbols only, but name and path must match for every kind, so a renamed
// or moved document no longer counts as the one that was opened.
bool lists_key(const std::vector<RelatedEntry>& entries, const RelatedEntry& key) {
    return std::any_of(entries.begin(), entries.end(), [&](const RelatedEntry& entry) {
        return entry.kind == key.kind && (key.kind != RelatedKind::Symbol || entry.id == key.id) &&
               entry.name == key.name && entry.path == key.path;
    });
}

Result<void> merge_new_files(ProjectState& parent, const RelatedLink& link,
                             const ProjectState& working) {
    for (const auto& [name, bytes] : working.renamed_files) {
        KESMO_TRY(check_project_resource_filename(name));
        if (link.key.kind == RelatedKind::Preloader) {
            // A preloader's files become sidecars under the preloader's path. They have no
            // baseline because this step knows of no earlier saved content for them.
            parent.file_set.insert_or_assign(
                preloader_file_path(name),
                FileSetEntry{KESMO_TRY(bytes.read()), std::nullopt, false});
            continue;
        }
        auto pending = parent.renamed_files.find(name);
        if (pending == parent.renamed_files.end()) {
            parent.renamed_files.emplace(name, bytes);
            continue;
        }
        auto sidecar = parent.file_set.find(name);
        // Shared bytes prove equality without reading either file; the contents are read and
        // compared only when this fails.
        bool same = pending->second.shares_with(bytes);
        if (!same) {
            // A sidecar holds the parent's edited text of the file, so it takes precedence over
            // the pending bytes as the current content.
            const std::string current = sidecar != parent.file_set.end()
                                            ? sidecar->second.contents.str()
                                            : KESMO_TRY(pending->second.read());
            same = current == KESMO_TRY(bytes.read());
        }
        if (same)
            pending->second = bytes;
        else if (!working.file_name_set.contains(name))
            return fail("The project and the symbol both have a new resource file named " + name +
                        ". Undo adding the resource in one of them, then try again.");
    }
    if (link.key.kind != RelatedKind::Preloader)
        return {};
    for (const auto& [key, file] : working.file_set) {
        KESMO_TRY(check_project_resource_filename(key));
        const std::string target = preloader_file_path(key);
        auto existing = parent.file_set.find(target);
        // An entry the parent already has keeps its baseline, even an empty one, because that
        // describes the saved state the parent compares with. The working file's baseline serves
        // new entries.
        std::optional<SharedText> saved =
            existing != parent.file_set.end() ? existing->second.baseline : file.baseline;
        parent.file_set.insert_or_assign(
            target, FileSetEntry{file.contents, std::move(saved), file.automatic});
    }
    return {};
}

} // namespace

Result<bool> differs_from_saved_manifest(std::string_view saved_text, const ProjectState& project) {
    const SharedText text = KESMO_TRY(current_manifest_text(project));
    // Equal manifest text is not enough, since an edited sidecar file does not show in it.
    return text.view() != saved_text || has_modified_files(project);
}

bool has_modified_files(const ProjectState& project) {
    // Automatic entries were loaded rather than edited, so they do not count as modifications.
    return std::any_of(project.file_set.begin(), project.file_set.end(),
                       [](const auto& entry) { return !entry.second.automatic; });
}

Result<void> merge_related_document(Project& parent, const RelatedLink& link,
                                    const ProjectState& working) {
    // 1., 2. Nothing to take over while the editor changed nothing.
    const SharedText working_text = KESMO_TRY(current_manifest_text(working));
    // An exact text comparison against the baseline; the link must therefore be kept up to date
    // when tables are pushed to the editor, as push_parent_tables does.
    if (working_text.view() == link.baseline_text && !has_modified_files(working))
        return {};

    // 3. The document must still be the one the editor opened.
    ParentTables tables = KESMO_TRY(read_parent_tables(parent));
    // The list is built from the same tables that the merge goes on to change, so the check and
    // the merge see one state of the parent.
    if (!lists_key(KESMO_TRY(related_entries(tables.tables)), link.key))
        return fail("The parent resource changed while its editor was open");

    // 4. to 12. The new content of the document, and the shared tables.
    std::string content = link.key.kind == RelatedKind::Symbol
                              ? KESMO_TRY(merge_symbol(tables, link, working_text))
                              : working_text.str();

    // The merge changes a copy, which replaces the parent only when every
    // step succeeded.
    Project merged = history_snapshot(parent);
    KESMO_TRY(tables.write_back(merged));

    // 13. The document's sidecar file keeps the content saved before.
    auto existing = merged.file_set.find(link.key.path);
    // Repeated merges keep the first baseline: with A stored, merging B and then C leaves contents
    // C with baseline A. Without a sidecar, the text the link was opened with becomes the
    // baseline.
    std::optional<SharedText> saved = existing != merged.file_set.end()
                                          ? existing->second.baseline
                                          : std::optional<SharedText>(SharedText(link.stored_text));
    merged.file_set.insert_or_assign(
        link.key.path, FileSetEntry{SharedText(std::move(content)), std::move(saved), false});

    // 14., 15. New files of the working project.
    KESMO_TRY(merge_new_files(merged, link, working));
    // Moves just the ProjectState part, so what Project holds beyond it stays as it was in the
    // parent.
    static_cast<ProjectState&>(parent) = std::move(static_cast<ProjectState&>(merged));
    return {};
}

Result<void> merge_shared_resources(Project& parent, const json::Value& snapshot,
                                    const json::Value& edited) {
    // Answers the unchanged case before the parent's manifest is read.
    if (snapshot == edited)
        return {};
    ParentTables tables = KESMO_TRY(read_parent_tables(parent));
    KESMO_TRY(merge_resources_into(tables, snapshot, edited));
    // Needs no copy of the parent, because this is the single step that changes it and
    // set_document_members leaves the project alone on failure.
    return tables.write_back(parent);
}

Result<void> set_document_member(Project& project, std::string_view name,
                                 const json::Value& value) {
    return set_document_members(project, {{std::string(name), json::write_compact(value)}});
}

Result<void> set_symbol_uuid(Project& parent, std::int64_t id, std::string_view uuid) {
    ParentTables tables = KESMO_TRY(read_parent_tables(parent));
    // When the entry already has this uuid, write_back finds nothing to write and the manifest is
    // not parsed again.
    KESMO_TRY(set_uuid_in(tables, id, uuid));
    return tables.write_back(parent);
}

json::Value symbol_content_of(const json::Value& document) {
    // Works on a copy, since stripping erases members in place.
    json::Value content = document;
    strip_symbol_content(content);
    return content;
}

// Derives the identity from the previous one and the content, so the same edit from the same
// starting point gives the same uuid, while equal content reached from another identity gives a
// different one.
std::string symbol_identity_text(std::string_view previous, const json::Value& content) {
    Sha256 digest;
    digest.update(previous);
    digest.update(json::write_compact(content));
    const Sha256Digest bytes = digest.digest();
    Uuid uuid;
    std::copy_n(bytes.begin(), uuid.size(), uuid.begin());
    // Sets the version nibble to 8, the UUID version for custom data, and keeps the low four bits:
    // 0x3C becomes 0x8C.
    uuid[6] = static_cast<std::uint8_t>((uuid[6] & 0x0F) | 0x80);
    // Sets the top two bits to the standard variant 10 and keeps the other six: 0xFF becomes 0xBF.
    uuid[8] = static_cast<std::uint8_t>((uuid[8] & 0x3F) | 0x80);
    return uuid_text(uuid, UuidForm::Braced);
}

} // namespace kesmo::project
