#pragma once

// Saving an open loose project together with the files its related
// documents changed: its new resource files, its changed sidecar files and
// the manifest, the last two all or nothing, also across a crash (every
// move runs in the project's recovery journal).

#include <string>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/files/project_lock.hpp>
#include <kesmo/project/storage/file_system.hpp>

namespace kesmo::project {

// Saves `project` over the project `state` opened, whose manifest the caller
// believes is `expected_text`; the caller holds the state's own lock. The
// result is the manifest text now in the project file; the state's saved
// bytes are then that text and its created set is empty.
//
// Checks the project file and the backup first (the changed-on-disk
// messages), then writes the pending resource files (their names join the
// created set whatever happens later). Every sidecar key component must be
// a valid resource file name ("Invalid project resource filename"); a
// sidecar target reached through a link fails with "Redirected sidecar
// file", the folder of a new one with "Redirected resource directory"; an
// existing sidecar file that is not what was last saved fails with the
// changed-on-disk message, and one locked by another editor with the lock
// message. On failure the project file, the backup and every sidecar file
// that existed are as before, but for those the message names after ".
// Could not restore " or ". Could not roll back ".
[[nodiscard]] Result<std::string> redirect_related_files(ProjectFileState& state,
                                                         const ProjectState& project,
                                                         std::string_view expected_text,
                                                         FileSystem& files = system_file_system());

} // namespace kesmo::project
