/*
 * Owns a file descriptor from opening or adoption until the destructor closes it, with -1 marking
 * an object that owns none. Failed system calls come back as errors made from errno.
 */
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <quickserve/quickserve.hpp>

#include "error.hpp"

namespace quickserve {

Result<OpenFile> OpenFile::open(const std::filesystem::path& path) {
    int fd;
    // A signal can interrupt the open before it completes; that is no failure of the file, so it
    // is tried again.
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return std::unexpected(detail::system_error(errno));
    return OpenFile(fd);
}

// Takes ownership: the destructor will close the descriptor, so the caller must not.
OpenFile OpenFile::from_descriptor(int descriptor) {
    return OpenFile(descriptor);
}

OpenFile::OpenFile(OpenFile&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1)) {}

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
    // Without this test a self-move would close the descriptor it is about to keep.
    if (this != &other) {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

OpenFile::~OpenFile() {
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

Result<std::uint64_t> OpenFile::size() const {
    struct stat info {};
    if (::fstat(m_descriptor, &info) != 0)
        return std::unexpected(detail::system_error(errno));
    return static_cast<std::uint64_t>(info.st_size);
}

Result<void> OpenFile::seek(std::uint64_t offset) {
    if (::lseek(m_descriptor, static_cast<off_t>(offset), SEEK_SET) < 0)
        return std::unexpected(detail::system_error(errno));
    return {};
}

} // namespace quickserve
