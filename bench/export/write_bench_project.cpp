// Writes the generated manifest as a loose project without resource files,
// for timing the command-line export as a whole process. The default shape
// is the read tools' smaller project (20 scenes, 500 elements, 0.9 MB),
// with the stage size a page needs.
//
// write_bench_project <project.kesmo> [<elements>]

#include <charconv>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "manifest_generator.hpp"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: write_bench_project <project.kesmo> [<elements>]\n");
        return 2;
    }
    kesmo::bench::ManifestShape shape;
    shape.elements = 500;
    if (argc == 3) {
        const std::string_view text = argv[2];
        const auto [end, error] =
            std::from_chars(text.data(), text.data() + text.size(), shape.elements);
        if (error != std::errc() || end != text.data() + text.size() || shape.elements < 1) {
            std::fprintf(stderr, "write_bench_project: %s is not a count of elements\n", argv[2]);
            return 2;
        }
    }
    std::string manifest = kesmo::bench::generate_manifest(shape);
    const std::size_t document = manifest.find('{', manifest.find("\"document\""));
    manifest.insert(document + 1, "\"width\": 800, \"height\": 600, ");
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file << manifest;
    file.close();
    if (!file) {
        std::fprintf(stderr, "write_bench_project: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
