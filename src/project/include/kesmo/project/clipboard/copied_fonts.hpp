#pragma once

// The web fonts that travel with copied text, so that pasted text keeps its
// font in another document.

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/clipboard/clipboard_assets.hpp>

namespace kesmo::project {

// Adds to `assets` (as web fonts) the undeleted font resources of
// `document` whose `googlefont.family` the copied elements use. A font whose
// files can't be listed or read stays behind without a word; one without an
// integer id fails with "Missing id in clipboard data".
[[nodiscard]] Result<void>
copy_used_font_resources(CopiedAssets& assets, const ProjectState& project, ResourceSource& source,
                         const json::Value& document, const json::Array& elements);

} // namespace kesmo::project
