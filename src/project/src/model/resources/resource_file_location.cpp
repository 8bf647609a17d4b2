#include <algorithm>
#include <cerrno>

#include <sys/stat.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/model/resources/resource_file_location.hpp>
#include <kesmo/project/records/resource_folder.hpp>
#include <kesmo/project/records/resource_table.hpp>
#include <kesmo/project/storage/containers.hpp>

#include "storage/io_error.hpp"

namespace kesmo::project {

Result<ResourceFileLocation> resource_file_path(const ProjectState& project,
                                                const std::filesystem::path& project_path,
                                                std::int64_t resource_id,
                                                std::optional<std::string_view> file_name) {
    const json::Value document = KESMO_TRY(read_manifest_document(project));
    const json::Array& entries = *KESMO_TRY(resource_table(document));
    const json::Value& entry = entries[KESMO_TRY(find_pane_resource(entries, resource_id))];
    if (is_url_script_resource(entry))
        return fail("The resource has an external URL");
    std::string name = resource_file_name(entry);
    if (file_name && *file_name != name) {
        const std::vector<std::string> names = media_file_names(entry);
        if (std::find(names.begin(), names.end(), *file_name) == names.end())
            return fail("Unknown resource file");
        name = std::string(*file_name);
    }
    KESMO_TRY(check_project_resource_filename(name));
    const bool unsaved = project.file_set.contains(name) || project.renamed_files.contains(name);
    return ResourceFileLocation{std::move(name), project_path, unsaved};
}

Result<FileStamp> resource_file_stamp(const std::filesystem::path& project_path,
                                      std::string_view file_name) {
    KESMO_TRY(check_project_resource_filename(file_name));
    std::filesystem::path stamped;
    std::string path;
    if (is_package_path(project_path)) {
        stamped = project_path;
        path = (project_path / std::string(file_name)).string();
    } else {
        stamped = KESMO_TRY(project_file_name(project_path)) / std::string(file_name);
        path = stamped.string();
    }
    struct stat info {};
    if (::stat(stamped.c_str(), &info) != 0)
        return fail(system_error(errno));
    if (info.st_mtim.tv_sec < 0)
        return fail("invalid timestamp");
    return FileStamp{std::move(path), static_cast<std::uint64_t>(info.st_size),
                     static_cast<std::int64_t>(info.st_mtim.tv_sec),
                     static_cast<std::uint32_t>(info.st_mtim.tv_nsec)};
}

} // namespace kesmo::project
