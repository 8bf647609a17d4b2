#pragma once

// What the interface language means for project documents: the stems of
// default element names. The appearance settings call this whenever they are
// built, with the interface language and the `element_names` table of that
// language's data (English stem to translation).

#include <string_view>

#include <kesmo/json/json.hpp>

namespace kesmo::project {

// Rebuilds the table of localised stems from scratch. Translated languages:
// de, es, fr, it, pl, ru, vi; for those, a type code (0-12) gets an entry
// when `element_names` translates its English stem to something non-empty.
// Any other language, English included, leaves the table empty.
void rebuild_localized_element_names(std::string_view language, const json::Value& element_names);

} // namespace kesmo::project
