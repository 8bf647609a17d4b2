#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <kesmo/app/edits/html_folder_archive.hpp>
#include <kesmo/project/storage/temp_file.hpp>
#include <kesmo/project/storage/zip_writer.hpp>
#include <kesmo/text/utf8.hpp>

namespace kesmo::app {

namespace fs = std::filesystem;

namespace {

Result<void> system_failure(const std::string& what) {
    return fail(what + ": " + std::strerror(errno));
}

// Streams one file into the open entry; nothing is held whole.
Result<void> copy_into(project::ZipWriter& zip, const fs::path& file) {
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0)
        return system_failure(file.string());
    char buffer[8192];
    Result<void> copied;
    for (;;) {
        const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            copied = system_failure(file.string());
            break;
        }
        if (got == 0)
            break;
        if (copied = zip.write(std::string_view(buffer, static_cast<std::size_t>(got))); !copied)
            break;
    }
    ::close(descriptor);
    return copied;
}

Result<void> io(const std::error_code& error, const fs::path& path) {
    if (error)
        return fail(path.string() + ": " + error.message());
    return {};
}

} // namespace

Result<HtmlFolderArchive> zip_html_folder(const fs::path& chosen) {
    fs::path folder = chosen;
    if (!folder.empty() && !folder.has_filename())
        folder = folder.parent_path(); // "a/b/" names b
    const std::string name = folder.filename().string();
    if (name.empty() || name == "." || name == ".." || !text::is_valid_utf8(name))
        return fail("Invalid folder name");

    const fs::path temporary = KESMO_TRY(project::create_temp_directory(
        fs::temp_directory_path(), project::system_file_system(), 0700));
    HtmlFolderArchive result{std::make_shared<TemporaryFolder>(temporary),
                             temporary / (name + ".zip")};
    project::TempFile file = KESMO_TRY(project::new_temp_file(temporary));
    project::ZipWriter zip(file);

    std::vector<fs::path> stack{folder};
    while (!stack.empty()) {
        const fs::path current = stack.back();
        stack.pop_back();
        std::vector<fs::directory_entry> entries;
        std::error_code error;
        fs::directory_iterator it(current, error);
        KESMO_TRY(io(error, current));
        for (; it != fs::directory_iterator(); it.increment(error)) {
            KESMO_TRY(io(error, current));
            entries.push_back(*it);
        }
        KESMO_TRY(io(error, current));
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
            return a.path().filename().native() < b.path().filename().native();
        });
        std::vector<fs::path> folders;
        for (const fs::directory_entry& entry : entries) {
            const fs::file_status status = entry.symlink_status(error);
            KESMO_TRY(io(error, entry.path()));
            const std::string leaf = entry.path().filename().string();
            if (fs::is_directory(status)) {
                if (entry.path() != temporary)
                    folders.push_back(entry.path());
                continue;
            }
            if (!fs::is_regular_file(status) || leaf == ".DS_Store" || leaf.starts_with("._"))
                continue;
            const std::string relative = entry.path().lexically_relative(folder).string();
            if (!text::is_valid_utf8(relative))
                return fail("Invalid resource filename");
            std::string entry_name = relative;
            std::replace(entry_name.begin(), entry_name.end(), '\\', '/');
            KESMO_TRY(zip.begin_entry(entry_name));
            KESMO_TRY(copy_into(zip, entry.path()));
            KESMO_TRY(zip.end_entry());
        }
        // Visited from the stack's top: the greatest name comes first.
        stack.insert(stack.end(), folders.begin(), folders.end());
    }
    KESMO_TRY(zip.finish());
    KESMO_TRY(file.persist(result.archive, project::Replace::Allow));
    return result;
}

} // namespace kesmo::app
