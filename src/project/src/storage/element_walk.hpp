#pragma once

// Every element of a document, scenes first, in document order: the walk the
// migrations and the duration fills share.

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
