#pragma once

// The manifest text that a save writes to disk.

#include <string>

#include <kesmo/error.hpp>
#include <kesmo/project/document/project.hpp>

namespace kesmo::project {

// The project's current manifest text without the entries of
// `document.resources` whose `deleted` is true; every other byte is kept.
// When an entry is dropped the array is rewritten as "[", the kept entries'
// texts joined by ",", and "]". Fails with the manifest writer's error, or
// the JSON reader's when the top level, `document` or `resources` has the
// wrong type, an entry is neither an object nor an array, or an entry's
// `deleted` is not a boolean (or occurs twice). The project is not changed.
[[nodiscard]] Result<std::string> live_manifest_text(const ProjectState& project);

// The same for a manifest text at hand.
[[nodiscard]] Result<std::string> drop_deleted_resources(std::string text);

} // namespace kesmo::project
