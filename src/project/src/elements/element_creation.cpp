/*
 * Creates an element from the template of its type and inserts it into the main or across layer of
 * a scene. insert_element drives the work: the helpers shape one set of values and take the
 * members they use out of the requested properties, the values are copied into an entry for each
 * layout of the layer, and the remaining properties are applied. Only then is the element
 * inserted, the id counter moved on, the name made unique and playback tracks added. The numbered
 * steps depend on this order, and they change the document in place. insert_element_edit runs the
 * same work as an edit of a project.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/document/project_layout.hpp>
#include <kesmo/project/elements/element_creation.hpp>
#include <kesmo/project/model/elements/container_sizes.hpp>
#include <kesmo/project/model/elements/element_source.hpp>
#include <kesmo/project/model/elements/property_writing.hpp>
#include <kesmo/project/model/scenes/background_image.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/model/tree/naming.hpp>
#include <kesmo/project/records/element_data.hpp>
#include <kesmo/project/records/element_record.hpp>
#include <kesmo/project/records/object_ids.hpp>
#include <kesmo/project/records/shape_library.hpp>
#include <kesmo/text/ascii.hpp>

namespace kesmo::project {

namespace {

// Colours are stored as signed 32-bit ARGB numbers: 0xFF434343 is 4282598211, and less 2^32 that
// is -12369085.
constexpr std::int32_t dark_grey = -12369085;      // 0xFF434343
constexpr std::int32_t open_path_blue = -13668389; // 0xFF2F6FDB

// A layout pair as its two stored values, compared as JSON values.
struct StoredLayoutPair {
    json::Value h;
    json::Value v;

    // An entry lacking either member matches no pair, whereas a stored null matches a pair that
    // holds null.
    [[nodiscard]] bool names(const json::Value& entry) const {
        const json::Value* entry_h = entry.find("hLayoutId");
        const json::Value* entry_v = entry.find("vLayoutId");
        return entry_h && entry_v && *entry_h == h && *entry_v == v;
    }
};

// The layouts of a layer: the pairs of its `respProps` entries in order, or
// the base pair alone.
std::vector<StoredLayoutPair> layer_layouts(const json::Value& root) {
    std::vector<StoredLayoutPair> pairs;
    if (const json::Value* entries = root.find("respProps"); entries && entries->is_array()) {
        for (const json::Value& entry : entries->as_array()) {
            const json::Value* h = entry.find("hLayoutId");
            const json::Value* v = entry.find("vLayoutId");
            // A missing id becomes null instead of dropping the entry, so the new element still
            // gets one entry for each entry of the layer.
            pairs.push_back({h ? *h : json::Value(), v ? *v : json::Value()});
        }
    }
    if (pairs.empty())
        pairs.push_back({json::Value::integer(0), json::Value::integer(0)});
    return pairs;
}

// A resource larger than the stage is scaled down to fit it; a smaller one
// is never blown up. Symbols keep their own size.
void fit_resource_size(json::Value& values, const json::Value& resource, std::int64_t type_code,
                       PixelSize stage) {
    // NaN stands for a missing size. Comparisons with NaN are false, so the negated tests below
    // catch missing, zero and negative sizes alike, and the template's size then stays.
    constexpr double not_a_size = std::numeric_limits<double>::quiet_NaN();
    double width = number_at(&resource, "width").value_or(not_a_size);
    double height = number_at(&resource, "height").value_or(not_a_size);
    if (!(width > 0) || !(height > 0))
        return;
    double scale = 1;
    // On an 800 x 600 stage, a 1600 x 400 resource gives 0.5 by width and 1.5 by height; the
    // smaller wins and the result is 800 x 200. A 400 x 300 resource gives 2 for both, which the
    // cap of 1 turns back into its own size.
    if (type_code != 7) {
        double by_width = stage.width / width;
        double by_height = stage.height / height;
        scale = std::isnan(by_height) ? by_width : std::min(by_width, by_height);
        scale = std::min(scale, 1.0);
    }
    json::Object& path = object_member(values, "path");
    path.set("w", json::Value::from_double(width * scale));
    path.set("h", json::Value::from_double(height * scale));
}

// Radius and unit belong together: 0.5 goes with unit 1 for an ellipse, 25 with unit 0 for a
// rounded rectangle. Changing one without the other gives the radius another meaning.
void round_corners(json::Value& values, bool ellipse) {
    json::Object& corner = object_member(values, "corner");
    for (auto [radius, unit] : {std::pair{"tl", "unitTL"}, std::pair{"tr", "unitTR"},
                                std::pair{"bl", "unitBL"}, std::pair{"br", "unitBR"}}) {
        corner.set(radius, ellipse ? json::Value::from_double(0.5) : json::Value::integer(25));
        corner.set(unit, json::Value::integer(ellipse ? 1 : 0));
    }
}

// "5-Point Star" names 5_point_star; the div kinds' names name their shapes.
std::string library_shape_name(std::string_view text) {
    // Trimming comes first, so outer spaces do not turn into underscores. " Rounded Rectangle "
    // becomes rounded_rectangle and then rounded_rect.
    std::string name;
    for (char c : text::trim_ascii_white_space(text))
        name.push_back(c == ' ' || c == '-' ? '_' : text::to_ascii_lower(c));
    if (name == "ellipse")
        return "oval";
    if (name == "rounded_rectangle")
        return "rounded_rect";
    return name;
}

Result<void> apply_library_shape(json::Value& values, json::Value& properties) {
    // Taken out of the properties, not just read, so that `shape_name` is not among those applied
    // to the element later.
    std::optional<json::Value> requested = take_member(properties, "shape_name");
    if (!requested || !requested->is_string())
        return fail("Choose a library shape");
    const json::Value* library = element_data().find("shapes");
    const json::Value* shape =
        find_library_shape(library, json::Value(library_shape_name(requested->as_string())));
    // The message lists the names of the library, so the caller can pick a valid one from it.
    if (!shape) {
        std::string names;
        if (library != nullptr && library->is_object())
            for (const auto& [name, entry] : library->as_object())
                names += (names.empty() ? "" : ", ") + name;
        return fail("Unknown library shape " + json::quote(requested->as_string()) +
                    "; the shapes are " + names);
    }
    // Members of the library entry replace template values of the same name; the other values
    // stay.
    for (const auto& [name, member] : shape->as_object())
        values.as_object().set(name, member);
    return {};
}

Result<void> apply_freeform_tool(json::Value& values, json::Value& properties) {
    std::optional<json::Value> requested = take_member(properties, "freeform_tool");
    // Without a requested tool, `customCurve` of the element data is the default. It is
    // dereferenced unchecked, so that member must exist there.
    json::Value tool_value =
        requested ? std::move(*requested) : *element_data().find("customCurve");
    auto tool = tool_value.as_integer();
    // Codes 590 to 596 are accepted, both ends included; a value that is no integer fails as well.
    if (!tool || *tool < 590 || *tool > 596)
        return fail("Invalid freeform tool");
    values.as_object().set("autoshapeType", json::Value::integer(*tool));
    // Both tools have an arrow of type 1 and size 8 at the end. Tool 592 has the same at the
    // start, while 591 has type 0 and size 4 there. Other tools leave the template's `arrow`
    // alone.
    if (*tool == 591 || *tool == 592) {
        bool both_ends = *tool == 592;
        values.as_object().set(
            "arrow", json::Object{{"start_arrow_type", json::Value::integer(both_ends ? 1 : 0)},
                                  {"start_arrow_size", json::Value::integer(both_ends ? 8 : 4)},
                                  {"end_arrow_type", json::Value::integer(1)},
                                  {"end_arrow_size", json::Value::integer(8)}});
    }
    // An open path is drawn as a line: a border and no fill.
    const json::Value* points = properties.at_pointer("/path/points");
    // Only the last point decides: unless its `closepath` is true the path counts as open. The
    // points are read, not taken, as they are still needed when the properties are applied.
    // Without points, border and background stay as they are.
    if (points && points->is_array() && !points->as_array().empty()) {
        const json::Value* closed = points->as_array().back().find("closepath");
        if (!(closed && closed->is_true())) {
            json::Object& border = object_member(values, "border");
            border.set("style", json::Value::integer(1));
            border.set("color", json::Value::integer(open_path_blue));
            border.set("width", json::Value::integer(2));
            object_member(values, "background").set("fillStyle", json::Value::integer(0));
        }
    }
    return {};
}

// Writes to the element record itself, not to the values of a layout, so the link holds for all
// layouts. A resource without an id or duration leaves null in that member.
Result<void> link_resource(json::Value& element, const json::Value& resource,
                           std::int64_t type_code, json::Value& properties) {
    json::Object& record = element.as_object();
    const json::Value* id = resource.find("resource_id");
    record.set("resourceId", id ? *id : json::Value());
    std::optional<ElementType> type = element_type_of_code(type_code);
    if (is_audio_or_video(type)) {
        const json::Value* duration = resource.find("duration_ms");
        record.set("duration", duration ? *duration : json::Value());
    }
    if (type != ElementType::HtmlWidget)
        return {};
    // The resource is itself the widget's source, so an address or inline document in the
    // properties would compete with it.
    if (properties.find("url") || properties.find("srcdoc"))
        return fail("Choose one HTML widget source");
    // A null pointer tells html_entry_point that the caller named no entry point.
    std::optional<json::Value> asked = take_member(properties, "entry_point");
    json::Value entry = KESMO_TRY(html_entry_point(resource, asked ? &*asked : nullptr));
    record.set("useresource", true);
    record.set("HTMLWidgetType", json::Value::integer(1));
    record.set("HTMLSelected", std::move(entry));
    // Erased so that a `url` from the template does not remain beside the resource.
    record.erase("url");
    return {};
}

// Inserts at `index` among the children of a layer or group, or at the end when no index applies.
// Null children become an empty list first.
Result<void> insert_into(json::Value& container, json::Value element,
                         const std::optional<json::Value>& index) {
    json::Value& children = container.as_object()["children"];
    if (children.is_null())
        children = json::Array();
    if (!children.is_array())
        return fail("Invalid parent");
    json::Array& list = children.as_array();
    // The end is the default, so a missing index, a value that is no number and a negative number
    // all append. With three children, 0 puts the element first, 3 puts it last and 4 is an error.
    std::size_t position = list.size();
    // Only an unsigned integer places the element; digits past 64 bits are
    // past the end as well.
    if (index && index->is_number() && json::is_integer_text(index->number_text()) &&
        index->number_text().front() != '-') {
        auto asked = json::unsigned_value(index->number_text());
        if (!asked || *asked > list.size())
            return fail("Invalid stacking position");
        position = static_cast<std::size_t>(*asked);
    }
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(position), std::move(element));
    return {};
}

// An empty track for one element: no keyframes, presets or playback items yet. `element_reference`
// is the id, or [id] for an element of the across layer.
json::Value playback_record(const json::Value& element_reference) {
    return json::Object{
        {"element_id", element_reference},
        {"auto_morph", true},
        {"auto_orient", false},
        {"inherit", json::Array()},
        {"keyframes", json::Array()},
        {"preset_anims", json::Array()},
        {"next_layer_id", json::Value::integer(0)},
        {"playback", json::Array()},
    };
}

// Gives the element an empty track in every timeline of the scene, once for each of the given
// layouts. A scene without a list of timelines is left alone.
void add_playback_tracks(json::Value& scene, const std::vector<StoredLayoutPair>& layouts,
                         const json::Value& element_reference) {
    json::Value* timelines = scene.at_pointer("/timelines/timelines");
    if (!timelines || !timelines->is_array())
        return;
    for (json::Value& timeline : timelines->as_array()) {
        if (!timeline.is_object())
            continue;
        // A missing or malformed list is replaced by an empty one, here and for `animations`
        // below, so the track always has a place to go.
        json::Value& resp_anims = timeline.as_object()["respAnims"];
        if (!resp_anims.is_array())
            resp_anims = json::Array();
        json::Array& entries = resp_anims.as_array();
        for (const StoredLayoutPair& layout : layouts) {
            auto entry = std::find_if(entries.begin(), entries.end(),
                                      [&](const json::Value& e) { return layout.names(e); });
            if (entry == entries.end()) {
                entries.push_back(json::Object{{"hLayoutId", layout.h},
                                               {"vLayoutId", layout.v},
                                               {"animations", json::Array()}});
                // The push_back may have moved the entries, so the iterator is taken again; the
                // new entry is the last one.
                entry = entries.end() - 1;
            }
            json::Value& animations = entry->as_object()["animations"];
            if (!animations.is_array())
                animations = json::Array();
            animations.as_array().push_back(playback_record(element_reference));
        }
    }
}

} // namespace

// Templates are keyed by the type code in decimal digits. An unknown code gives null, which
// insert_element reports as an unknown element type when it finds no values in it.
json::Value element_template(std::int64_t type_code) {
    const json::Value* found = element_data().find(std::to_string(type_code));
    return found ? *found : json::Value();
}

std::int32_t contrast_text_color(const json::Value& background) {
    const json::Value* solid = background.find("solidColor");
    std::int64_t stored = solid ? solid->as_integer().value_or(0) : 0;
    // Brings a signed colour back to its ARGB bits: -1 becomes 0xFFFFFFFF, opaque white.
    auto colour = static_cast<std::uint32_t>(static_cast<std::uint64_t>(stored));
    const json::Value* fill = background.find("fillStyle");
    // Anything but a fill of style 1 with an opaque colour gets dark grey. A value below
    // 0xFF000000 has an alpha byte under 255, so what lies behind it would show through and the
    // contrast could not be told from the colour alone.
    if (!fill || fill->as_integer() != 1 || colour < 0xFF000000u)
        return dark_grey;
    // Turns one sRGB channel into linear light. The mask keeps the low byte, so shifts of 16, 8
    // and 0 select red, green and blue, and the alpha byte drops out.
    auto linear = [](std::uint32_t channel) {
        double s = static_cast<double>(channel & 0xffu) / 255;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    double luminance =
        0.2126 * linear(colour >> 16) + 0.7152 * linear(colour >> 8) + 0.0722 * linear(colour);
    // The bound is 1.05 x (the grey's luminance + 0.05), where white and the
    // grey contrast equally; below it white contrasts more.
    double shifted = luminance + 0.05;
    // A black background gives 0.05 squared, or 0.0025, which is below the bound, so the text is
    // white (-1). A white one gives 1.05 squared, or 1.1025, so the text is dark grey.
    return shifted * shifted < 0.1114349145520801 ? -1 : dark_grey;
}

// Takes members out of `request.properties` as it goes, so a request serves for one call only.
// `project` supplies the file path and layout, while all changes go into `document`.
Result<json::Value> insert_element(json::Value& document, ElementInsertRequest& request,
                                   const Project& project) {
    bool across = request.layer == LayerKind::Across;
    json::Value& properties = request.properties;

    // 1. The background image, 2. the stage.
    KESMO_TRY(background_image_resource(document, properties));
    // A document without a numeric width or height is treated as 800 by 600.
    PixelSize stage{number_at(&document, "width").value_or(800),
                    number_at(&document, "height").value_or(600)};

    // 3. The layer root, 4. the new id.
    json::Value* scene = find_layer_container(document, request.scene_id, LayerKind::Main);
    // `root` is the layer that receives the element and owns the id counter. For the main layer it
    // is the scene itself. The scene is needed for the across layer too, since its names are
    // checked later.
    json::Value* root =
        across ? find_layer_container(document, request.scene_id, LayerKind::Across) : scene;
    if (!scene || !root)
        return fail("Unknown scene");
    // The counter itself is moved only in step 19, so no step in between may take another id from
    // this layer.
    std::int64_t id = KESMO_TRY(next_object_id(*root));

    // 5. The template.
    json::Value element = element_template(request.type_code);
    json::Value* first_values = element.at_pointer("/respProps/0/values");
    if (!first_values)
        return fail("Unknown element type");
    // A working copy of the template's first layout. The kind-specific steps change this copy, and
    // step 11 then spreads it over all layouts, so a change made to it after that would be lost.
    json::Value values = *first_values;
    const json::Value* resource = request.resource ? &*request.resource : nullptr;
    const json::Value* resource_name = resource ? resource->find("name") : nullptr;
    element.as_object().set("id", json::Value::integer(id));
    element.as_object().set("name", resource_name && resource_name->is_string() ? *resource_name
                                                                                : json::Value(""));

    // 6. to 10. Kind-specific values.
    if (resource)
        fit_resource_size(values, *resource, request.type_code, stage);
    // The steps below go by the name of the kind, while the template, size and media steps go by
    // the type code.
    const std::string& kind = request.type_name;
    if (kind == "image") {
        values.as_object().set("bgImgWidth", json::Value::integer(1));
        values.as_object().set("bgImgHeight", json::Value::integer(1));
    }
    if (kind == "ellipse" || kind == "rounded_rectangle")
        round_corners(values, kind == "ellipse");
    if (kind == "shape")
        KESMO_TRY(apply_library_shape(values, properties));
    if (kind == "freeform")
        KESMO_TRY(apply_freeform_tool(values, properties));

    // 11. One layout entry per layout of the layer, 12. text colour from the
    // layer's own background.
    std::vector<StoredLayoutPair> layouts = layer_layouts(*root);
    json::Array entries;
    for (const StoredLayoutPair& layout : layouts)
        entries.push_back(
            json::Object{{"hLayoutId", layout.h}, {"vLayoutId", layout.v}, {"values", values}});
    if (element_type_of_code(request.type_code) == ElementType::Text) {
        const json::Value* root_entries = root->find("respProps");
        // The colour is worked out separately for each layout, since the background can differ
        // between them: one layout may get white text and another dark grey. This comes before
        // step 15 so that it cannot overwrite what the requested properties set.
        for (json::Value& entry : entries) {
            const json::Value* background = nullptr;
            if (root_entries && root_entries->is_array()) {
                const json::Array& list = root_entries->as_array();
                auto same = std::find_if(list.begin(), list.end(), [&](const json::Value& e) {
                    return StoredLayoutPair{*entry.find("hLayoutId"), *entry.find("vLayoutId")}
                        .names(e);
                });
                if (same != list.end())
                    background = same->at_pointer("/values/background");
            }
            // If the layer has no entry or background for this layout, the null value has no
            // `fillStyle`, and contrast_text_color answers dark grey.
            static const json::Value none;
            object_member(*entry.find("values"), "text")
                .set("color",
                     json::Value::integer(contrast_text_color(background ? *background : none)));
        }
    }
    // Replaces the template's own entries, so the element has exactly the layouts of its layer.
    element.as_object().set("respProps", std::move(entries));

    // 13. Resource links.
    if (resource)
        KESMO_TRY(link_resource(element, *resource, request.type_code, properties));

    // 14. Container sizes, 15. the initial properties.
    ContainerSizes sizes = KESMO_TRY(element_rect_in_container(*root, request.parent_id, stage));
    // The members used by the steps above have been taken out by now. What is left goes first to
    // the element's source and then to its other properties.
    KESMO_TRY(update_element_source(project, project.file_path, element, properties));
    KESMO_TRY(create_element_properties(element, properties, request.names_in_use,
                                        project_layout(project), sizes));

    // 16. The container, 17. visibility, 18. insertion.
    json::Value* container = root;
    // A parent of 0 means the layer itself. Any other parent is searched for in this layer only,
    // so a group of the other layer fails like an unknown id or an element that is not a group.
    if (request.parent_id != 0) {
        container = find_element_by_id(*root, request.parent_id);
        const json::Value* type = container ? container->find("type") : nullptr;
        if (!type || type->as_integer() != static_cast<std::int64_t>(ElementType::Group))
            return fail("The parent must be a group");
    }
    // An element put into a hidden container starts hidden as well, unless the request says
    // `visible` is true. This must be settled before the element is moved into the container.
    const json::Value* container_visible = container->find("isVisible");
    const json::Value* asked_visible = properties.find("visible");
    if (container_visible && container_visible->is_bool() && !container_visible->as_bool() &&
        !(asked_visible && asked_visible->is_true()))
        element.as_object().set("isVisible", false);
    // The element is moved away here; from now on it is reached through the layer by its id.
    KESMO_TRY(insert_into(*container, std::move(element), request.index));

    // 19. The counter of the layer.
    if (id == std::numeric_limits<std::int64_t>::max())
        return fail("Element ID overflow");
    // Stored on the layer even when the element went into a group, because ids are numbered per
    // layer.
    root->as_object().set("nextChildId", json::Value::integer(id + 1));

    // 20. The name, unique against this layer and the scene's other layer.
    std::vector<std::string> reserved;
    // For an element of the main layer, the across layer may not exist. Nothing is reserved then,
    // and the name has to be unique in its own layer only.
    if (json::Value* other =
            across ? scene : find_layer_container(document, request.scene_id, LayerKind::Across))
        reserved = collect_element_names(*other);
    // Runs after the insertion, as it is given the layer and the id rather than the element.
    unique_element_name(*root, id, reserved);

    // 21. Playback tracks of media and symbols.
    if (plays_media(element_type_of_code(request.type_code))) {
        // Timelines refer to element 12 of the main layer as 12 and to element 12 of the across
        // layer as [12], which keeps equal ids of the two layers apart.
        json::Value reference =
            across ? json::Value(json::Array{json::Value::integer(id)}) : json::Value::integer(id);
        // An element of the across layer gets tracks in the timelines of every scene, one of the
        // main layer only in its own scene. The layouts are those of the element's layer, so a
        // timeline that lacks one of them gets a new entry for it.
        if (!across) {
            add_playback_tracks(*scene, layouts, reference);
        } else if (json::Value* scenes = document.find("scenes"); scenes && scenes->is_array()) {
            for (json::Value& each : scenes->as_array())
                add_playback_tracks(each, layouts, reference);
        }
    }

    // 22. The result.
    const json::Value* inserted = find_element_by_id(*root, id);
    const json::Value* name = inserted ? inserted->find("name") : nullptr;
    return json::Value(json::Object{{"scene_id", json::Value::integer(request.scene_id)},
                                    {"layer", std::string(layer_name(request.layer))},
                                    {"element_id", json::Value::integer(id)},
                                    {"name", name ? *name : json::Value()},
                                    {"type", request.type_name}});
}

// Takes the request by value, because insert_element removes members from its properties; the
// caller's own request stays whole.
Result<EditOutcome<json::Value>> insert_element_edit(const Project& project,
                                                     ElementInsertRequest request) {
    return apply_manifest_edit(
        project, [&](json::Value& document) { return insert_element(document, request, project); });
}

} // namespace kesmo::project
