#include <map>
#include <set>
#include <utility>
#include <vector>

#include <kesmo/json/json.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/files/live_manifest.hpp>
#include <kesmo/project/files/migrations/open_migrations.hpp>
#include <kesmo/project/files/open_project.hpp>
#include <kesmo/project/model/resources/stored_resources.hpp>
#include <kesmo/project/records/resource_folder.hpp>
#include <kesmo/project/related/keep_in_step.hpp>
#include <kesmo/project/related/recovery_record.hpp>
#include <kesmo/project/related/related_documents.hpp>
#include <kesmo/project/storage/base64.hpp>
#include <kesmo/project/storage/digest.hpp>
#include <kesmo/text/utf8.hpp>

namespace kesmo::project {

namespace {

constexpr std::string_view record_prefix = ",\"_nextKesmoRelatedRecovery1\":";
constexpr std::string_view preloader_marker = ",\"_nextKesmoPreloaderRecovery1\":\"";
constexpr std::string_view preloader_document_key = "preloader/preloader.kesmo";
constexpr std::string_view not_utf8 = "stream did not contain valid UTF-8";

Error invalid_record() {
    return Error("Invalid related recovery record", ErrorKind::invalid_data);
}

bool changed_since_saved(const FileSetEntry& entry) {
    return !entry.baseline || *entry.baseline != entry.contents;
}

// One entry of a record as read: the Base64 texts, not yet decoded.
struct RecordEntry {
    std::optional<std::string> saved;
    std::string current;
};

Result<std::map<std::string, RecordEntry>> parse_record(std::string_view value_text) {
    json::Value value = KESMO_TRY(json::parse(value_text));
    if (!value.is_object())
        return fail(invalid_record());
    std::map<std::string, RecordEntry> entries;
    for (const auto& [key, pair] : value.as_object()) {
        if (!pair.is_array() || pair.as_array().size() != 2)
            return fail(invalid_record());
        const json::Value& saved = pair.as_array()[0];
        const json::Value& current = pair.as_array()[1];
        if (!(saved.is_null() || saved.is_string()) || !current.is_string())
            return fail(invalid_record());
        entries.emplace(
            key, RecordEntry{saved.is_null() ? std::nullopt : std::optional(saved.as_string()),
                             current.as_string()});
    }
    return entries;
}

bool starts_with_prefix(const std::map<std::string, RecordEntry>& record, std::string_view prefix) {
    auto first = record.lower_bound(std::string(prefix));
    return first != record.end() && first->first.starts_with(prefix);
}

// The names a record may use below the preloader resource prefix: the
// resource files of the recorded preloader document and its own related
// documents.
Result<std::set<std::string>>
known_preloader_names(const std::map<std::string, RecordEntry>& record) {
    std::set<std::string> names;
    auto document = record.find(std::string(preloader_document_key));
    if (!starts_with_prefix(record, preloader_resource_prefix) || document == record.end())
        return names;
    std::string text = KESMO_TRY(base64_decode(document->second.current));
    if (!text::is_valid_utf8(text))
        return fail(std::string(not_utf8), ErrorKind::invalid_data);
    StoredDocument stored = KESMO_TRY(parse_stored_envelope(text));
    names = KESMO_TRY(stored_resource_files(stored));
    Project preloader = KESMO_TRY(parse_manifest(std::move(text)));
    for (const RelatedEntry& entry : KESMO_TRY(list_related_documents(preloader)))
        names.insert(entry.path);
    return names;
}

// Every key of the record must name something of the restored project.
Result<void> check_record_keys(const Project& project,
                               const std::map<std::string, RecordEntry>& record) {
    std::vector<RelatedEntry> related = KESMO_TRY(list_related_documents(project));
    std::set<std::string> text_files = KESMO_TRY(text_resource_file_names(project));
    bool custom_preloader = std::ranges::any_of(
        related, [](const RelatedEntry& entry) { return entry.kind == RelatedKind::Preloader; });
    std::set<std::string> preloader_names = KESMO_TRY(known_preloader_names(record));
    for (const auto& [key, entry] : record) {
        std::string_view rest = key;
        bool below_preloader = rest.starts_with(preloader_resource_prefix);
        if (below_preloader)
            rest.remove_prefix(preloader_resource_prefix.size());
        if (!entry.saved) {
            if (!below_preloader || !custom_preloader)
                return fail("Invalid recovery resource", ErrorKind::invalid_data);
            KESMO_TRY(check_project_resource_filename(rest));
            continue;
        }
        bool known =
            (below_preloader && custom_preloader && preloader_names.contains(std::string(rest))) ||
            text_files.contains(key) ||
            std::ranges::any_of(related,
                                [&](const RelatedEntry& document) { return document.path == key; });
        if (!known)
            return fail("Unknown recovery sidecar", ErrorKind::invalid_data);
    }
    return {};
}

} // namespace

std::string recovery_copy_name(std::string_view key, std::string_view content_base64) {
    Sha256 digest;
    digest.update(key);
    digest.update(std::string_view("\0", 1));
    digest.update(content_base64);
    return "kesmo-recovery-" + digest.hex_digest() + ".kesmosym";
}

Result<std::map<std::string, std::string>> recovery_copies_in_backup(std::string_view backup_text) {
    std::map<std::string, std::string> copies;
    json::RawObject top = KESMO_TRY(json::read_raw_object(backup_text));
    const json::Span* value = top.find(related_recovery_member);
    if (!value)
        return copies;
    std::map<std::string, RecordEntry> record = KESMO_TRY(parse_record(value->of(backup_text)));
    std::set<std::string> referenced =
        KESMO_TRY(stored_resource_files(KESMO_TRY(parse_stored_envelope(backup_text))));
    for (const auto& [key, entry] : record) {
        if (!check_project_resource_filename(key))
            continue;
        std::string name = recovery_copy_name(key, entry.current);
        if (referenced.contains(name))
            copies.emplace(std::move(name), KESMO_TRY(base64_decode(entry.current)));
    }
    return copies;
}

Result<std::optional<Project>> related_resource_files(const Project& project) {
    std::map<std::string, std::string> copies; // recovery copy name -> content
    auto outcome =
        KESMO_TRY(apply_manifest_edit(project, [&](json::Value& document) -> Result<void> {
            json::Value* resources = document.find("resources");
            if (!resources || !resources->is_array())
                return {};
            for (json::Value& resource : resources->as_array()) {
                const json::Value* file_name = resource.find("fileName");
                if (!is_live_symbol_resource(resource) || !file_name || !file_name->is_string())
                    continue;
                auto sidecar = project.file_set.find(file_name->as_string());
                if (sidecar == project.file_set.end() || !changed_since_saved(sidecar->second))
                    continue;
                std::string name =
                    recovery_copy_name(sidecar->first, base64_encode(sidecar->second.contents));
                copies.insert_or_assign(name, sidecar->second.contents);
                resource.as_object().set("fileName", std::move(name));
            }
            return {};
        }));
    if (!outcome.changed)
        return std::optional<Project>();
    Project copy = std::move(*outcome.changed);
    copy.undo_list = project.undo_list;
    copy.redo_list = project.redo_list;
    for (auto& [name, content] : copies)
        copy.renamed_files.insert_or_assign(name, FileBytes(std::move(content)));
    return std::optional<Project>(std::move(copy));
}

Result<std::string> write_related_recovery(const ProjectState& project) {
    std::string text = KESMO_TRY(live_manifest_text(project));
    if (project.file_set.empty())
        return text;
    json::RawObject top = KESMO_TRY(json::read_raw_object(text));
    if (top.find(related_recovery_member))
        return fail("The project already contains reserved recovery data", ErrorKind::invalid_data);
    std::string record(record_prefix);
    record.push_back('{');
    bool first = true;
    for (const auto& [key, entry] : project.file_set) { // std::map: byte order
        if (!first)
            record.push_back(',');
        first = false;
        json::append_quoted(record, key);
        record += ":[";
        if (entry.baseline)
            json::append_quoted(record, base64_encode(*entry.baseline));
        else
            record += "null";
        record.push_back(',');
        json::append_quoted(record, base64_encode(entry.contents));
        record.push_back(']');
    }
    record.push_back('}');
    std::size_t brace = text.rfind('}');
    if (brace == std::string::npos)
        return fail("Invalid project", ErrorKind::invalid_data);
    text.insert(brace, record);
    return text;
}

Result<Project> read_related_recovery(const ProjectFileState& state) {
    if (!state.recorded_backup)
        return fail("No recovery file", ErrorKind::not_found);
    std::string_view text = *state.recorded_backup;
    if (!text::is_valid_utf8(text))
        return fail(std::string(not_utf8), ErrorKind::invalid_data);
    json::RawObject top = KESMO_TRY(json::read_raw_object(text));
    const json::Span* value = top.find(related_recovery_member);
    Project project;
    if (!value) {
        project = KESMO_TRY(parse_manifest(std::string(text)));
    } else {
        if (value->start < record_prefix.size() ||
            text.substr(value->start - record_prefix.size(), record_prefix.size()) != record_prefix)
            return fail(invalid_record());
        std::string rest(text.substr(0, value->start - record_prefix.size()));
        rest += text.substr(value->end);
        project = KESMO_TRY(parse_manifest(std::move(rest)));
        std::map<std::string, RecordEntry> record =
            KESMO_TRY(parse_record(text.substr(value->start, value->end - value->start)));

        std::map<std::string, std::string> own_names; // recovery copy name -> key
        for (const auto& [key, entry] : record)
            if (check_project_resource_filename(key))
                own_names.emplace(recovery_copy_name(key, entry.current), key);
        if (auto restored = KESMO_TRY(restore_symbol_file_names(project, own_names)))
            project = std::move(*restored);

        KESMO_TRY(check_record_keys(project, record));
        std::map<std::string, FileSetEntry> sidecars;
        for (const auto& [key, entry] : record) {
            FileSetEntry file;
            if (entry.saved)
                file.baseline = KESMO_TRY(base64_decode(*entry.saved));
            file.contents = KESMO_TRY(base64_decode(entry.current));
            sidecars.emplace(key, std::move(file));
        }
        project.file_set = std::move(sidecars);
    }
    project.file_path = state.project_path;
    project = KESMO_TRY(load_project_resources(std::move(project), state.project_path));
    return read_resource_manifest(std::move(project));
}

Result<Project> load_recovered_document(const ProjectFileState& state, const MediaProber* prober) {
    if (!text::is_valid_utf8(state.saved))
        return fail(std::string(not_utf8), ErrorKind::invalid_data);
    return open_project_text(state.saved, state.project_path, prober);
}

std::string preloader_recovery_digest(const std::filesystem::path& project_path,
                                      std::string_view text) {
    Sha256Digest path_digest = sha256_digest(project_path.native());
    Sha256 digest;
    digest.update(
        std::string_view(reinterpret_cast<const char*>(path_digest.data()), path_digest.size()));
    digest.update(text);
    return digest.hex_digest() + "\"}";
}

Result<std::string> preloader_recovery_text(const std::filesystem::path& project_path,
                                            std::string_view manifest_text) {
    // The check refuses such bytes, so a seal over them would never be ours again.
    if (!text::is_valid_utf8(manifest_text))
        return fail(std::string(not_utf8), ErrorKind::invalid_data);
    std::size_t brace = manifest_text.rfind('}');
    if (brace == std::string_view::npos)
        return fail("Invalid project", ErrorKind::invalid_data);
    std::string_view before = manifest_text.substr(0, brace);
    std::string text(before);
    text += preloader_marker;
    text += preloader_recovery_digest(project_path, before);
    return text;
}

bool is_preloader_recovery_for(const std::filesystem::path& project_path, std::string_view bytes) {
    if (!text::is_valid_utf8(bytes))
        return false;
    std::size_t marker = bytes.rfind(preloader_marker);
    if (marker == std::string_view::npos)
        return false;
    return bytes.substr(marker + preloader_marker.size()) ==
           preloader_recovery_digest(project_path, bytes.substr(0, marker));
}

void copy_top_level_files(Project& target, Project project) {
    for (const auto& [key, entry] : project.file_set)
        if (key.find('/') == std::string::npos)
            project.renamed_files.insert_or_assign(key, FileBytes(entry.contents.str()));
    rebase_history_after_save(target, std::move(project));
}

} // namespace kesmo::project
