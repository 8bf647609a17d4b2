/*
 * Reads a project's image resource under a size cap: bytes the project already holds are measured
 * first, then read_project_file does the read with the same cap.
 */
#include <kesmo/project/model/resources/image_files.hpp>
#include <kesmo/project/records/resource_folder.hpp>

namespace kesmo::project {

Result<std::string> read_image_file(const ProjectState& project, ResourceSource& source,
                                    std::string_view file_name) {
    KESMO_TRY(check_project_resource_filename(file_name));
    const std::string name(file_name);
    std::uint64_t held = 0;
    // file_set is looked up before renamed_files; a name in neither leaves held at 0, so only the
    // cap on the read applies.
    if (auto entry = project.file_set.find(name); entry != project.file_set.end())
        held = entry->second.contents.size();
    else if (auto renamed = project.renamed_files.find(name);
             renamed != project.renamed_files.end())
        held = renamed->second.size();
    if (held > image_file_cap)
        return fail("Resource file is too large", ErrorKind::invalid_data);
    return read_project_file(project, source, file_name, image_file_cap);
}

} // namespace kesmo::project
