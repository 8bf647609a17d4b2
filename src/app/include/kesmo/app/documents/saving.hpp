#pragma once

// Saving documents: to their own file, as a new loose project or as a package
// copy, and the save commands' view of a target document.

#include <cstdint>
#include <filesystem>
#include <string>

#include <kesmo/app/state/app.hpp>

namespace kesmo::app {

[[nodiscard]] Result<bool> save_document(App& app, const std::string& label);

// How a document is saved: to its own file, as a new loose project it goes
// on in, or as a package copy (the document keeps its file).
enum class SaveKind { save, project, package };
// The whole family of the label's document is saved: its root, with every
// related document's changes merged in. "Editor closed", "Parent editor
// closed", "Save the parent document as a loose project first" (a plain
// save of a project without a file of its own), "Related editor closed",
// the writers' texts; a new project's temporary folder goes after a
// save-as.
[[nodiscard]] Result<void> save_related_document(App& app, const std::string& label, SaveKind kind,
                                                 const std::filesystem::path& target,
                                                 bool overwrite);

// The save and export command's view of a target document: its file, its
// format code and whether a plain save writes in place. "Editor closed",
// the route's text, "Parent editor closed", "Editor is closing".
struct SaveTarget {
    std::string path;
    std::uint32_t format = 0;
    bool in_place = false;
};
[[nodiscard]] Result<SaveTarget> session_of_label(App& app, const std::string& label,
                                                  const std::string& document,
                                                  const std::string& page,
                                                  const std::string& target);

} // namespace kesmo::app
