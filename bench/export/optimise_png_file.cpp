// Runs the export's PNG optimiser on one file, for the comparison script:
// optimise_png_file IN OUT writes the optimised PNG, or a copy of IN when the
// optimiser cannot make it smaller (what the export keeps).

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include <kesmo/export/images/image_reduction.hpp>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: optimise_png_file IN OUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<std::uint8_t> png((std::istreambuf_iterator<char>(in)), {});
    if (!in.eof() && !in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    auto optimised = kesmo::html_export::run_png_optimiser(png);
    if (!optimised)
        std::fprintf(stderr, "%s: %s; copied as it is\n", argv[1],
                     optimised.error().message.c_str());
    const auto& kept = optimised && optimised->size() < png.size() ? *optimised : png;
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(kept.data()), std::streamsize(kept.size()));
    return out ? 0 : 1;
}
