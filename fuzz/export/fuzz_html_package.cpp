// Unpacks arbitrary bytes as an HTML package: whatever the archive holds,
// nothing may appear in the output folder outside the package folder, and
// no link may be made.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

#include <kesmo/export/html_package/html_packages.hpp>

namespace fs = std::filesystem;
using namespace kesmo::html_export;

namespace {

// One folder for the whole run, removed when the program ends.
struct OutputFolder {
    fs::path path;
    OutputFolder() {
        std::string pattern = (fs::temp_directory_path() / "kesmo-fuzz-package-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        path = pattern;
    }
    ~OutputFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

const fs::path& output_folder() {
    static const OutputFolder folder;
    return folder.path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& out = output_folder();
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(out))
        fs::remove_all(entry.path(), error);
    std::string bytes(reinterpret_cast<const char*>(data), size);
    (void)unpack_html_package(std::move(bytes), out, "pkg", 1, "");
    for (auto it = fs::recursive_directory_iterator(out); it != fs::recursive_directory_iterator();
         ++it) {
        const fs::path relative = fs::relative(it->path(), out);
        if (*relative.begin() != "pkg" || it->is_symlink())
            __builtin_trap();
    }
    return 0;
}
