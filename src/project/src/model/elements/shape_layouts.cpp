/*
 * Measures a shape in each of its layouts and describes the results as JSON. Both listing
 * functions read the manifest document, find the shape and its parent group, work out the
 * container sizes and then measure layout by layout through measure_layout. list_shape_layouts
 * accepts AutoShapes and adds whether a layout inherits its size, which also depends on the
 * scene's timelines. list_motion_path_source builds on read_shape_layouts, which accepts freeforms
 * as well. Nothing here changes the document.
 */
#include <cmath>
#include <set>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/model/animation/animation_records.hpp>
#include <kesmo/project/model/elements/container_sizes.hpp>
#include <kesmo/project/model/elements/shape_layouts.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/records/element_record.hpp>

namespace kesmo::project {
namespace {

// One shared null that lives as long as the program, so layout_values_list can hand out its
// address for entries without values.
const json::Value& null_value() {
    static const json::Value none;
    return none;
}

// A missing or non-finite dimension counts as 0.
PixelSize stage_size(const json::Value& document) {
    return PixelSize{finite_number(document.find("width")).value_or(0),
                     finite_number(document.find("height")).value_or(0)};
}

std::optional<std::int64_t> element_type(const json::Value& element) {
    const json::Value* type = element.find("type");
    return type != nullptr ? type->as_integer() : std::nullopt;
}

// The box of a layout in pixels against the container of its layout (the
// base layout's when it has none of its own).
Result<PixelRect> measure_layout(const ContainerSizes& sizes, LayoutPair layout,
                                 const json::Value* values) {
    // The base layout's container stands in when this layout has none; with neither, there is
    // nothing to measure against and the call fails.
    auto size = sizes.find(layout);
    if (size == sizes.end())
        size = sizes.find(LayoutPair{});
    if (size == sizes.end())
        return fail("Missing layout dimensions");
    const json::Value* path = values != nullptr ? values->find("path") : nullptr;
    const PixelRect box = element_rect_pixels(path != nullptr ? *path : null_value(), size->second);
    // A size of 0 passes; a negative, infinite or NaN size is an error.
    if (!std::isfinite(box.width) || !std::isfinite(box.height) || box.width < 0 || box.height < 0)
        return fail("Invalid shape dimensions");
    return box;
}

// Gives a JSON null when the values or the member are absent. Returning a copy lets a description
// outlive the document it was read from.
json::Value member_copy(const json::Value* values, std::string_view key) {
    const json::Value* member = values != nullptr ? values->find(key) : nullptr;
    return member != nullptr ? *member : json::Value();
}

// Despite the name, the result is an array of two integers, horizontal first and then vertical.
json::Value layout_text(LayoutPair layout) {
    return json::Array{json::Value::integer(layout.horizontal),
                       json::Value::integer(layout.vertical)};
}

// What the page is told of one layout of a shape.
json::Value layout_description(LayoutPair layout, double width, double height,
                               const json::Value* values) {
    return json::Object{{"layout", layout_text(layout)},
                        {"width", json::Value::from_double(width)},
                        {"height", json::Value::from_double(height)},
                        {"shape", member_copy(values, "autoshapeType")},
                        {"adjustments", member_copy(values, "adjustments")}};
}

// The layouts in which one of the scene's timelines gives the element an
// animation that sets its size apart.
std::set<LayoutPair> size_keyed_layouts(const json::Value& scene, const json::Value& reference) {
    std::set<LayoutPair> keyed;
    const json::Value* timelines = scene.at_pointer("/timelines/timelines");
    if (timelines == nullptr || !timelines->is_array())
        return keyed;
    for (const json::Value& timeline : timelines->as_array()) {
        const json::Value* entries = timeline.find("respAnims");
        if (entries == nullptr || !entries->is_array())
            continue;
        for (const json::Value& entry : entries->as_array()) {
            const json::Value* animations = entry.find("animations");
            if (animations == nullptr || !animations->is_array())
                continue;
            for (const json::Value& animation : animations->as_array())
                if (const json::Value* id = animation.find("element_id");
                    id && *id == reference && overrides_size(animation))
                    keyed.insert(layout_ids(entry));
        }
    }
    return keyed;
}

} // namespace

// The items point into the element, which must stay alive and unmodified while they are used. An
// element without a respProps array yields one base layout whose values are the element itself,
// while an empty array yields an empty list.
std::vector<LayoutValuesItem> layout_values_list(const json::Value& element) {
    const json::Value* entries = element.find("respProps");
    if (entries == nullptr || !entries->is_array())
        return {LayoutValuesItem{LayoutPair{}, &element}};
    std::vector<LayoutValuesItem> items;
    for (const json::Value& entry : entries->as_array()) {
        const json::Value* values = entry.find("values");
        items.push_back({layout_ids(entry), values != nullptr ? values : &null_value()});
    }
    return items;
}

// One of the codes 4 and 5 in the inherit list is enough: [1, 5] gives true, while [1, 2] or a
// missing list gives false. It serves both layout values and animation records, as both keep the
// list under the same key.
bool overrides_size(const json::Value& record) {
    const json::Value* inherit = record.find("inherit");
    if (inherit == nullptr || !inherit->is_array())
        return false;
    for (const json::Value& slot : inherit->as_array())
        if (const auto code = slot.as_integer(); code == 4 || code == 5)
            return true;
    return false;
}

Result<ShapeLayouts> read_shape_layouts(const json::Value& document, std::int64_t scene_id,
                                        std::int64_t element_id, std::int64_t layer) {
    // 1. The layer root.
    const json::Value* root = nullptr;
    // Layer 1 uses the first acrossScenes entry and ignores scene_id; layer 0 looks the scene up
    // by that id.
    if (layer == 1) {
        const json::Value* across = document.find("acrossScenes");
        if (across == nullptr || !across->is_array() || across->as_array().empty())
            return fail("No across layer");
        root = &across->as_array().front();
    } else if (layer == 0) {
        root = KESMO_TRY(require_scene(document, scene_id));
    } else {
        return fail("Unknown scene layer");
    }
    // 2. The shape, 3. its parent.
    const json::Value* element = find_element_by_id(*root, element_id);
    // An element that was not found has no type, so it fails the test below with the same message
    // as an element of the wrong type.
    const auto type = element != nullptr ? element_type(*element) : std::nullopt;
    if (type != static_cast<std::int64_t>(ElementType::Shape) &&
        type != static_cast<std::int64_t>(ElementType::Freeform))
        return fail("Choose a freeform or AutoShape");
    const auto parent = find_parent_group(*root, element_id);
    if (!parent)
        return fail("Missing shape parent");
    // 4. The container in every layout, 5. each layout measured in it.
    const ContainerSizes sizes =
        KESMO_TRY(element_rect_in_container(*root, *parent, stage_size(document)));
    ShapeLayouts shape{*type, {}};
    for (const LayoutValuesItem& item : layout_values_list(*element)) {
        // A single layout that cannot be measured fails the whole call, so a caller does not
        // receive a partial list.
        const PixelRect box = KESMO_TRY(measure_layout(sizes, item.layout, item.values));
        // The values are copied, so the result stays valid after the document is gone.
        shape.layouts.push_back({*item.values, item.layout, box.width, box.height});
    }
    return shape;
}

Result<json::Value> list_shape_layouts(const ProjectState& project, std::int64_t scene_id,
                                       std::int64_t element_id, LayerKind layer) {
    const json::Value document = KESMO_TRY(read_manifest_document(project));
    // 1. An unlocked shape of the layer.
    const json::Value* root = find_layer_container(document, scene_id, layer);
    if (root == nullptr || !locate_element(*root, element_id))
        return fail("Select an unlocked AutoShape");
    // 2. The scene, 3. the shape's reference in its timelines.
    const json::Value* scene = KESMO_TRY(require_scene(document, scene_id));
    const json::Value reference = element_id_value(element_id, layer);
    // 4. Layouts whose animation sets the size apart.
    const std::set<LayoutPair> keyed = size_keyed_layouts(*scene, reference);
    // 5. The container sizes, 6. the AutoShape.
    const auto parent = find_parent_group(*root, element_id);
    if (!parent)
        return fail("Missing shape parent");
    const ContainerSizes sizes =
        KESMO_TRY(element_rect_in_container(*root, *parent, stage_size(document)));
    // A freeform is refused here with an error, unlike in list_motion_path_source, which answers
    // it with an empty list.
    const json::Value* element = find_element_by_id(*root, element_id);
    if (element == nullptr ||
        element_type(*element) != static_cast<std::int64_t>(ElementType::Shape))
        return fail("Select an AutoShape");
    // 7. One description per layout.
    json::Array descriptions;
    for (const LayoutValuesItem& item : layout_values_list(*element)) {
        const PixelRect box = KESMO_TRY(measure_layout(sizes, item.layout, item.values));
        // A layout inherits its size if it is not the base, its own values do not set a size apart
        // and no timeline animation does so for it. The base layout has nothing to inherit from
        // and is reported as false.
        const bool inherited =
            !item.layout.is_base() && !overrides_size(*item.values) && !keyed.contains(item.layout);
        json::Value description =
            layout_description(item.layout, box.width, box.height, item.values);
        // Added here and not in layout_description, so the entries of list_motion_path_source come
        // without this member.
        description.as_object().set("inherited", json::Value(inherited));
        descriptions.push_back(std::move(description));
    }
    return json::Value(std::move(descriptions));
}

Result<json::Value> list_motion_path_source(const ProjectState& project, std::int64_t scene_id,
                                            std::int64_t element_id, std::int64_t layer) {
    const json::Value document = KESMO_TRY(read_manifest_document(project));
    const ShapeLayouts shape = KESMO_TRY(read_shape_layouts(document, scene_id, element_id, layer));
    json::Array layouts;
    // A freeform is a valid choice but has no AutoShape layouts to describe, so the answer is an
    // empty array and not an error.
    if (shape.type != static_cast<std::int64_t>(ElementType::Shape))
        return json::Value(std::move(layouts));
    for (const ShapeLayout& layout : shape.layouts)
        layouts.push_back(
            layout_description(layout.layout, layout.width, layout.height, &layout.values));
    return json::Value(std::move(layouts));
}

} // namespace kesmo::project
