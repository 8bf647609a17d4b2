#include <algorithm>
#include <set>
#include <system_error>

#include <kesmo/project/files/project_backup.hpp>
#include <kesmo/project/model/resources/stored_resources.hpp>
#include <kesmo/project/records/resource_folder.hpp>
#include <kesmo/project/related/recovery_record.hpp>
#include <kesmo/project/storage/file_system.hpp>
#include <kesmo/project/storage/temp_file.hpp>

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
        if (exists) {
            KESMO_TRY(check_same_file(target, *bytes));
            continue;
        }
        TempFile file = KESMO_TRY(new_temp_file(folder));
        KESMO_TRY(file.write(*bytes));
        KESMO_TRY(file.sync());
        if (auto moved = file.persist(target, Replace::Refuse); !moved) {
            if (moved.error().kind != ErrorKind::already_exists)
                return fail(moved.error());
            KESMO_TRY(check_same_file(target, *bytes));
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
        return {};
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
    return {};
}

Result<void> clear_recovery_data(ProjectFileState& state) {
    if (state.recorded_backup) {
        KESMO_TRY(check_recovery_unchanged(state));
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
