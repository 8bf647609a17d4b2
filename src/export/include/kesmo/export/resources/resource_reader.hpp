#pragma once

// Where an export reads the files of a document's resources by their stored
// names: the project's own files (unsaved changes first) or the custom
// preloader's. Large files are streamed so a video never sits in memory.

#include <functional>
#include <string>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/storage/containers.hpp>

namespace kesmo::html_export {

using ByteSink = std::function<Result<void>(std::string_view)>;

class ResourceReader {
public:
    ResourceReader() = default;
    ResourceReader(const ResourceReader&) = delete;
    ResourceReader& operator=(const ResourceReader&) = delete;
    virtual ~ResourceReader() = default;

    // The whole file, or the reader's error ("Missing package entry <name>",
    // "Resource outside project", the system's, ...).
    [[nodiscard]] virtual Result<std::string> read(std::string_view file_name) = 0;
    // The same bytes handed to the sink in pieces.
    [[nodiscard]] virtual Result<void> stream(std::string_view file_name, const ByteSink& sink) = 0;
};

// The project's resource files: those waiting to be saved, else the
// container's.
class ProjectResourceReader final : public ResourceReader {
public:
    ProjectResourceReader(const project::ProjectState& project, project::ResourceSource& source)
        : m_project(project), m_source(source) {}
    [[nodiscard]] Result<std::string> read(std::string_view file_name) override;
    [[nodiscard]] Result<void> stream(std::string_view file_name, const ByteSink& sink) override;

private:
    const project::ProjectState& m_project;
    project::ResourceSource& m_source;
};

// The files of the custom preloader's resource folder.
class PreloaderResourceReader final : public ResourceReader {
public:
    PreloaderResourceReader(const project::ProjectState& project, project::ResourceSource& source)
        : m_project(project), m_source(source) {}
    [[nodiscard]] Result<std::string> read(std::string_view file_name) override;
    [[nodiscard]] Result<void> stream(std::string_view file_name, const ByteSink& sink) override;

private:
    const project::ProjectState& m_project;
    project::ResourceSource& m_source;
};

} // namespace kesmo::html_export
