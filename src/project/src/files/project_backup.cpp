#include <algorithm>
#include <set>
#include <system_error>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/document/uuid.hpp>
#include <kesmo/project/files/project_backup.hpp>
#include <kesmo/project/model/resources/stored_resources.hpp>
#include <kesmo/project/records/resource_folder.hpp>
#include <kesmo/project/related/recovery_record.hpp>
#include <kesmo/project/storage/file_system.hpp>
#include <kesmo/project/storage/temp_file.hpp>
#include <kesmo/text/utf8.hpp>

namespace kesmo::project {

namespace fs = std::filesystem;

namespace {

std::string ascii_lower(std::string_view text) {
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    });
    return lower;
}

// The canonical form of a path; nothing when it does not resolve.
std::optional<fs::path> canonical_of(const fs::path& path) {
    std::error_code error;
    fs::path canonical = fs::canonical(path, error);
    if (error)
        return std::nullopt;
    return canonical;
}

// A path with a link on its way: never written into or removed.
bool redirected(const fs::path& path, const fs::path& canonical) {
    return path.lexically_normal() != canonical;
}

// The names a manifest text uses, lower-cased.
Result<std::set<std::string>> referenced_names(std::string_view text) {
    std::set<std::string> names;
    for (const std::string& name :
         KESMO_TRY(stored_resource_files(KESMO_TRY(parse_stored_envelope(text)))))
        names.insert(ascii_lower(name));
    return names;
}

// The resource folder of a project path when it resolves without a link.
std::optional<fs::path> plain_resource_folder(const fs::path& path) {
    auto folder = project_file_name(path);
    if (!folder)
        return std::nullopt;
    auto canonical = canonical_of(*folder);
    if (!canonical || redirected(*folder, *canonical))
        return std::nullopt;
    return canonical;
}

Error name_taken() {
    return Error("An existing project resource has the same filename", ErrorKind::already_exists);
}

// A file already at a pending file's name must hold the same bytes.
Result<void> check_same_file(const fs::path& target, std::string_view bytes) {
    std::error_code error;
    fs::path canonical = fs::canonical(target, error);
    if (error)
        return fail(Error(target.string() + ": " + error.message(), ErrorKind::io));
    if (redirected(target, canonical))
        return fail(name_taken());
    std::optional<std::string> existing = KESMO_TRY(read_if_exists(target));
    if (!existing || *existing != bytes)
        return fail(name_taken());
    return {};
}

constexpr std::string_view preloader_key = "preloader/preloader.kesmo";

fs::path backup_of(const fs::path& document) {
    return fs::path(document).replace_extension("kesmobak");
}

// Resolves to itself: no link on the way, and there.
bool resolves_plainly(const fs::path& path) {
    auto canonical = canonical_of(path);
    return canonical && !redirected(path, *canonical);
}

// A preloader backup that belongs to someone else, or that sits behind a
// link: never replaced or removed.
bool keeps_foreign_preloader_backup(const std::optional<std::string>& existing,
                                    const fs::path& project_path, const fs::path& backup) {
    if (!existing)
        return false;
    if (!is_preloader_recovery_for(project_path, *existing))
        return true;
    return !resolves_plainly(backup);
}

// Puts the set-aside backup back without replacing what may have come
// meanwhile; the error to report.
Error restore_preloader_backup(const fs::path& backup, const fs::path& set_aside, Error error) {
    auto moved = system_file_system().rename(set_aside, backup, Replace::Refuse);
    if (moved)
        return error;
    error.message +=
        ". Preloader recovery retained at " + set_aside.string() + ": " + moved.error().message;
    return error;
}

// Moves the backup out of the way under a new name beside it, as long as it
// still holds the bytes read before.
Result<fs::path> set_aside_preloader_backup(const fs::path& backup, std::string_view expected) {
    fs::path set_aside = backup.parent_path() / (".set-aside-" + uuid_text(random_uuid()));
    KESMO_TRY(system_file_system().rename(backup, set_aside, Replace::Refuse));
    auto bytes = read_if_exists(set_aside);
    if (bytes && *bytes && **bytes == expected)
        return set_aside;
    return fail(restore_preloader_backup(
        backup, set_aside, Error("Preloader recovery changed on disk", ErrorKind::invalid_data)));
}

} // namespace

