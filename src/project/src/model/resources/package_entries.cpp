#include <algorithm>

#include <kesmo/project/model/resources/package_entries.hpp>
#include <kesmo/project/model/resources/resource_file_names.hpp>
#include <kesmo/project/storage/zip_archive.hpp>
#include <kesmo/text/ascii.hpp>

namespace kesmo::project {
namespace {

std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t slash = path.find('/');
        parts.push_back(path.substr(0, slash));
        if (slash == std::string_view::npos)
            return parts;
        path.remove_prefix(slash + 1);
    }
}

bool is_html_page(std::string_view path) {
    const std::string_view last = path.substr(path.rfind('/') + 1);
    const std::size_t dot = last.rfind('.');
    return dot != std::string_view::npos && dot > 0 &&
           text::equals_ignoring_ascii_case(last.substr(dot + 1), "html");
}

} // namespace

Result<std::vector<std::string>> list_package_html_entries(std::string bytes) {
    ZipArchive archive = KESMO_TRY(ZipArchive::from_bytes(std::move(bytes)));
    PackagePathRegistry registry;
    std::vector<std::string> pages;
    for (const ZipEntry& entry : archive.entries()) {
        const bool folder = entry.is_directory();
        std::string path = entry.name;
        std::replace(path.begin(), path.end(), '\\', '/');
        while (!path.empty() && path.back() == '/')
            path.pop_back();
        if (has_finder_metadata_component(path)) {
            if (!folder && is_html_page(path))
                pages.push_back(std::move(path));
            continue;
        }
        const std::vector<std::string_view> parts = components(path);
        if (std::any_of(parts.begin(), parts.end(), is_reserved_device_name))
            return fail("Invalid resource filename");
        if (!check_relative_resource_path(registry, path, folder))
            return fail("Duplicate HTML package filename");
        if (folder)
            continue;
        for (std::string_view part : parts)
            KESMO_TRY(check_resource_filename(part));
        if (is_html_page(path))
            pages.push_back(std::move(path));
    }
    return pages;
}

} // namespace kesmo::project
