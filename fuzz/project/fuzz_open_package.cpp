// Opening a package from arbitrary bytes: the archive reader, the container
// readers and the whole open pipeline must fail cleanly, never crash, and
// never read past what an entry declares.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include <kesmo/media/media_prober.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/files/open_project.hpp>
#include <kesmo/project/storage/containers.hpp>

namespace {

const std::string& package_path() {
    static const std::string path = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "fuzz-open-XXXXXX.kesmopack").string();
        int fd = ::mkstemps(pattern.data(), 10);
        if (fd < 0)
            std::abort();
        ::close(fd);
        std::atexit([] { std::remove(package_path().c_str()); });
        return pattern;
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kesmo::project;
    std::string bytes(reinterpret_cast<const char*>(data), size);

    // The readers over the archive in memory.
    if (auto archive = ZipArchive::from_bytes(bytes)) {
        for (std::size_t i = 0; i < archive->entries().size(); ++i)
            (void)archive->read_bytes(i, 1 << 20);
        if (auto manifest = archive->find(package_manifest_entry))
            (void)read_manifest_entry(*archive, *manifest);
        ResourceSource source = PackageSource{std::move(*archive)};
        for (const char* name : {"a.png", "\xc3\xa9.png", "star.kesmosym"})
            (void)read_project_entry(source, name);
        (void)read_preloader_manifest({}, source);
    }

    // The whole pipeline over the same bytes as a package file.
    if (std::FILE* file = std::fopen(package_path().c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        if (auto project = open_project_file(package_path(), kesmo::media::shared_media_prober()))
            (void)write_manifest_text(*project);
    }
    return 0;
}