Result<std::vector<std::string>> write_pending_resource_files(const ProjectState& project,
                                                              const fs::path& path) {
    std::vector<std::string> created;
    if (project.renamed_files.empty())
        return created;
    std::error_code error;
    fs::path canonical_project = fs::canonical(path, error);
    if (error)
        return fail(Error(path.string() + ": " + error.message(), ErrorKind::io));
    fs::path folder = KESMO_TRY(project_file_name(canonical_project));
    fs::create_directories(folder, error);
    fs::path canonical_folder = fs::canonical(folder, error);
    if (error)
        return fail(Error(folder.string() + ": " + error.message(), ErrorKind::io));
    if (redirected(folder, canonical_folder))
        return fail("Redirected project resource directory", ErrorKind::permission_denied);
    for (const auto& [name, bytes] : project.renamed_files) { // std::map: name order
        KESMO_TRY(check_project_resource_filename(name));
        fs::path target = folder / name;
        fs::file_status status = fs::symlink_status(target, error);
        bool exists = fs::exists(status);
        if (error && status.type() != fs::file_type::not_found)
            return fail(Error(target.string() + ": " + error.message(), ErrorKind::io));
        // Large pending files stay out of memory: they are streamed into
        // place and read whole only to compare with a file already there.
        if (exists) {
            KESMO_TRY(check_same_file(target, KESMO_TRY(bytes.read())));
            continue;
        }
        TempFile file = KESMO_TRY(new_temp_file(folder));
        KESMO_TRY(bytes.stream([&](std::string_view piece) { return file.write(piece); }));
        KESMO_TRY(file.sync());
        if (auto moved = file.persist(target, Replace::Refuse); !moved) {
            if (moved.error().kind != ErrorKind::already_exists)
                return fail(moved.error());
            KESMO_TRY(check_same_file(target, KESMO_TRY(bytes.read())));
            continue;
        }
        created.push_back(name);
    }
    return created;
}

void remove_stale_recovery_copies(const fs::path& path, std::string_view saved_text,
                                  const std::optional<std::string>& new_backup,
                                  std::string_view old_backup) {
    auto referenced = referenced_names(saved_text);
    if (!referenced)
        return;
    if (new_backup) {
        auto in_new = referenced_names(*new_backup);
        if (!in_new)
            return;
        referenced->merge(*in_new);
    }
    std::optional<fs::path> folder = plain_resource_folder(path);
    if (!folder)
        return;
    auto candidates = recovery_copies_in_backup(old_backup);
    if (!candidates)
        return;
    for (const auto& [name, expected] : *candidates) {
        if (referenced->contains(ascii_lower(name)))
            continue;
        fs::path file = *folder / name;
        auto canonical = canonical_of(file);
        if (!canonical || redirected(file, *canonical))
            continue;
        auto bytes = read_if_exists(file);
        if (!bytes || !*bytes || **bytes != expected)
            continue;
        (void)system_file_system().remove_file(file);
    }
}

Result<fs::path> preloader_document_path(const fs::path& project_path) {
    return KESMO_TRY(project_file_name(project_path)) / "preloader" / "preloader.kesmo";
}

Result<void> remove_preloader_recovery(const fs::path& project_path) {
    fs::path document = KESMO_TRY(preloader_document_path(project_path));
    if (!resolves_plainly(document))
        return {};
    fs::path backup = backup_of(document);
    std::optional<std::string> existing = KESMO_TRY(read_if_exists(backup));
    if (!existing || !is_preloader_recovery_for(project_path, *existing) ||
        !resolves_plainly(backup))
        return {};
    ProjectLock lock = KESMO_TRY(ProjectLock::acquire(document));
    std::string document_bytes = KESMO_TRY(read_whole_file(document));
    fs::path set_aside = KESMO_TRY(set_aside_preloader_backup(backup, *existing));
    // A backup another writer made meanwhile keeps the copies it uses.
    if (auto newer = read_if_exists(backup))
        remove_stale_recovery_copies(document, document_bytes, *newer, *existing);
    return system_file_system().remove_file(set_aside);
}

