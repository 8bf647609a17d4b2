/*
 * Two readers fetch a named resource, either as one string or in pieces through a sink, by passing
 * the project and source they hold to the storage functions. The project reader sends both results
 * through one helper that puts the file's path into the error; the preloader reader returns the
 * storage result as it comes.
 */
#include <kesmo/export/resources/resource_reader.hpp>
#include <kesmo/project/records/resource_folder.hpp>
#include <kesmo/project/storage/file_system.hpp>

namespace kesmo::html_export {

namespace {

// A loose project's file that can't be read is named by its path, so the
// user knows which one is missing.
template <class T>
Result<T> with_path(Result<T> result, const project::ResourceSource& source,
                    std::string_view file_name) {
    if (result)
        return result;
    const auto* folder = std::get_if<project::FolderSource>(&source);
    const std::filesystem::path path = folder != nullptr ? folder->folder / file_name : "";
    // Storage may already have put the path in front of its message, so it isn't added twice. A
    // source that isn't a folder has no path to name, and its error passes unchanged.
    if (folder == nullptr || result.error().message.starts_with(path.string()))
        return result;
    return std::unexpected(project::at_path(std::move(result).error(), path));
}

} // namespace

Result<std::string> ProjectResourceReader::read(std::string_view file_name) {
    return with_path(project::read_project_file(m_project, m_source, file_name), m_source,
                     file_name);
}

Result<void> ProjectResourceReader::stream(std::string_view file_name, const ByteSink& sink) {
    return with_path(project::stream_project_file(m_project, m_source, file_name, sink), m_source,
                     file_name);
}

Result<std::string> PreloaderResourceReader::read(std::string_view file_name) {
    return project::read_preloader_resource(m_project.file_set, m_source, file_name);
}

Result<void> PreloaderResourceReader::stream(std::string_view file_name, const ByteSink& sink) {
    return project::stream_preloader_resource(m_project.file_set, m_source, file_name, sink);
}

} // namespace kesmo::html_export
