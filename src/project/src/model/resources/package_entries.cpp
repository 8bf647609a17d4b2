/*
 * Lists the HTML pages inside a ZIP package and counts them for a resource entry.
 * list_project_package_entries finds where the package lies and opens it, from a file where there
 * is one and otherwise from bytes in memory. The ZipArchive overload of list_package_html_entries
 * then checks the entry names and collects the pages in archive order. One bad name fails the
 * whole list, which html_package_page_count turns into a count of 1.
 */
#include <algorithm>

#include <kesmo/project/model/resources/package_entries.hpp>
#include <kesmo/project/model/resources/resource_file_names.hpp>
#include <kesmo/project/records/resource_folder.hpp>
#include <kesmo/project/records/resource_table.hpp>
#include <kesmo/project/storage/local_file.hpp>
#include <kesmo/project/storage/zip_archive.hpp>
#include <kesmo/text/ascii.hpp>

namespace kesmo::project {
namespace {

// Empty parts are kept: "a//b" gives "a", "" and "b". The parts are views into path, which must
// outlive them unchanged.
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
    // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole path is taken as the
    // last part.
    const std::string_view last = path.substr(path.rfind('/') + 1);
    const std::size_t dot = last.rfind('.');
    // "docs/Index.HTML" is a page; ".html" is not, as its only dot comes first.
    return dot != std::string_view::npos && dot > 0 &&
           text::equals_ignoring_ascii_case(last.substr(dot + 1), "html");
}

} // namespace

Result<std::vector<std::string>> list_package_html_entries(std::string bytes) {
    const ZipArchive archive = KESMO_TRY(ZipArchive::from_bytes(std::move(bytes)));
    return list_package_html_entries(archive);
}

Result<std::vector<std::string>> list_package_html_entries(const ZipArchive& archive) {
    // One registry serves the whole archive, so that each path is checked against those before it,
    // folders included.
    PackagePathRegistry registry;
    std::vector<std::string> pages;
    for (const ZipEntry& entry : archive.entries()) {
        const bool folder = entry.is_directory();
        std::string path = entry.name;
        // Names are brought to one form before any check: "docs\a.html" becomes "docs/a.html", and
        // the folder "docs/" becomes "docs".
        std::replace(path.begin(), path.end(), '\\', '/');
        while (!path.empty() && path.back() == '/')
            path.pop_back();
        // These entries skip the name and duplicate checks and never enter the registry, though a
        // page among them is still listed.
        if (has_finder_metadata_component(path)) {
            if (!folder && is_html_page(path))
                pages.push_back(std::move(path));
            continue;
        }
        const std::vector<std::string_view> parts = components(path);
        // Reserved names are refused in folders too; the fuller filename check further down is for
        // files only.
        if (std::any_of(parts.begin(), parts.end(), is_reserved_device_name))
            return fail("Invalid resource filename");
        if (!check_relative_resource_path(registry, path, folder))
            return fail("Duplicate HTML package filename");
        if (folder)
            continue;
        for (std::string_view part : parts)
            KESMO_TRY(check_resource_filename(part));
        // path may be moved from only here, after the last use of parts, whose views point into
        // it.
        if (is_html_page(path))
            pages.push_back(std::move(path));
    }
    return pages;
}

namespace {

// A loose archive's directory, read without blocking on something that is
// no regular file.
Result<ZipArchive> open_archive_file(const std::filesystem::path& path) {
    LocalFile file = KESMO_TRY(LocalFile::open(path));
    // release() hands the descriptor over to the archive, which goes on reading from it.
    return ZipArchive::open_descriptor(file.release());
}

} // namespace

Result<std::vector<std::string>> list_project_package_entries(const ProjectState& project,
                                                              ResourceSource& source,
                                                              std::string_view file_name) {
    KESMO_TRY(check_project_resource_filename(file_name));
    const std::string name(file_name);
    // A name in file_set takes precedence over a pending or folder file of the same name, and goes
    // straight to the read at the end.
    if (!project.file_set.contains(name)) {
        if (auto pending = project.renamed_files.find(name);
            pending != project.renamed_files.end()) {
            if (const std::filesystem::path* held = pending->second.file())
                return list_package_html_entries(KESMO_TRY(open_archive_file(*held)));
            return list_package_html_entries(*pending->second.memory());
        }
        if (auto* folder = std::get_if<FolderSource>(&source))
            return list_package_html_entries(KESMO_TRY(
                open_archive_file(KESMO_TRY(canonical_resource_path(folder->folder, name)))));
    }
    return list_package_html_entries(KESMO_TRY(read_project_file(project, source, name)));
}

std::int64_t html_package_page_count(const ProjectState& project, ResourceSource& source,
                                     const json::Value& entry) {
    Result<std::vector<std::string>> pages =
        list_project_package_entries(project, source, resource_file_name(entry));
    // A package that can't be read or has no pages still counts as one page; three pages give 3.
    return pages && !pages->empty() ? static_cast<std::int64_t>(pages->size()) : 1;
}

} // namespace kesmo::project
