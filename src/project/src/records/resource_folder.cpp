/*
 * Checks names for resource files and derives the resource path that sits beside a project file.
 */
#include <kesmo/project/records/resource_folder.hpp>

namespace kesmo::project {

Result<void> check_project_resource_filename(std::string_view name) {
    // The explicit length 4 keeps the NUL in the set of refused characters.
    if (name.empty() || name.back() == '.' || name.back() == ' ' ||
        name.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos)
        return fail("Invalid project resource filename");
    return {};
}

Result<std::filesystem::path> project_file_name(const std::filesystem::path& path) {
    std::filesystem::path stem = path.stem();
    if (!path.has_filename() || stem.empty())
        return fail("Missing project filename");
    // For example, dir/demo.abc gives dir/demo_res.
    return path.parent_path() / (stem.native() + "_res");
}

} // namespace kesmo::project
