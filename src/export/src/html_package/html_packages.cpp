#include <algorithm>
#include <vector>

#include <kesmo/export/export_errors.hpp>
#include <kesmo/export/files/output_files.hpp>
#include <kesmo/export/html_package/html_packages.hpp>
#include <kesmo/export/names/file_names.hpp>
#include <kesmo/export/names/url_names.hpp>
#include <kesmo/project/model/resources/resource_file_names.hpp>
#include <kesmo/project/storage/zip_archive.hpp>
#include <kesmo/text/ascii.hpp>
#include <kesmo/text/normalization.hpp>
#include <kesmo/text/utf8.hpp>

namespace kesmo::html_export {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t unix_file_type = 0170000;
constexpr std::uint32_t unix_link = 0120000;

Result<void> refuse(std::string message) {
    return std::unexpected(export_error(std::move(message)));
}

std::string_view last_component(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The part of a file name before its last "."; the whole name when it has
// no "." or only a leading one.
std::string_view stem_of(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}

bool is_html_page(std::string_view path) {
    const std::string_view name = last_component(path);
    const std::size_t dot = name.rfind('.');
    return dot != std::string_view::npos && dot > 0 &&
           text::equals_ignoring_ascii_case(name.substr(dot + 1), "html");
}

// C0 controls, DEL and the C1 controls (U+0080 to U+009F, C2 80 to C2 9F).
bool has_control_character(std::string_view part) {
    for (std::size_t i = 0; i < part.size(); ++i) {
        const auto byte = static_cast<unsigned char>(part[i]);
        if (byte < 0x20 || byte == 0x7F)
            return true;
        if (byte == 0xC2 && i + 1 < part.size()) {
            const auto next = static_cast<unsigned char>(part[i + 1]);
            if (next >= 0x80 && next <= 0x9F)
                return true;
        }
    }
    return false;
}

Result<void> check_path_part(std::string_view part) {
    if (!check_resource_name(part))
        return refuse("Invalid resource name");
    if (part.back() == ' ' || part.back() == '.' || has_control_character(part) ||
        project::is_reserved_device_name(part))
        return refuse("Invalid HTML package filename");
    return {};
}

Result<void> check_path(std::string_view path) {
    for (;;) {
        const std::size_t slash = path.find('/');
        KESMO_TRY(check_path_part(path.substr(0, slash)));
        if (slash == std::string_view::npos)
            return {};
        path.remove_prefix(slash + 1);
    }
}

// Writes one file of the package, holding the entry to its declared size:
// one byte past it is read to tell a longer entry.
Result<void> extract_file(project::ZipArchive& archive, std::size_t index,
                          const project::ZipEntry& entry, const fs::path& target,
                          project::FileSystem& files) {
    KESMO_TRY(make_folders(files, target.parent_path()));
    NewFile file = KESMO_TRY(NewFile::create(files, target));
    Result<std::uint64_t> copied = archive.read(
        index, entry.size + 1, [&](std::string_view piece) { return file.write(piece); });
    if (!copied && file.size() <= entry.size)
        return fail(std::move(copied).error());
    KESMO_TRY(file.close());
    if (!copied || *copied != entry.size)
        return refuse("Incomplete HTML package file");
    return {};
}

} // namespace

Result<std::string> html_package_folder_name(const json::Value& entry, bool use_folder,
                                             UsedFolderNames& used) {
    const json::Value* name = entry.find("name");
    if (name == nullptr || !name->is_string())
        return std::unexpected(export_error("Missing HTML package name"));
    const std::string_view stem = stem_of(last_component(name->as_string()));
    if (stem.empty() || !text::is_valid_utf8(stem))
        return std::unexpected(export_error("Missing HTML package folder"));
    std::string base(stem);
    if (use_folder)
        if (const json::Value* folder = entry.find("folderResource");
            folder != nullptr && folder->is_string() && !folder->as_string().empty())
            base = folder->as_string();
    KESMO_TRY(check_resource_name(base));
    std::string candidate = base;
    for (std::uint64_t n = 1; used.contains(text::unicode_lowercase(candidate)); ++n)
        candidate = base + "_" + std::to_string(n);
    used.insert(text::unicode_lowercase(candidate));
    return candidate;
}

Result<json::Array> unpack_html_package(std::string archive_bytes, const fs::path& output_folder,
                                        std::string_view folder_name, std::int64_t first_entry_id,
                                        std::string_view address_prefix,
                                        project::FileSystem& files) {
    project::ZipArchive archive =
        KESMO_TRY(project::ZipArchive::from_bytes(std::move(archive_bytes)));
    KESMO_TRY(check_resource_name(folder_name));
    const fs::path folder = output_folder / fs::path(std::string(folder_name));
    KESMO_TRY(make_folder(files, folder));

    const std::string address_folder =
        std::string(address_prefix) + escape_url_path(folder_name) + "/";
    project::PackagePathRegistry registry;
    std::uint64_t declared = 0;
    std::uint64_t pages = 0;
    json::Array records;
    const std::vector<project::ZipEntry>& entries = archive.entries();
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const project::ZipEntry& entry = entries[index];
        if (entry.encrypted)
            return std::unexpected(export_error("Password required to decrypt file"));
        if (entry.method != 0 && entry.method != 8)
            return std::unexpected(export_error("Compression method not supported"));
        const bool directory = entry.is_directory();
        std::string path = entry.name;
        std::replace(path.begin(), path.end(), '\\', '/');
        while (!path.empty() && path.back() == '/')
            path.pop_back();
        const bool page = !directory && is_html_page(path);

        if (project::has_finder_metadata_component(path)) {
            pages += page ? 1 : 0;
            continue;
        }
        if (path.empty() || (entry.unix_mode & unix_file_type) == unix_link)
            return std::unexpected(export_error("Invalid HTML package entry"));
        KESMO_TRY(check_path(path));
        if (!project::check_relative_resource_path(registry, path, directory))
            return std::unexpected(export_error("Duplicate HTML package filename"));
        const fs::path target = folder / fs::path(path);
        if (directory) {
            KESMO_TRY(make_folders(files, target));
            continue;
        }
        if (__builtin_add_overflow(declared, entry.size, &declared) ||
            declared > html_package_size_limit)
            return std::unexpected(export_error("HTML package exceeds the extraction size limit"));
        KESMO_TRY(extract_file(archive, index, entry, target, files));
        if (!page)
            continue;
        std::int64_t id = 0;
        if (__builtin_add_overflow(first_entry_id, static_cast<std::int64_t>(pages), &id) ||
            pages > static_cast<std::uint64_t>(INT64_MAX))
            return std::unexpected(export_error("Invalid HTML package resource ID"));
        ++pages;
        records.push_back(json::Array{json::Value::integer(id),
                                      json::Value::integer(html_page_kind), json::Value(path),
                                      json::Value(address_folder + escape_url_path(path))});
    }
    return records;
}

} // namespace kesmo::html_export
