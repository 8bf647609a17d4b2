/*
 * Holds a file's bytes either in a string or in a private temporary file, behind a shared store
 * that is constant once filled. keep_file_bytes chooses by size; above the cap it goes through a
 * FileBytesWriter, whose order is create, any number of writes, then finish. The last owner to let
 * go of a store removes its file and folder. Each read of a held file opens it anew, so reads do
 * not share an offset.
 */
#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <kesmo/project/document/file_bytes.hpp>

namespace kesmo::project {

namespace fs = std::filesystem;

struct FileBytes::Store {
    std::string bytes; // when held in memory
    fs::path folder;   // the private folder; empty when in memory
    fs::path path;     // the private file in it
    std::uint64_t size = 0;
    int descriptor = -1; // open while a writer fills the file

    Store() = default;
    // A copy would close the descriptor and delete the file a second time.
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;
    ~Store() {
        if (descriptor >= 0)
            ::close(descriptor);
        // The file goes before the folder, since rmdir removes only an empty one. Each step tests
        // its own member, so a store that was only partly set up is cleaned up too.
        if (!path.empty())
            ::unlink(path.c_str());
        if (!folder.empty())
            ::rmdir(folder.c_str());
    }
};

namespace {

Error system_failure(int code) {
    return Error(std::error_code(code, std::generic_category()).message(), ErrorKind::io);
}

// The extension a private file keeps, so that a prober that goes by names
// sees the right one: letters and digits only, never a path.
std::string kept_extension(std::string_view file_name) {
    const std::size_t dot = file_name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == file_name.size())
        return {};
    const std::string_view extension = file_name.substr(dot + 1);
    // `clip.MP4` gives `.MP4`, while `.bashrc`, `name.` and `a.tar-x` give nothing. With no slash
    // let through, the result cannot lead out of the private folder.
    const bool plain =
        extension.size() <= 16 && std::all_of(extension.begin(), extension.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        });
    return plain ? "." + std::string(extension) : std::string();
}

Result<int> open_for_reading(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(system_failure(errno));
    return fd;
}

// Hands the file to the sink in pieces of up to 64 KiB. Failures leave the loop instead of
// returning, so that the descriptor is closed on every path.
Result<void> read_file(const FileBytes::Store& store,
                       const std::function<Result<void>(std::string_view)>& sink) {
    const int fd = KESMO_TRY(open_for_reading(store.path));
    std::array<char, 64 * 1024> buffer;
    std::uint64_t left = store.size;
    Result<void> result;
    while (left > 0 && result) {
        const ssize_t got = ::read(fd, buffer.data(), std::min<std::uint64_t>(buffer.size(), left));
        // A signal came before any data was read; `left` is unchanged and the read is tried again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            result = fail(system_failure(errno));
            break;
        }
        // End of file with bytes still due. Without this case `left` would stay above 0 and the
        // loop would not end.
        if (got == 0) {
            result = fail("The held copy of a resource file is shorter than written",
                          ErrorKind::unexpected_eof);
            break;
        }
        left -= static_cast<std::uint64_t>(got);
        // A failing sink stops the loop through its condition, and its error becomes the result.
        result = sink(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    }
    ::close(fd);
    return result;
}

} // namespace

FileBytes::FileBytes() = default;

FileBytes::FileBytes(std::string bytes) {
    auto store = std::make_shared<Store>();
    // Taken before the move, after which `bytes` no longer has a known size.
    store->size = bytes.size();
    store->bytes = std::move(bytes);
    m_store = std::move(store);
}

FileBytes::FileBytes(std::shared_ptr<const Store> store) : m_store(std::move(store)) {}

std::uint64_t FileBytes::size() const {
    return m_store ? m_store->size : 0;
}

// Null means the bytes are in a file. A value without a store gives an empty string instead, so a
// caller that gets null may use m_store unchecked.
const std::string* FileBytes::memory() const {
    static const std::string none;
    if (!m_store)
        return &none;
    return m_store->path.empty() ? &m_store->bytes : nullptr;
}

