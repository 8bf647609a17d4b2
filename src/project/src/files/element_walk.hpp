#pragma once

// The walk over a document's elements that the migrations and duration
// fills share: `scenes`, then `acrossScenes` (each only when it is an
// array), every item of them and, recursively, the items of each item's
// `children` array.

#include <kesmo/json/json.hpp>

namespace kesmo::project {

template <class JsonValue, class Visit>
void walk_element_items(JsonValue& items, const Visit& visit) {
    if (!items.is_array())
        return;
    for (auto& item : items.as_array()) {
        visit(item);
        if (auto* children = item.find("children"))
            walk_element_items(*children, visit);
    }
}

template <class JsonValue, class Visit>
void walk_document_elements(JsonValue& document, const Visit& visit) {
    for (const char* layer : {"scenes", "acrossScenes"})
        if (auto* items = document.find(layer))
            walk_element_items(*items, visit);
}

} // namespace kesmo::project
