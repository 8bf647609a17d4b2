// The attribute scan of the usage scan over arbitrary text: it must stay
// inside the text (the sanitizers judge), and every reference it gives is a
// non-empty name.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <kesmo/export/usage/usage_scan.hpp>

using namespace kesmo::html_export;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const std::string& reference : attribute_file_references(text))
        if (reference.empty())
            __builtin_trap();
    return 0;
}
