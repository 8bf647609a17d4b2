/*
 * Reads and adjusts the resource references of an export document. It counts the live images,
 * looks up the stored data of a symbol, and points HTML widgets that use a package at the resource
 * the widget map gives for their selected file. The lookups pass over entries marked deleted,
 * while the remapping changes the document in place.
 */
#include <kesmo/export/document/document_resources.hpp>
#include <kesmo/project/records/element_record.hpp>

namespace kesmo::html_export {
namespace {

bool is_deleted(const json::Value& entry) {
    const json::Value* deleted = entry.find("deleted");
    return deleted != nullptr && deleted->is_true();
}

// A missing or non-integer member yields an empty optional, which equals no number. An entry
// without `type` is therefore not taken for type 0.
bool has_integer(const json::Value& entry, std::string_view key, std::int64_t wanted) {
    const json::Value* value = entry.find(key);
    return value != nullptr && value->as_integer() == wanted;
}

void remap_element(json::Value& element, const WidgetMap& widgets) {
    if (!element.is_object())
        return;
    const json::Value* use_resource = element.find("useresource");
    const json::Value* resource_id = element.find("resourceId");
    const json::Value* selected = element.find("HTMLSelected");
    if (project::element_type_of(element) == project::ElementType::HtmlWidget &&
        use_resource != nullptr && use_resource->is_true() && resource_id != nullptr &&
        selected != nullptr && selected->is_string()) {
        if (auto package_id = resource_id->as_integer()) {
            // The key is the package id together with the selected file. If the map holds {7,
            // "index.html"} with 42, an element with resourceId 7 and that selection gets 42; one
            // without a match keeps its id.
            auto found = widgets.find({*package_id, selected->as_string()});
            if (found != widgets.end())
                element.as_object().set("resourceId", json::Value::integer(found->second));
        }
    }
    // Children are followed whatever the element's type, so widgets inside groups are reached.
    // They are looked up after the change above, so no pointer taken before it is used here.
    if (json::Value* children = element.find("children"); children && children->is_array())
        for (json::Value& child : children->as_array())
            remap_element(child, widgets);
}

} // namespace

std::uint64_t count_image_resources(const json::Value& document) {
    const json::Value* resources = document.find("resources");
    if (resources == nullptr || !resources->is_array())
        return 0;
    std::uint64_t count = 0;
    for (const json::Value& entry : resources->as_array())
        if (has_integer(entry, "type", 0) && !is_deleted(entry))
            ++count;
    return count;
}

Result<json::Value> find_symbol_data(const json::Value& resources, std::uint64_t symbol_id) {
    if (resources.is_array()) {
        for (const json::Value& entry : resources.as_array()) {
            // The id is compared as unsigned to match `symbol_id`. Deleted entries are passed
            // over, so a live one with the same id further on is still found.
            const json::Value* id = entry.find("id");
            if (id == nullptr || !id->is_number() ||
                json::unsigned_value(id->number_text()) != symbol_id ||
                !has_integer(entry, "type", 3) || is_deleted(entry))
                continue;
            if (const json::Value* data = entry.find("symbolData"))
                return *data;
            // The first live match decides: if it has no `symbolData`, the search ends in the
            // error below.
            break;
        }
    }
    return fail("Unknown preview symbol", ErrorKind::invalid_data);
}

// Scenes are not elements themselves, so remapping starts at their children. A layer that is
// missing or not an array is skipped.
void remap_widget_resources(json::Value& document, const WidgetMap& widgets) {
    for (std::string_view layer : {"scenes", "acrossScenes"}) {
        json::Value* scenes = document.find(layer);
        if (scenes == nullptr || !scenes->is_array())
            continue;
        for (json::Value& scene : scenes->as_array())
            if (json::Value* children = scene.find("children"); children && children->is_array())
                for (json::Value& element : children->as_array())
                    remap_element(element, widgets);
    }
}

} // namespace kesmo::html_export
