/*
 * Marks converted elements so that media stay still on the stage, and strips handlers from JSON
 * data. mark_symbol_media walks down through a symbol's nested elements and flags each one, while
 * strip_listeners edits a value of whatever shape in place.
 */
#include "stage/canvas_media.hpp"

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/records/element_record.hpp>

namespace kesmo::html_export {

namespace {

void mark_elements(json::Value& holder) {
    if (json::Array* elements = json::array_at(&holder, "elems"))
        for (json::Value& element : *elements) {
            set_media_flags(element);
            mark_elements(element);
        }
}

} // namespace

void set_media_flags(json::Value& element) {
    if (!element.is_object())
        return;
    const std::optional<std::int64_t> code = json::integer_at(element, "k");
    const auto kind = code ? project::element_type_of_code(*code) : std::nullopt;
    if (project::plays_media(kind))
        element.as_object().set("ap", json::Value(false));
    if (project::is_audio_or_video(kind))
        element.as_object().set("pl", json::Value(true));
}

void mark_symbol_media(json::Value& symbol) {
    if (json::Array* scenes = json::array_at(&symbol, "scenes"))
        for (json::Value& scene : *scenes)
            mark_elements(scene);
    // `ascene` is a single holder with its own `elems`, not a list as `scenes` is.
    if (json::Value* across = symbol.find("ascene"))
        mark_elements(*across);
}

void strip_listeners(json::Value& value) {
    if (value.is_array()) {
        for (json::Value& item : value.as_array())
            strip_listeners(item);
    } else if (value.is_object()) {
        json::Object& object = value.as_object();
        // Erasing comes first, so the loop below doesn't descend into handlers that are going
        // away.
        object.erase("events");
        object.erase("triggers");
        for (auto& [key, member] : object)
            strip_listeners(member);
    }
}

} // namespace kesmo::html_export
