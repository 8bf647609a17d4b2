// Runs the export's WOFF encoder on one font, for the comparison script:
// encode_woff_file IN OUT [ITERATIONS] (15 by default, as the export does).

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include <kesmo/export/woff/woff.hpp>

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: encode_woff_file IN OUT [ITERATIONS]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<std::uint8_t> sfnt((std::istreambuf_iterator<char>(in)), {});
    int iterations = argc == 4 ? std::atoi(argv[3]) : 15;
    auto woff = kesmo::html_export::encode_woff(sfnt, 1, 0, iterations);
    if (!woff) {
        std::fprintf(stderr, "encode_woff failed: %s\n", woff.error().message.c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(woff->bytes.data()),
              std::streamsize(woff->bytes.size()));
    return out ? 0 : 1;
}
