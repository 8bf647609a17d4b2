/*
 * Writes content under a random name and renames it to its destination once it has been synced. A
 * TempFile owns both the open descriptor and the name on disk, and its destructor gives up
 * whichever it still holds. The order is create, write, sync, close, rename, then a sync of the
 * folders that the rename changed; persist covers the steps from the sync on. replace_file runs
 * the whole sequence, while write_new_file_synced stops before the move and leaves that to its
 * caller.
 */
#include <cassert>
#include <cerrno>
#include <random>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <kesmo/project/storage/temp_file.hpp>

#include "storage/io_error.hpp"

namespace kesmo::project {

namespace {

namespace fs = std::filesystem;

// Names drawn before giving up; with 62^6 names a folder never gets there
// by chance.
constexpr int name_attempts = 1 << 16;

std::string random_temp_name() {
    static constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // One generator per thread, seeded on first use, so that threads draw names without sharing
    // state or a lock.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string name = ".tmp";
    for (int i = 0; i < 6; ++i)
        name += alphabet[pick(generator)];
    return name;
}

// Draws names until `create` succeeds on one; `create` answers the error of
// an attempt.
template <class Create>
Result<fs::path> create_under_temp_name(const fs::path& folder, Create&& create) {
    std::error_code error;
    // Made absolute up front, so the returned path still names the same entry if the working
    // directory changes later.
    fs::path base = fs::absolute(folder, error);
    if (error)
        return fail(at_path(system_error(error), folder));
    for (int attempt = 0; attempt < name_attempts; ++attempt) {
        fs::path path = base / random_temp_name();
        Result<void> made = create(path);
        if (made)
            return path;
        // Only a name already taken is worth another draw; any other error, such as a missing
        // folder, would come back for each name and ends the loop at once.
        if (made.error().kind != ErrorKind::already_exists)
            return fail(at_path(std::move(made).error(), path));
    }
    return fail(at_path(Error("too many temporary files exist", ErrorKind::already_exists), base));
}

} // namespace

Result<void> sync_folder(FileSystem& files, const fs::path& folder) {
    if (auto synced = files.sync_directory(folder); !synced)
        return fail(at_path(std::move(synced).error(), folder));
    return {};
}

// The source is left with descriptor -1 and marked as persisted, so its destructor neither closes
// the descriptor nor removes the file that now belongs to the new object.
TempFile::TempFile(TempFile&& other) noexcept
    : m_files(other.m_files), m_path(std::move(other.m_path)),
      m_descriptor(std::exchange(other.m_descriptor, -1)), m_size(other.m_size),
      m_synced(other.m_synced), m_persisted(std::exchange(other.m_persisted, true)) {}

TempFile::~TempFile() {
    // Cleanup of a file that is given up: nothing to report to.
    if (m_descriptor >= 0)
        (void)m_files->close(m_descriptor);
    if (!m_persisted)
        (void)m_files->remove_file(m_path);
}

Result<void> TempFile::write(std::string_view bytes) {
    return write_at(m_size, bytes);
}

Result<void> TempFile::write_at(std::uint64_t offset, std::string_view bytes) {
    // An offset past the current size is refused, so writes leave no gap in the file.
    assert(m_descriptor >= 0 && offset <= m_size);
    if (auto wrote = m_files->write_at(m_descriptor, offset, bytes); !wrote)
        return fail(at_path(std::move(wrote).error(), m_path));
    // Overwriting inside the file keeps its size: with 10 bytes written, 4 bytes at offset 3 leave
    // 10, while 4 bytes at offset 8 give 12.
    m_size = std::max(m_size, offset + bytes.size());
    // New bytes undo an earlier sync, so persist will sync again before it moves the file.
    m_synced = false;
    return {};
}

Result<void> TempFile::set_mode(unsigned mode) {
    assert(m_descriptor >= 0);
    if (auto set = m_files->set_mode(m_descriptor, mode); !set)
        return fail(at_path(std::move(set).error(), m_path));
    return {};
}

Result<void> TempFile::sync() {
    assert(m_descriptor >= 0);
    if (auto synced = m_files->sync(m_descriptor); !synced)
        return fail(at_path(std::move(synced).error(), m_path));
    m_synced = true;
    return {};
}

Result<void> TempFile::close() {
    if (m_descriptor < 0)
        return {};
    // The descriptor is given up before the outcome is known: after a failed close, neither a
    // second call nor the destructor closes that number again, which may by then belong to another
    // file.
    if (auto closed = m_files->close(std::exchange(m_descriptor, -1)); !closed)
        return fail(at_path(std::move(closed).error(), m_path));
    return {};
}

Result<void> TempFile::persist(const fs::path& destination, Replace replace) {
    // The sync needs the open descriptor and so comes before close. A file that was synced and not
    // written since skips it.
    if (!m_synced && m_descriptor >= 0)
        KESMO_TRY(sync());
    KESMO_TRY(close());
    // When the rename fails, m_persisted stays false and the destructor removes the temporary
    // file.
    if (auto moved = m_files->rename(m_path, destination, replace); !moved)
        return fail(at_path(std::move(moved).error(), destination));
    const fs::path to_folder = folder_of(destination);
    const fs::path from_folder = folder_of(m_path);
    Result<void> synced = sync_folder(*m_files, to_folder);
    // The paths are compared as text, so two spellings of one folder merely sync it twice.
    if (synced && from_folder != to_folder)
        synced = sync_folder(*m_files, from_folder);
    if (synced) {
        m_persisted = true;
        return {};
    }
    // Not known to be durable: a new name is taken back, so that a failure
    // still means nothing appeared.
    if (replace == Replace::Refuse &&
        m_files->rename(destination, m_path, Replace::Refuse).has_value())
        return synced;
    // The content stays at the destination, either because it replaced an older file or because
    // taking it back failed. The destructor must leave m_path alone, and the caller still gets the
    // sync error.
    m_persisted = true;
    return synced;
}

Result<TempFile> create_temp_file(const fs::path& folder, unsigned mode, FileSystem& files) {
    int descriptor = -1;
    fs::path path = KESMO_TRY(create_under_temp_name(folder, [&](const fs::path& candidate) {
        Result<int> created = files.create_file(candidate, mode);
        if (!created)
            return Result<void>(fail(std::move(created).error()));
        // Set only by the attempt that succeeds, so the descriptor belongs to the path that is
        // returned.
        descriptor = *created;
        return Result<void>();
    }));
    return TempFile(files, std::move(path), descriptor);
}

Result<TempFile> new_temp_file(const fs::path& folder, FileSystem& files) {
    return create_temp_file(folder, 0644, files);
}

Result<TempFile> write_new_file_synced(const fs::path& path, std::string_view bytes,
                                       FileSystem& files) {
    assert(path.has_parent_path() && "a replacement needs the folder of its file");
    // The platform's permissions for temporary files until the existing
    // file's are known.
    TempFile file = KESMO_TRY(create_temp_file(path.parent_path(), 0600, files));
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return fail(at_path(system_error(errno), path));
    // The mask drops the file type and keeps the permission bits: 0100644 becomes 0644.
    KESMO_TRY(file.set_mode(info.st_mode & 07777));
    KESMO_TRY(file.write(bytes));
    KESMO_TRY(file.sync());
    return file;
}

Result<void> replace_file(const fs::path& path, std::string_view bytes, unsigned mode,
                          FileSystem& files, const std::function<void()>& before_move) {
    // The temporary file goes into the destination's own folder, which keeps the rename within one
    // directory; a bare file name uses the current one.
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const auto prefixed = [](std::string_view what, Error error) {
        error.message.insert(0, what);
        return error;
    };
    Result<TempFile> created = create_temp_file(folder, mode, files);
    if (!created)
        return fail(prefixed("Cannot create a temporary file ", std::move(created).error()));
    TempFile file = std::move(created).value();
    if (Result<void> written = file.write(bytes); !written)
        return fail(prefixed("Cannot write ", std::move(written).error()));
    if (Result<void> synced = file.sync(); !synced)
        return fail(prefixed("Cannot write ", std::move(synced).error()));
    // Runs when the new content is complete and synced but `path` still holds the old content.
    if (before_move)
        before_move();
    if (Result<void> moved = file.persist(path, Replace::Allow); !moved)
        return fail(prefixed("Cannot replace ", std::move(moved).error()));
    return {};
}

// Returns a plain path with no owner, so removing the directory is up to the caller.
Result<fs::path> create_temp_directory(const fs::path& folder, FileSystem& files, unsigned mode) {
    return create_under_temp_name(
        folder, [&](const fs::path& candidate) { return files.make_directory(candidate, mode); });
}

} // namespace kesmo::project
