/*
 * Writes the export's files and folders through project::FileSystem, adding the path to the errors
 * it handles itself. NewFile owns an open descriptor from create until close or destruction, and
 * write_new_file runs that sequence for a whole file. replace_file goes through a temporary file
 * instead.
 */
#include <system_error>

#include <kesmo/export/files/output_files.hpp>
#include <kesmo/project/storage/temp_file.hpp>

namespace kesmo::html_export {

namespace fs = std::filesystem;

Result<NewFile> NewFile::create(project::FileSystem& files, const fs::path& path) {
    Result<int> descriptor = files.create_file(path, 0666);
    if (!descriptor)
        return fail(project::at_path(std::move(descriptor).error(), path));
    return NewFile(files, path, *descriptor);
}

NewFile::NewFile(NewFile&& other) noexcept
    : m_files(other.m_files), m_path(std::move(other.m_path)), m_descriptor(other.m_descriptor),
      m_size(other.m_size) {
    // -1 marks an object that owns nothing, so the moved-from one does not close the descriptor a
    // second time.
    other.m_descriptor = -1;
}

NewFile::~NewFile() {
    // A close error is lost here; call close() to learn of it.
    if (m_descriptor >= 0)
        (void)m_files->close(m_descriptor);
}

Result<void> NewFile::write(std::string_view bytes) {
    if (Result<void> wrote = m_files->write_at(m_descriptor, m_size, bytes); !wrote)
        return fail(project::at_path(std::move(wrote).error(), m_path));
    // The size is also the next write offset. It grows after success only, so a failed write does
    // not move it.
    m_size += bytes.size();
    return {};
}

Result<void> NewFile::close() {
    const int descriptor = m_descriptor;
    // Cleared before the call, so the destructor does not close the descriptor again even when
    // closing fails.
    m_descriptor = -1;
    if (Result<void> closed = m_files->close(descriptor); !closed)
        return fail(project::at_path(std::move(closed).error(), m_path));
    return {};
}

Result<void> write_new_file(project::FileSystem& files, const fs::path& path,
                            std::string_view bytes) {
    NewFile file = KESMO_TRY(NewFile::create(files, path));
    KESMO_TRY(file.write(bytes));
    return file.close();
}

Result<void> replace_file(project::FileSystem& files, const fs::path& path,
                          std::string_view bytes) {
    // The temporary file is made in the target's own folder, and `path` is not touched until
    // persist. The sync comes first so that the content is stored before the file takes its final
    // name.
    project::TempFile file = KESMO_TRY(project::new_temp_file(path.parent_path(), files));
    KESMO_TRY(file.write(bytes));
    KESMO_TRY(file.sync());
    return file.persist(path, project::Replace::Allow);
}

// Unlike make_folders, this passes on the error for a folder that already exists.
Result<void> make_folder(project::FileSystem& files, const fs::path& path) {
    if (Result<void> made = files.make_directory(path, 0777); !made)
        return fail(project::at_path(std::move(made).error(), path));
    return {};
}

Result<void> make_folders(project::FileSystem& files, const fs::path& path) {
    std::error_code error;
    if (path.empty() || fs::is_directory(fs::symlink_status(path, error)))
        return {};
    // Parents come first: "a/b/c" makes "a", "a/b", then "a/b/c". The recursion ends at an empty
    // path, an existing folder or a root.
    if (path.has_relative_path() && path.parent_path() != path)
        KESMO_TRY(make_folders(files, path.parent_path()));
    Result<void> made = files.make_directory(path, 0777);
    // The folder may have appeared since the test above, for instance made by another process, or
    // by the parent step for "a/". That counts as success, but a file or symbolic link of that
    // name does not.
    if (!made && !(made.error().kind == ErrorKind::already_exists &&
                   fs::is_directory(fs::symlink_status(path, error))))
        return fail(project::at_path(std::move(made).error(), path));
    return {};
}

} // namespace kesmo::html_export
