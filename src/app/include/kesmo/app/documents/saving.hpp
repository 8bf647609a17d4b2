#pragma once

// Saving documents: to their own file, as a new loose project or as a package
// copy, and the save commands' view of a target document.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <kesmo/app/state/app.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/files/project_lock.hpp>

namespace kesmo::app {

[[nodiscard]] Result<bool> save_document(App& app, const std::string& label);

// How a document is saved: to its own file, as a new loose project it goes
// on in, or as a package copy (the document keeps its file).
enum class SaveKind { save, project, package };

// What the user saw when confirming a save, checked again just before the
// write: the root document's file and format code, and the revision
// (`disk_state_token`) of a project the user agreed to replace.
struct SaveChecks {
    bool upgrade = false; // merged documents take the current format
    std::optional<std::filesystem::path> expected_path;
    std::optional<std::uint32_t> expected_format;
    std::optional<std::string> destination_revision;
};
// The whole family of the label's document is saved: its root, with every
// related document's changes merged in. "Editor closed", "Parent editor
// closed", "Save the parent document as a loose project first" (a plain
// save of a project without a file of its own), "Related editor closed",
// "Cannot overwrite a project that is currently open.", "The document
// changed location or format during confirmation", "The destination changed
// during overwrite confirmation", "This project has recovery data. Choose
// another name." (a new project where a backup waits), the writers' texts;
// a new project's temporary folder goes after a save-as. `overwrite` lets a
// project or package replace what is at the target. A saved family whose
// stage could not reload its resources gives "The project was saved. Canvas
// could not reload its resources: " and the reason.
[[nodiscard]] Result<void> save_related_document(App& app, const std::string& label, SaveKind kind,
                                                 const std::filesystem::path& target,
                                                 bool overwrite, const SaveChecks& checks = {});

// Writes the project over the loose project at the destination (locked,
// checked against the revision the user confirmed, resources taken from
// `source`); the locked state now holds the new bytes. The lock's, the
// changed-on-disk and the writer's messages.
[[nodiscard]] Result<project::ProjectFileState>
overwrite_loose_project(const std::filesystem::path& destination, const project::Project& project,
                        const std::filesystem::path& source,
                        const std::optional<std::string>& revision);
// The user's standard folders, ids 1001 to 1020: Documents, Videos, Music
// or Pictures as the table of ids has it, empty text for the other ids and
// for a folder that cannot be found.
[[nodiscard]] StandardLocations standard_locations();

// Removes the backup of a registration's project when it records one.
[[nodiscard]] Result<void> clear_document_recovery(Shared<project::ProjectFileState>& file);

// Save, Save As and Save as Package from a window, with their questions:
// the destination (none when the user cancelled) or a message.
struct SaveRequest {
    std::string window;
    std::string document;
    std::string page;
    SaveKind kind = SaveKind::save;
    // The package panel's title and filter name, as the page translates them.
    std::optional<std::array<std::string, 2>> package_labels;
};
[[nodiscard]] Result<std::optional<std::filesystem::path>> perform_save(App& app,
                                                                        const SaveRequest& request);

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
