#pragma once

// A document family: a project with the symbols and custom preloader open
// beside it, each owned by the document it was opened from. The state a
// family would be saved or backed up with is built in memory, bottom-up:
// each document with the unsaved changes of those it owns merged in.

#include <cstdint>
#include <map>
#include <string>

#include <kesmo/app/state/app.hpp>
#include <kesmo/project/document/project.hpp>

namespace kesmo::app {

enum class FamilyMerge : std::uint8_t {
    merge_only,    // a backup, an export, the assistant's reads
    save_here,     // a save over the project's own files
    save_elsewhere // a save as a new project or a package
};

// Every document of the label's family (the label included) with what it
// owns merged in, by session key; nothing is locked, written or changed
// here (the caller holds Relations and the session map). Merging only, no
// file is read except a left symbol level's document that is not in
// memory. "Related editor closed", or the merge's and reader's texts.
[[nodiscard]] Result<std::map<std::string, project::Project>>
relocate_related_documents(const RelationMap& relations,
                           const std::map<std::string, Session>& sessions, const std::string& label,
                           bool upgrade, FamilyMerge mode);

} // namespace kesmo::app
