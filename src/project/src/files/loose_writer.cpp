#include <cerrno>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/files/live_manifest.hpp>
#include <kesmo/project/files/loose_writer.hpp>
#include <kesmo/project/records/resource_folder.hpp>
#include <kesmo/project/storage/containers.hpp>
#include <kesmo/project/storage/recovery_journal.hpp>
#include <kesmo/project/storage/staged_publication.hpp>
#include <kesmo/project/storage/temp_file.hpp>

#include "storage/io_error.hpp"

namespace kesmo::project {

namespace {

namespace fs = std::filesystem;

// Removes what a failed direct save created, newest first. Gives the notes
// of what could not be removed.
std::vector<std::string> undo(const FolderJournal& journal, FileSystem& files) {
    std::vector<std::string> notes;
    for (auto it = journal.created_files.rbegin(); it != journal.created_files.rend(); ++it)
        if (auto removed = files.remove_file(*it); !removed)
            notes.push_back(it->string() + ": " + removed.error().message);
    // A folder is removed only when empty: one that got other files stays.
    for (auto it = journal.created_folders.rbegin(); it != journal.created_folders.rend(); ++it)
        if (auto removed = files.remove_directory(*it); !removed)
            notes.push_back(it->string() + ": " + removed.error().message);
    return notes;
}

Result<void> copy_resources(const ProjectState& project, const fs::path& source_path,
                            const std::string& manifest_text, const fs::path& resource_folder,
                            const WriteProgress& progress, FileSystem& files,
                            FolderJournal& journal) {
    ResourceSource source = KESMO_TRY(open_resource_source(source_path));
    if (auto made = files.make_directory(resource_folder, 0777); !made)
        return fail(at_path(std::move(made).error(), resource_folder));
    journal.created_folders.push_back(resource_folder);
    FolderSink sink{.resource_folder = resource_folder,
                    .journal = journal,
                    .files = files,
                    .progress = progress ? &progress : nullptr};
    return write_folder_resources(source, manifest_text, project, sink);
}

Result<void> direct_save(const ProjectState& project, const fs::path& source_path,
                         const fs::path& destination, const fs::path& resource_folder,
                         const WriteProgress& progress, FileSystem& files) {
    // Deleted resources still get their files in the folder; only the
    // manifest written here leaves them out.
    std::string manifest_text = KESMO_TRY(write_manifest_text(project));
    std::string live_text = KESMO_TRY(drop_deleted_resources(manifest_text));

    TempFile manifest = KESMO_TRY(new_temp_file(folder_of(destination), files));
    KESMO_TRY(manifest.write(live_text));
    KESMO_TRY(manifest.sync());
    if (progress && !progress(live_text.size()))
        return fail(save_canceled());

    FolderJournal journal;
    Result<void> saved = copy_resources(project, source_path, manifest_text, resource_folder,
                                        progress, files, journal);
    if (saved && progress && !progress(0))
        saved = fail(save_canceled());
    // The new folders' entries reach the disk before the manifest that
    // names their files.
    for (auto it = journal.created_folders.rbegin(); saved && it != journal.created_folders.rend();
         ++it)
        saved = sync_folder(files, *it);
    if (saved)
        saved = sync_folder(files, folder_of(resource_folder));
    if (saved)
        saved = manifest.persist(destination, Replace::Refuse);
    if (saved)
        return {};

    Error error = std::move(saved).error();
    std::vector<std::string> notes = undo(journal, files);
    if (notes.empty())
        return fail(std::move(error));
    std::string message = error.message + ". Could not remove ";
    for (std::size_t i = 0; i < notes.size(); ++i)
        message += (i > 0 ? "; " : "") + notes[i];
    return fail(std::move(message), error.kind);
}

// A resource folder path that something other than a folder holds (a
// file, a link) is refused as creating the folder there would refuse it;
// `reported` is the path the message names.
Result<void> check_resource_folder(const fs::path& resource_folder, const fs::path& reported) {
    struct stat info {};
    if (::lstat(resource_folder.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return {};
        return fail(at_path(system_error(errno), reported));
    }
    if (!S_ISDIR(info.st_mode))
        return fail(at_path(system_error(EEXIST), reported));
    return {};
}

Result<fs::path> new_project_folder(const fs::path& destination) {
    struct stat info {};
    if (::stat(destination.c_str(), &info) == 0)
        return fail("Choose a new project name", ErrorKind::already_exists);
    if (errno != ENOENT)
        return fail(at_path(system_error(errno), destination));
    return project_file_name(destination);
}

} // namespace

Result<void> stage_loose_project(const ProjectState& project, const fs::path& source_path,
                                 const fs::path& destination, const WriteProgress& progress,
                                 FileSystem& files) {
    const fs::path resource_folder = KESMO_TRY(new_project_folder(destination));
    return direct_save(project, source_path, destination, resource_folder, progress, files);
}

Result<void> write_loose_project(const ProjectState& project, const fs::path& source_path,
                                 const fs::path& destination, const WriteProgress& progress,
                                 FileSystem& files) {
    const fs::path resource_folder = KESMO_TRY(new_project_folder(destination));
    const fs::path file_name = destination.filename();
    std::error_code error;
    const fs::path folder = fs::canonical(folder_of(destination), error);
    if (error)
        return fail(at_path(system_error(error), folder_of(destination)));
    // The folder is resolved: a link in the resource folder's place is seen
    // as itself.
    KESMO_TRY(check_resource_folder(folder / resource_folder.filename(), resource_folder));

    // Everything of the save lives in the journal until it is published, so
    // that a crash leaves nothing the next look at the path does not clear;
    // dropped on failure, the journal undoes what publication left.
    RecoveryJournal journal = KESMO_TRY(RecoveryJournal::begin(folder / file_name, files));
    const fs::path staging = KESMO_TRY(create_temp_directory(journal.folder(), files));
    KESMO_TRY(stage_loose_project(project, source_path, staging / file_name, progress, files));
    KESMO_TRY(publish_staged_files(staging, folder, Replace::Allow, file_name, journal));
    KESMO_TRY(journal.commit());
    // The project is in place; what stays behind is settled at the next look.
    (void)journal.finish();
    return {};
}

} // namespace kesmo::project
