#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <kesmo/project/storage/local_file.hpp>

#include "storage/io_error.hpp"

namespace kesmo::project {

Result<int> LocalFileAccess::open(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return fail(system_error(errno));
    return fd;
}

Result<LocalFileAccess::Metadata> LocalFileAccess::metadata(int file) {
    struct stat info {};
    if (::fstat(file, &info) != 0)
        return fail(system_error(errno));
    return Metadata{S_ISREG(info.st_mode), static_cast<std::uint64_t>(info.st_size)};
}

Result<std::size_t> LocalFileAccess::step(int file, std::span<char> buffer) {
    for (;;) {
        const ssize_t got = ::read(file, buffer.data(), buffer.size());
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            return fail(system_error(errno));
    }
}

void LocalFileAccess::close(int file) {
    ::close(file);
}

LocalFileAccess& system_local_files() {
    static LocalFileAccess access;
    return access;
}

Result<LocalFile> LocalFile::open(const std::filesystem::path& path, LocalFileAccess& access) {
    const int fd = KESMO_TRY(access.open(path));
    LocalFile file(access, fd, 0);
    const LocalFileAccess::Metadata metadata = KESMO_TRY(access.metadata(fd));
    if (!metadata.regular)
        return fail("Not a regular file", ErrorKind::invalid_data);
    file.m_size = metadata.size;
    return file;
}

LocalFile::LocalFile(LocalFile&& other) noexcept
    : m_access(other.m_access), m_descriptor(std::exchange(other.m_descriptor, -1)),
      m_size(other.m_size) {}

LocalFile::~LocalFile() {
    if (m_descriptor >= 0)
        m_access->close(m_descriptor);
}

int LocalFile::release() {
    return std::exchange(m_descriptor, -1);
}

Result<bool> LocalFile::read_steps(std::size_t step_size,
                                   const std::function<Result<bool>(std::string_view)>& piece) {
    std::vector<char> buffer(std::max<std::size_t>(1, std::min<std::uint64_t>(step_size, m_size)));
    std::uint64_t left = m_size;
    while (left > 0) {
        const std::size_t asked =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), left));
        const std::size_t got =
            KESMO_TRY(m_access->step(m_descriptor, std::span(buffer.data(), asked)));
        if (got == 0)
            return fail("The file changed while it was read", ErrorKind::unexpected_eof);
        left -= got;
        if (!KESMO_TRY(piece(std::string_view(buffer.data(), got))))
            return false;
    }
    return true;
}

namespace {

// The bytes of the file; `stopped` says whether the progress ended it early.
Result<FileBytes> read_whole(LocalFile& file, std::string_view file_name,
                             const LocalReadProgress& progress, bool& stopped) {
    const std::uint64_t total = file.size();
    std::uint64_t done = 0;
    std::optional<FileBytesWriter> writer;
    std::string held;
    if (total > memory_file_cap)
        writer.emplace(KESMO_TRY(FileBytesWriter::create(file_name)));
    else
        held.reserve(static_cast<std::size_t>(total));
    const bool whole =
        KESMO_TRY(file.read_steps(local_file_step, [&](std::string_view piece) -> Result<bool> {
            if (writer)
                KESMO_TRY(writer->write(piece));
            else
                held.append(piece);
            done += piece.size();
            return !progress || progress(done, total);
        }));
    stopped = !whole;
    if (writer)
        return std::move(*writer).finish();
    return FileBytes(std::move(held));
}

} // namespace

Result<std::optional<FileBytes>> read_local_file(LocalFile& file, std::string_view file_name,
                                                 const LocalReadProgress& progress) {
    bool stopped = false;
    FileBytes bytes = KESMO_TRY(read_whole(file, file_name, progress, stopped));
    if (stopped)
        return std::optional<FileBytes>();
    return std::optional<FileBytes>(std::move(bytes));
}

Result<FileBytes> read_local_file(const std::filesystem::path& path,
                                  std::optional<std::uint64_t> cap, LocalFileAccess& access) {
    LocalFile file = KESMO_TRY(LocalFile::open(path, access));
    if (cap && file.size() > *cap)
        return fail("Resource file is too large", ErrorKind::invalid_data);
    bool stopped = false;
    return read_whole(file, path.filename().string(), LocalReadProgress(), stopped);
}

} // namespace kesmo::project
