/*
 * Installs an edit's result into the project, with or without an undo entry; an empty result
 * changes nothing and returns false.
 */
#include <utility>

#include <kesmo/project/history/commit.hpp>

namespace kesmo::project::detail {

bool install_without_history(Project& project, std::optional<Project>& changed) {
    if (!changed)
        return false;
    commit_project(project, *changed);
    return true;
}

bool install_with_history(Project& project, std::optional<Project>& changed, const SharedText& base,
                          std::vector<TextSplice>& splices, UndoRecord record) {
    if (!changed)
        return false;
    commit_project(project, *changed);
    // After the commit `changed` holds the replaced state, which the entry keeps.
    push_history_change(project, *changed, base, std::move(splices), std::move(record));
    changed.reset();
    return true;
}

} // namespace kesmo::project::detail
