// Saves a small loose project into an existing resource folder (a staged
// save, published through the project's recovery journal), so that its
// system calls can be traced from outside.
// Usage: staged_save_probe <folder>; the folder holds "source/Show.kesmo"
// and its resources, and "target/Show_res".

#include <cstdio>
#include <filesystem>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/files/loose_writer.hpp>
#include <kesmo/project/storage/file_system.hpp>

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    using namespace kesmo::project;
    if (argc != 2) {
        std::fputs("usage: staged_save_probe <folder>\n", stderr);
        return 2;
    }
    const fs::path folder = argv[1];
    auto text = read_whole_file(folder / "source/Show.kesmo");
    auto project = text ? parse_manifest(*text) : kesmo::Result<Project>(kesmo::fail(text.error()));
    if (!project) {
        std::fprintf(stderr, "%s\n", project.error().message.c_str());
        return 1;
    }
    auto saved =
        write_loose_project(*project, folder / "source/Show.kesmo", folder / "target/Show.kesmo");
    if (!saved) {
        std::fprintf(stderr, "%s\n", saved.error().message.c_str());
        return 1;
    }
    return 0;
}
