#pragma once

// How the export writes its files. Everything goes through the model's
// FileSystem, so a test can fail any step. Files of an export are new files
// in folders the run made itself, created exclusively (an existing file or a
// link in the way is an error, never overwritten); the run publishes its
// folder as a whole at the end. The stage's folder, which a page reads while
// it is rebuilt, gets its files replaced whole instead.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/project/storage/file_system.hpp>

namespace kesmo::html_export {

// A new file being filled piece by piece; closed when dropped. Its failures
// are the system's, with the path in front.
class NewFile {
public:
    // Creates the file (rw-rw-rw- before the umask); fails when anything is
    // at the path.
    [[nodiscard]] static Result<NewFile> create(project::FileSystem& files,
                                                const std::filesystem::path& path);

    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&&) = delete;
    ~NewFile();

    [[nodiscard]] Result<void> write(std::string_view bytes);
    [[nodiscard]] Result<void> close();
    [[nodiscard]] std::uint64_t size() const { return m_size; }

private:
    NewFile(project::FileSystem& files, std::filesystem::path path, int descriptor)
        : m_files(&files), m_path(std::move(path)), m_descriptor(descriptor) {}

    project::FileSystem* m_files;
    std::filesystem::path m_path;
    int m_descriptor;
    std::uint64_t m_size = 0;
};

// A new file with the bytes.
[[nodiscard]] Result<void> write_new_file(project::FileSystem& files,
                                          const std::filesystem::path& path,
                                          std::string_view bytes);

// The file replaced whole by the bytes (a synced file beside it, renamed
// over it), so a reader sees the old file or the new one.
[[nodiscard]] Result<void> replace_file(project::FileSystem& files,
                                        const std::filesystem::path& path, std::string_view bytes);

// Creates one folder (rwxrwxrwx before the umask); fails when anything is
// at the path.
[[nodiscard]] Result<void> make_folder(project::FileSystem& files,
                                       const std::filesystem::path& path);

// Creates the folder and its missing parents; folders already there are
// kept, anything else in the way is an error.
[[nodiscard]] Result<void> make_folders(project::FileSystem& files,
                                        const std::filesystem::path& path);

} // namespace kesmo::html_export
