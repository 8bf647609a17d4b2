#pragma once

// A working copy of a document's project with its related documents merged in.

#include <filesystem>
#include <string>

#include <kesmo/app/state/app.hpp>
#include <kesmo/project/document/project.hpp>

namespace kesmo::app {

// A working copy of the label's project with its related documents, and
// the file its resources are read from (a new project's manifest in its
// temporary folder). "Editor closed" without a session. Locks Relations,
// then the session map.
struct RelatedSnapshot {
    project::Project project;
    std::filesystem::path project_path;
    std::string project_name; // Session::project_name
};
[[nodiscard]] Result<RelatedSnapshot> related_documents_of_label(App& app,
                                                                 const std::string& label);

} // namespace kesmo::app
