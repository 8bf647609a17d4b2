#include <kesmo/export/resource_reader.hpp>
#include <kesmo/project/records/resource_folder.hpp>

namespace kesmo::html_export {

Result<std::string> ProjectResourceReader::read(std::string_view file_name) {
    return project::read_project_file(m_project, m_source, file_name);
}

Result<void> ProjectResourceReader::stream(std::string_view file_name, const ByteSink& sink) {
    return project::stream_project_file(m_project, m_source, file_name, sink);
}

// The preloader's files wait among the project's pending files under their
// place in the resource folder.
const project::FileSetEntry* PreloaderResourceReader::pending(std::string_view file_name) const {
    const auto held = m_project.file_set.find(project::preloader_file_path(file_name));
    return held != m_project.file_set.end() ? &held->second : nullptr;
}

Result<std::string> PreloaderResourceReader::read(std::string_view file_name) {
    KESMO_TRY(project::check_project_resource_filename(file_name));
    if (const project::FileSetEntry* held = pending(file_name))
        return held->contents.str();
    return project::read_preloader_entry(m_source, file_name);
}

Result<void> PreloaderResourceReader::stream(std::string_view file_name, const ByteSink& sink) {
    KESMO_TRY(project::check_project_resource_filename(file_name));
    if (const project::FileSetEntry* held = pending(file_name))
        return sink(held->contents);
    return project::stream_preloader_entry(m_source, file_name, sink);
}

} // namespace kesmo::html_export
