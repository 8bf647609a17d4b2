// Feeds arbitrary bytes to the WOFF decoder: it must never read or write out
// of bounds, and its answer must agree with the header tests.

#include <cstddef>
#include <cstdint>
#include <span>

#include <kesmo/export/woff/woff.hpp>

using namespace kesmo::html_export;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> woff(data, size);
    auto checked = check_woff(woff);
    auto sfnt = decode_woff(woff);
    if (sfnt) {
        std::uint32_t total = std::uint32_t(data[16]) << 24 | std::uint32_t(data[17]) << 16 |
                              std::uint32_t(data[18]) << 8 | data[19];
        if (!checked || sfnt->bytes.size() != total)
            __builtin_trap();
    } else if (!checked && sfnt.error() != checked.error()) {
        __builtin_trap();
    } else if (sfnt.error().message.empty()) {
        __builtin_trap();
    }
    return 0;
}
