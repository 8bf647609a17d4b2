#pragma once

// One owning type per libzip object the archive reader makes besides the
// archive itself; each frees its object the way libzip asks.

#include <cstdio>
#include <memory>

#include <zip.h>

namespace kesmo::project::libzip {

// A source not yet taken over by an archive.
struct FreeSource {
    void operator()(zip_source_t* source) const noexcept { zip_source_free(source); }
};
using Source = std::unique_ptr<zip_source_t, FreeSource>;

// An entry opened for reading.
struct CloseEntry {
    void operator()(zip_file_t* file) const noexcept { zip_fclose(file); }
};
using EntryFile = std::unique_ptr<zip_file_t, CloseEntry>;

// A file not yet taken over by a source.
struct CloseFile {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

// An error record, ended when it goes. It holds its own buffers, so it
// stays where it was made.
class ErrorRecord {
public:
    ErrorRecord() { zip_error_init(&m_error); }
    explicit ErrorRecord(int code) { zip_error_init_with_code(&m_error, code); }
    ErrorRecord(const ErrorRecord&) = delete;
    ErrorRecord& operator=(const ErrorRecord&) = delete;
    ~ErrorRecord() { zip_error_fini(&m_error); }

    [[nodiscard]] zip_error_t* get() { return &m_error; }

private:
    zip_error_t m_error;
};

} // namespace kesmo::project::libzip
