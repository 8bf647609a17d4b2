// HTML package archives from anywhere: the page listing answers a list or a
// message, never crashes, and every page it lists is an ".html" path with
// forward slashes and no trailing one, in the archive's order, read from the
// same archive the same way whether it is held in memory or opened.

#include <cstdint>
#include <string>
#include <string_view>

#include <kesmo/project/model/resources/package_entries.hpp>
#include <kesmo/project/storage/zip_archive.hpp>
#include <kesmo/text/ascii.hpp>

#include "fuzz_checks.hpp"

namespace project = kesmo::project;
using kesmo::fuzzing::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    auto pages = project::list_package_html_entries(bytes);
    if (!pages) {
        check(!pages.error().message.empty());
        return 0;
    }
    for (const std::string& page : *pages) {
        check(page.find('\\') == std::string::npos);
        check(!page.empty() && page.back() != '/');
        check(page.size() > 5 && kesmo::text::equals_ignoring_ascii_case(
                                     std::string_view(page).substr(page.size() - 5), ".html"));
    }
    auto archive = project::ZipArchive::from_bytes(bytes);
    check(archive.has_value());
    auto again = project::list_package_html_entries(*archive);
    check(again.has_value() && *again == *pages);
    return 0;
}
