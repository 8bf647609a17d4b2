#pragma once

// Temporary files and folders beside the files they become. Project files
// are never written in place: a crash mid-write must leave the old file, so
// new bytes are synced under a temporary name (".tmp" and 6 random letters or
// digits) and renamed over the old one.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/project/storage/file_system.hpp>

namespace kesmo::project {

// A new file that is removed when dropped, unless it was moved onto its
// final name. Its failures carry its path.
class TempFile {
public:
    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&&) = delete;
    ~TempFile();

    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }
    // The end of what was written so far.
    [[nodiscard]] std::uint64_t size() const { return m_size; }

    // Appends the bytes.
    [[nodiscard]] Result<void> write(std::string_view bytes);
    // Writes the bytes at an offset (within or at the end of what was
    // written).
    [[nodiscard]] Result<void> write_at(std::uint64_t offset, std::string_view bytes);
    [[nodiscard]] Result<void> set_mode(unsigned mode);
    // A full synchronisation to stable storage.
    [[nodiscard]] Result<void> sync();
    // Closes the file and moves it onto its final name, replacing what is
    // there or refusing to (already exists): bytes not synced yet are synced
    // first, and the folders of both names after the move, so that the new
    // name survives a power loss once this succeeds. From then on the file
    // is no longer removed; after a failure it still is. When syncing a
    // folder fails, a new name is given up again (the file goes back to its
    // temporary name); a replaced file stays replaced.
    [[nodiscard]] Result<void> persist(const std::filesystem::path& destination, Replace replace);

private:
    friend Result<TempFile> create_temp_file(const std::filesystem::path&, unsigned, FileSystem&);
    TempFile(FileSystem& files, std::filesystem::path path, int descriptor)
        : m_files(&files), m_path(std::move(path)), m_descriptor(descriptor) {}
    [[nodiscard]] Result<void> close();

    FileSystem* m_files;
    std::filesystem::path m_path;
    int m_descriptor;
    std::uint64_t m_size = 0;
    bool m_synced = false;
    bool m_persisted = false;
};

// Syncs a folder's entries through the seam; the error names the folder.
[[nodiscard]] Result<void> sync_folder(FileSystem& files, const std::filesystem::path& folder);

// A new, empty temporary file in a folder (a relative folder is taken from
// the current one), created exclusively with the permissions before the
// umask. Fails with "too many temporary files exist" (already exists) naming
// the folder when no free name is found, or the system's error.
[[nodiscard]] Result<TempFile> create_temp_file(const std::filesystem::path& folder, unsigned mode,
                                                FileSystem& files = system_file_system());

// The temporary file of a new file: permissions rw-r--r-- before the umask.
[[nodiscard]] Result<TempFile> new_temp_file(const std::filesystem::path& folder,
                                             FileSystem& files = system_file_system());

// Prepares replacing the file at `path`: a synced temporary file beside it
// with `bytes` and the old file's permission bits, for the caller to commit
// over `path` or drop. Fails with the system's error when creating, writing
// or syncing fails, or before writing anything when the old file cannot be
// examined.
[[nodiscard]] Result<TempFile> write_new_file_synced(const std::filesystem::path& path,
                                                     std::string_view bytes,
                                                     FileSystem& files = system_file_system());

// Replaces the file at `path` whole, or creates it: `bytes` synced under a
// temporary name beside it (permissions `mode` before the umask), moved over
// it, then the folder synced so that the move outlives a crash too.
// `before_move` runs between the sync and the move. On failure the old file
// stays and no temporary file is left; the message starts with "Cannot
// create a temporary file ", "Cannot write " or "Cannot replace ".
[[nodiscard]] Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes,
                                        unsigned mode, FileSystem& files = system_file_system(),
                                        const std::function<void()>& before_move = {});

// A new folder in a folder under a temporary name, permissions rwxrwxrwx
// (or `mode`) before the umask. Fails like create_temp_file, naming the
// folder.
[[nodiscard]] Result<std::filesystem::path>
create_temp_directory(const std::filesystem::path& folder, FileSystem& files = system_file_system(),
                      unsigned mode = 0777);

} // namespace kesmo::project