Result<void> save_with_preloader_recovery(const fs::path& project_path, const Project& project) {
    auto sidecar = project.file_set.find(std::string(preloader_key));
    if (sidecar == project.file_set.end() || !sidecar->second.baseline)
        return remove_preloader_recovery(project_path);
    const std::string& saved = sidecar->second.baseline->str();
    if (!text::is_valid_utf8(sidecar->second.contents.view()))
        return fail("stream did not contain valid UTF-8", ErrorKind::invalid_data);
    Project preloader = KESMO_TRY(parse_manifest(sidecar->second.contents.str()));
    for (const auto& [key, entry] : project.file_set) {
        if (!key.starts_with(preloader_resource_prefix))
            continue;
        std::string rest = key.substr(preloader_resource_prefix.size());
        KESMO_TRY(check_project_resource_filename(rest));
        if (entry.baseline)
            preloader.file_set.insert_or_assign(rest, entry);
        else
            preloader.renamed_files.insert_or_assign(rest, FileBytes(entry.contents.str()));
    }
    if (sidecar->second.contents == saved && preloader.file_set.empty() &&
        preloader.renamed_files.empty())
        return remove_preloader_recovery(project_path);
    std::optional<Project> with_copies = KESMO_TRY(related_resource_files(preloader));
    const Project& source = with_copies ? *with_copies : preloader;

    fs::path document = KESMO_TRY(preloader_document_path(project_path));
    if (!resolves_plainly(document))
        return {};
    std::optional<std::string> on_disk = KESMO_TRY(read_if_exists(document));
    if (!on_disk || *on_disk != saved)
        return {}; // not the preloader this project last saved
    if (!text::is_valid_utf8(saved))
        return fail("stream did not contain valid UTF-8", ErrorKind::invalid_data);
    ProjectLock lock = KESMO_TRY(lock_and_check_project(document, saved));
    fs::path backup = backup_of(document);
    std::optional<std::string> existing = KESMO_TRY(read_if_exists(backup));
    if (keeps_foreign_preloader_backup(existing, project_path, backup))
        return {};
    std::string manifest = KESMO_TRY(write_related_recovery(source));
    auto sealed = preloader_recovery_text(project_path, manifest);
    if (!sealed)
        return fail("Invalid preloader recovery", ErrorKind::invalid_data);
    if (existing == *sealed)
        return {};
    (void)KESMO_TRY(write_pending_resource_files(source, document));
    TempFile file = KESMO_TRY(create_temp_file(document.parent_path(), 0600));
    KESMO_TRY(file.write(*sealed));
    KESMO_TRY(file.sync());
    std::optional<fs::path> set_aside;
    if (existing)
        set_aside = KESMO_TRY(set_aside_preloader_backup(backup, *existing));
    if (auto moved = file.persist(backup, Replace::Refuse); !moved) {
        if (set_aside)
            return fail(restore_preloader_backup(backup, *set_aside, moved.error()));
        return fail(moved.error());
    }
    if (existing) {
        remove_stale_recovery_copies(document, saved, *sealed, *existing);
        (void)system_file_system().remove_file(*set_aside);
    }
    return {};
}

Result<void> back_up_project(ProjectFileState& state, std::string_view saved_text,
                             const Project& project) {
    std::optional<Project> with_copies = KESMO_TRY(related_resource_files(project));
    const Project& source = with_copies ? *with_copies : project;
    std::string text = KESMO_TRY(write_related_recovery(source));
    if (text == saved_text)
        return clear_recovery_if_recorded(state, saved_text);
    KESMO_TRY(check_project_unchanged(state, saved_text));
    KESMO_TRY(check_recovery_unchanged(state));
    if (state.recorded_backup == text)
        return save_with_preloader_recovery(state.project_path, source);
    std::vector<std::string> created =
        KESMO_TRY(write_pending_resource_files(source, state.project_path));
    state.created.insert(created.begin(), created.end());
    TempFile file = KESMO_TRY(create_temp_file(state.backup_path.parent_path(), 0600));
    KESMO_TRY(file.write(text));
    KESMO_TRY(file.sync());
    // A backup that another writer created meanwhile is not replaced.
    KESMO_TRY(
        file.persist(state.backup_path, state.recorded_backup ? Replace::Allow : Replace::Refuse));
    std::optional<std::string> old = std::exchange(state.recorded_backup, text);
    if (old)
        remove_stale_recovery_copies(state.project_path, state.saved, state.recorded_backup, *old);
    return save_with_preloader_recovery(state.project_path, source);
}

Result<void> clear_recovery_data(ProjectFileState& state) {
    if (state.recorded_backup) {
        KESMO_TRY(check_recovery_unchanged(state));
        KESMO_TRY(remove_preloader_recovery(state.project_path));
        KESMO_TRY(system_file_system().remove_file(state.backup_path));
        std::string old = std::move(*state.recorded_backup);
        state.recorded_backup.reset();
        remove_stale_recovery_copies(state.project_path, state.saved, std::nullopt, old);
    }
    std::set<std::string> created = std::exchange(state.created, {});
    if (created.empty())
        return {};
    auto referenced = referenced_names(state.saved);
    if (!referenced)
        return {};
    std::optional<fs::path> folder = plain_resource_folder(state.project_path);
    if (!folder)
        return {};
    for (const std::string& name : created) {
        if (referenced->contains(ascii_lower(name)))
            continue;
        fs::path file = *folder / name;
        auto canonical = canonical_of(file);
        if (canonical && !redirected(file, *canonical))
            (void)system_file_system().remove_file(file);
    }
    return {};
}

Result<void> clear_recovery_if_recorded(ProjectFileState& state, std::string_view saved_text) {
    if (!state.recorded_backup)
        return {};
    KESMO_TRY(check_project_unchanged(state, saved_text));
    return clear_recovery_data(state);
}

} // namespace kesmo::project
