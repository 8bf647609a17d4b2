#pragma once

// Keeping a parent and its open related documents consistent while both
// change, are saved, undone and redone: the parent's shared tables pushed
// into an open symbol, an editor's view put back into a rebuilt text, an
// old custom preloader staged as an upgraded sidecar file, and the history
// brought in line with the files a save wrote.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/project/document/editor_state.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/related/related_documents.hpp>

namespace kesmo::project {

// Pushes the parent's current `resources` and `scripts` into an open
// symbol's working project, and into the link's baseline and the document's
// saved text `saved_text` alike, so that neither the merge nor the modified
// mark sees a change of them. The working project also takes the parent's
// sidecar content of the symbol (`scenes`, `acrossScenes`), the parent's
// pending files (each new one marked received from the parent), the
// parent's changed text resource files (only those in the resource folder
// itself) and its record of original files; the link takes the new table
// and, when the parent lists the symbol under another name or path now, the
// new entry. Nothing happens for the preloader. All or nothing. Fails with
// the manifest writer's and reader's errors or those of listing.
[[nodiscard]] Result<void> push_parent_tables(RelatedLink& link, const Project& parent,
                                              Project& working, std::string& saved_text);

// Puts an editor's view (read_scene_playheads) back into the text of a
// stored document, with every timeline's missing display options filled in,
// changing only the bytes that differ: the new text, or nothing when it
// already shows that view. Fails with "stream did not contain valid UTF-8",
// the JSON reader's error (also for a text that is no object), or the diff's.
[[nodiscard]] Result<std::optional<std::string>> restore_editor_state(const SavedEditorState& view,
                                                                      std::string_view text);

// Stages the custom preloader of a project whose file is `path`, when its
// document version is below 4, as the sidecar file
// "preloader/preloader.kesmo": the preloader's legacy fields migrated, saved
// content the stored file, marked changed. Before version 2 each of its
// resource files comes along as a new sidecar file under
// "preloader/preloader_res/" (read under its name, else under the digest
// name older containers used), unless it has one already. Nothing without a
// custom preloader or for a current one. Fails with the readers' errors, "Missing package entry
// <name>", "Resource outside project" (a loose preloader document that
// resolves outside the resource folder), "Invalid project resource
// filename", or the migration's errors; the project is unchanged then.
[[nodiscard]] Result<void> stage_preloader_upgrade(Project& project,
                                                   const std::filesystem::path& path);

// After a save: `saved` (the project as just written) becomes the current
// project of the document whose current project is `current`, which keeps
// its history. Each history state whose content of a saved sidecar file
// differs from what is on disk now gets it as an unsaved change against it
// (so undoing shows the file modified); sidecar files whose content is on
// disk now are dropped from the history states and the current project,
// except the current project's unchanged preloader files that the save did
// not write. Never fails: history states whose text cannot be read are left
// as they are.
void rebase_history_after_save(Project& current, Project saved);

} // namespace kesmo::project
