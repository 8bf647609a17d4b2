#pragma once

// What the interface language means for project documents: the stems of
// default element names. The appearance settings call this whenever they are
// built, with the interface language and the `element_names` table of that
// language's data (English stem to translation).

#include <string_view>

#include <kesmo/json/json.hpp>

namespace kesmo::project {

// Rebuilds the localised element-name table: it is emptied; then, for the
// languages de, es, fr, it, pl, ru and vi, each type code 0 to 12 whose
// English stem `element_names` maps to a non-empty text gets that text. For
// any other language (English) the table stays empty.
void rebuild_localized_element_names(std::string_view language, const json::Value& element_names);

} // namespace kesmo::project
