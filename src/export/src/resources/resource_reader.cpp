#include <kesmo/export/resource_reader.hpp>
#include <kesmo/project/records/resource_folder.hpp>

namespace kesmo::html_export {

Result<std::string> ProjectResourceReader::read(std::string_view file_name) {
    return project::read_project_file(m_project, m_source, file_name);
}

Result<void> ProjectResourceReader::stream(std::string_view file_name, const ByteSink& sink) {
    return project::stream_project_file(m_project, m_source, file_name, sink);
}

Result<std::string> PreloaderResourceReader::read(std::string_view file_name) {
    return project::read_preloader_resource(m_project.file_set, m_source, file_name);
}

Result<void> PreloaderResourceReader::stream(std::string_view file_name, const ByteSink& sink) {
    return project::stream_preloader_resource(m_project.file_set, m_source, file_name, sink);
}

} // namespace kesmo::html_export
