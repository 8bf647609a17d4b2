// SVG texts from anywhere: the structure check and the size read never
// crash, hang on deep markup or trip a sanitizer, and a leading byte-order
// mark never changes the answer.

#include <cstdint>
#include <string>
#include <string_view>

#include <kesmo/project/model/resources/file_facts.hpp>
#include <kesmo/project/model/resources/svg_text.hpp>

#include "fuzz_checks.hpp"

namespace project = kesmo::project;
using kesmo::fuzzing::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool accepted = project::check_svg_text(text);
    if (!text.starts_with("\xEF\xBB\xBF"))
        check(project::check_svg_text("\xEF\xBB\xBF" + std::string(text)) == accepted);
    if (const auto svg_size = project::svg_image_size(text)) {
        check(svg_size->first > 0 && svg_size->second > 0);
    }
    return 0;
}