const fs::path* FileBytes::file() const {
    return m_store && !m_store->path.empty() ? &m_store->path : nullptr;
}

Result<std::string> FileBytes::read(std::optional<std::uint64_t> cap) const {
    // Checked before anything is copied; a size equal to the cap passes.
    if (cap && size() > *cap)
        return fail("Resource file is too large", ErrorKind::invalid_data);
    if (const std::string* held = memory())
        return *held;
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(m_store->size));
    KESMO_TRY(read_file(*m_store, [&](std::string_view piece) -> Result<void> {
        bytes.append(piece);
        return {};
    }));
    return bytes;
}

Result<void> FileBytes::stream(const std::function<Result<void>(std::string_view)>& sink) const {
    if (const std::string* held = memory()) {
        constexpr std::size_t piece = 64 * 1024;
        // substr cuts the last piece short. With no bytes held, the sink is not called at all.
        for (std::size_t at = 0; at < held->size(); at += piece)
            KESMO_TRY(sink(std::string_view(*held).substr(at, piece)));
        return {};
    }
    return read_file(*m_store, sink);
}

// Compares stores, not contents: equal bytes kept separately do not share, while two values
// without a store do.
bool FileBytes::shares_with(const FileBytes& other) const {
    return m_store == other.m_store;
}

FileBytesWriter::FileBytesWriter(std::shared_ptr<FileBytes::Store> store)
    : m_store(std::move(store)) {}
FileBytesWriter::FileBytesWriter(FileBytesWriter&&) noexcept = default;
FileBytesWriter& FileBytesWriter::operator=(FileBytesWriter&&) noexcept = default;
FileBytesWriter::~FileBytesWriter() = default;

Result<FileBytesWriter> FileBytesWriter::create(std::string_view file_name) {
    std::error_code error;
    const fs::path temporary = fs::temp_directory_path(error);
    if (error)
        return fail(Error(error.message(), ErrorKind::io));
    // mkdtemp makes the folder 0700; the file in it is 0600 whatever the umask.
    std::string pattern = (temporary / "kesmo-file-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters, so `pattern` is the real folder path
    // afterwards.
    if (::mkdtemp(pattern.data()) == nullptr)
        return fail(system_failure(errno));
    auto store = std::make_shared<FileBytes::Store>();
    store->folder = pattern;
    store->path = store->folder / ("bytes" + kept_extension(file_name));
    store->descriptor =
        ::open(store->path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (store->descriptor < 0) {
        // errno is saved before later calls can change it. The path is cleared because no file was
        // opened, while the folder stays set for the destructor to remove.
        const int code = errno;
        store->path.clear();
        return fail(system_failure(code));
    }
    return FileBytesWriter(std::move(store));
}

Result<void> FileBytesWriter::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(m_store->descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return fail(system_failure(errno));
        // A write may take only part of the bytes; the rest goes round again, and the size counts
        // just what was taken.
        bytes.remove_prefix(static_cast<std::size_t>(written));
        m_store->size += static_cast<std::uint64_t>(written);
    }
    return {};
}

std::uint64_t FileBytesWriter::size() const {
    return m_store->size;
}

Result<FileBytes> FileBytesWriter::finish() && {
    // Set to -1 before closing, so the destructor does not close a number that may by then belong
    // to another file. If close fails, the writer still owns the store and removes the file.
    const int fd = std::exchange(m_store->descriptor, -1);
    if (::close(fd) != 0)
        return fail(system_failure(errno));
    // The writer has no store after this, so write() and size() must not be called on it again.
    return FileBytes(std::shared_ptr<const FileBytes::Store>(std::move(m_store)));
}

Result<FileBytes> keep_file_bytes(std::string bytes, std::string_view file_name) {
    // A size equal to the cap stays in memory.
    if (bytes.size() <= memory_file_cap)
        return FileBytes(std::move(bytes));
    FileBytesWriter writer = KESMO_TRY(FileBytesWriter::create(file_name));
    KESMO_TRY(writer.write(bytes));
    return std::move(writer).finish();
}

} // namespace kesmo::project
