/*
 * Builds the JSON description of one element as it stands at a moment of its timeline, for a
 * tool's answer or for the properties pane. The element is found in its layer, its listing row
 * supplies the first members, and values sampled from the timeline are then written over and
 * beside them. The type's own inspector fields come next, and resource facts are looked up from
 * the ids those fields give. Tool mode returns after adding a media length, while the pane goes on
 * to collect overrides and keyframe marks. The small helpers turn absent or mistyped stored values
 * into defaults, so that sparse records still give full answers.
 */
#include <array>
#include <vector>

#include <kesmo/app/state/element_properties.hpp>
#include <kesmo/app/state/view.hpp>
#include <kesmo/project/model/animation/sampling.hpp>
#include <kesmo/project/model/resources/media_facts.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/properties/inspector_read.hpp>
#include <kesmo/project/properties/override_removal.hpp>
#include <kesmo/project/records/colour.hpp>
#include <kesmo/project/records/element_record.hpp>
#include <kesmo/project/records/fill.hpp>
#include <kesmo/project/records/resource_table.hpp>
#include <kesmo/project/storage/containers.hpp>
#include <kesmo/project/timelines/animation_switches.hpp>

namespace kesmo::app {

namespace {

// In these four tables the position of a name is the number stored in the project, so reordering
// entries would change the meaning of stored documents.
constexpr std::array<std::string_view, 3> unit_names = {"px", "percent", "auto"};
constexpr std::array<std::string_view, 4> pin_names = {"top_left", "top_right", "bottom_right",
                                                       "bottom_left"};
constexpr std::array<std::string_view, 4> overflow_names = {"visible", "hidden", "scroll", "auto"};
constexpr std::array<std::string_view, 5> border_names = {"none", "solid", "dotted", "dashed",
                                                          "custom"};

// A missing or non-integer value counts as index 0, the default name, while an integer outside the
// table gives an empty value. With unit_names, a missing unit gives px, 1 gives percent and 7
// gives no name.
template <std::size_t N>
json::Value enum_name_at(const json::Value* object, std::string_view key,
                         const std::array<std::string_view, N>& names) {
    const json::Value* value = object ? object->find(key) : nullptr;
    const auto index = value ? value->as_integer() : std::nullopt;
    const std::int64_t at = index && *index >= 0 ? *index : (index ? -1 : 0);
    if (at < 0 || at >= static_cast<std::int64_t>(N))
        return json::Value();
    return json::Value(names[static_cast<std::size_t>(at)]);
}

// Accepts a null object, so callers can pass on the result of a failed lookup and still get the
// fallback.
double number_or(const json::Value* object, std::string_view key, double fallback) {
    const json::Value* value = object ? object->find(key) : nullptr;
    return value && value->is_number() ? value->as_double().value_or(fallback) : fallback;
}

// One number to copy from a stored key to an output key. The fallback is in stored units and is
// multiplied as well: a missing originX gives 0.5 * 100 = 50, and a missing scaleX gives 100.
struct Scaled {
    std::string_view output;
    std::string_view stored;
    double fallback;
    double factor;
};

constexpr Scaled transform_rows[] = {
    {"rotation", "rotate", 0, 1},        {"rotation_x", "rotateX", 0, 1},
    {"rotation_y", "rotateY", 0, 1},     {"scale_x", "scaleX", 1, 100},
    {"scale_y", "scaleY", 1, 100},       {"scale_z", "scaleZ", 1, 100},
    {"skew_x", "skewX", 0, 1},           {"skew_y", "skewY", 0, 1},
    {"translate_x", "translateX", 0, 1}, {"translate_y", "translateY", 0, 1},
    {"translate_z", "translateZ", 0, 1}, {"origin_x", "originX", 0.5, 100},
    {"origin_y", "originY", 0.5, 100},   {"origin_z", "originZ", 0, 1},
};

// The fallbacks are the values at which a filter changes nothing, so a filter object that holds
// only b = 4 reports blur_px 4, contrast_percent 100 and sepia_percent 0.
constexpr Scaled filter_rows[] = {
    {"invert_percent", "i", 0, 100},    {"hue_degrees", "h", 0, 1},
    {"contrast_percent", "c", 1, 100},  {"brightness_percent", "r", 1, 100},
    {"saturate_percent", "s", 1, 100},  {"sepia_percent", "sp", 0, 100},
    {"grayscale_percent", "g", 0, 100}, {"blur_px", "b", 0, 1},
};

// Writes every row whether or not the source has it; a null source gives the full set of defaults.
template <class Members>
void set_scaled(Members& out, const json::Value* source, std::span<const Scaled> rows) {
    for (const Scaled& row : rows)
        out.set(row.output, row_number(number_or(source, row.stored, row.fallback) * row.factor));
}

// Names an output member and the two stored keys, number and unit, that it is read from.
struct Measure {
    std::string_view output;
    std::string_view value;
    std::string_view unit;
};

constexpr Measure geometry_rows[] = {
    {"x", "l", "unitX"}, {"y", "t", "unitY"}, {"width", "w", "unitW"}, {"height", "h", "unitH"}};
constexpr Measure corner_rows[] = {{"top_left", "tl", "unitTL"},
                                   {"top_right", "tr", "unitTR"},
                                   {"bottom_left", "bl", "unitBL"},
                                   {"bottom_right", "br", "unitBR"}};

// A member of another type is treated like a missing one, so callers need only one null check
// before reading fields.
const json::Value* object_member(const json::Value& values, std::string_view key) {
    const json::Value* member = values.find(key);
    return member && member->is_object() ? member : nullptr;
}

// A media file's facts; a folder project reads where it lies, a new one
// only from the files it holds.
std::optional<json::Value> media_facts_of(const Session& session,
                                          const project::MediaProber* prober,
                                          const std::string& file_name) {
    project::ResourceSource source = project::FolderSource{};
    if (!session.project_path.empty()) {
        auto opened = project::open_resource_source(session.project_path);
        if (!opened)
            return std::nullopt;
        source = std::move(*opened);
    }
    return project::probe_project_media(prober, session.project(), source, file_name);
}

} // namespace

// Percentages are stored as fractions and shown as whole percents: 0.25 with unit 1 gives 25 and
// percent. A px value passes through unscaled, as does one whose unit number is unknown, and a
// missing value reads as 0.
json::Value measure_object(const json::Value& source, std::string_view value_key,
                           std::string_view unit_key) {
    const json::Value unit = enum_name_at(&source, unit_key, unit_names);
    double value = number_or(&source, value_key, 0);
    if (unit.is_string() && unit.as_string() == "percent")
        value *= 100;
    json::Object measure;
    measure.reserve(2);
    measure.append("unit", unit);
    measure.append("value", row_number(value));
    return measure;
}

// Only positive integer ids are looked up, and deleted resources are passed over even when the id
// matches. The result points into the document, so it is valid only while the document stays alive
// and unchanged.
const json::Value* live_resource_by_id(const json::Value& document, const json::Value* id) {
    const auto wanted = id ? id->as_integer() : std::nullopt;
    const json::Value* resources = document.find("resources");
    if (!wanted || *wanted <= 0 || !resources || !resources->is_array())
        return nullptr;
    for (const json::Value& resource : resources->as_array()) {
        if (project::integer_id(resource) == wanted && !project::is_deleted_resource(resource))
            return &resource;
    }
    return nullptr;
}

// Unlike the lookup by id, this compares the stored values as they are, without converting them to
// integers. A missing id on either side is compared as an empty value, so an element without
// resourceId can still match a resource that has no id.
const json::Value* live_resource_of_element(const json::Value& resources,
                                            const json::Value& element) {
    if (!resources.is_array())
        return nullptr;
    const json::Value* wanted = element.find("resourceId");
    const json::Value none;
    for (const json::Value& resource : resources.as_array()) {
        const json::Value* id = resource.find("id");
        if ((id ? *id : none) == (wanted ? *wanted : none) &&
            !project::is_deleted_resource(resource))
            return &resource;
    }
    return nullptr;
}

// A given name wins even when it is an empty string; the list is consulted only when there is no
// name at all. Only its first entry counts: if that is not a string, later entries are not tried.
std::optional<std::string> file_name_or_first(std::optional<std::string> file_name,
                                              const json::Value& resource) {
    if (file_name)
        return file_name;
    const json::Value* names = resource.find("fileNames");
    if (names && names->is_array() && !names->as_array().empty() &&
        names->as_array().front().is_string())
        return names->as_array().front().as_string();
    return std::nullopt;
}

std::string string_field_or_empty(const json::Value& object, std::string_view key) {
    const json::Value* value = object.find(key);
    return value && value->is_string() ? value->as_string() : std::string();
}

// True for exactly one key, locked; an empty list or a list with a second key is false.
bool is_lock_only_list(const std::vector<std::string>& keys) {
    return keys.size() == 1 && keys.front() == "locked";
}

// Anything but an integer from 0 to 0xFFFFFFFF becomes opaque black, 0xFF000000. The range is
// checked before the cast, which would otherwise wrap a larger number into an unrelated colour.
std::string color_text(const json::Value* stored) {
    const auto number = stored ? stored->as_integer() : std::nullopt;
    const std::uint32_t argb = number && *number >= 0 && *number <= 0xFFFFFFFF
                                   ? static_cast<std::uint32_t>(*number)
                                   : 0xFF000000u;
    return project::colour_text(argb);
}

// The across layer is searched in the first entry of acrossScenes, and the scene is used only for
// the main layer. Both returned pointers refer into the caller's JSON, which must outlive them.
Result<LayerElement> find_layer_element(const json::Value& document, const json::Value& scene,
                                        std::int64_t element_id, std::string_view layer) {
    const json::Value* container = nullptr;
    if (layer == "across") {
        const json::Value* across = document.find("acrossScenes");
        if (!across || !across->is_array() || across->as_array().empty())
            return fail("No across layer");
        container = &across->as_array().front();
    } else if (layer == "main") {
        container = &scene;
    } else {
        return fail("Unknown layer");
    }
    const json::Value* element = project::find_element_by_id(*container, element_id);
    if (!element)
        return fail("Unknown element");
    return LayerElement{container, element};
}

// For callers that have not yet located the element; a failed lookup is returned as the error
// before anything else is read.
Result<json::Value> element_property_object(const Session& session, const json::Value& document,
                                            const json::Value& scene, std::int64_t element_id,
                                            std::string_view layer, PropertyMode mode,
                                            const project::MediaProber* prober) {
    // 1-2. The element in its layer.
    const LayerElement found = KESMO_TRY(find_layer_element(document, scene, element_id, layer));
    return element_property_object(session, document, scene, element_id, layer, found, mode,
                                   prober);
}

// The found pair must come from this same document, scene, layer and id, since the id and layer
// are used again below for the row and the morph state and are not checked against the pair.
Result<json::Value> element_property_object(const Session& session, const json::Value& document,
                                            const json::Value& scene, std::int64_t element_id,
                                            std::string_view layer, const LayerElement& found,
                                            PropertyMode mode, const project::MediaProber* prober) {
    const json::Value* container = found.container;
    const json::Value* element = found.element;

    // 3. The listing's row: identity and px geometry.
    std::optional<json::Object> row =
        KESMO_TRY(scene_element_row(document, scene, layer, element_id));
    if (!row)
        return fail("Missing element geometry");
    // An "auto" side keeps the row's px value.
    const json::Value row_width = row->contains("width") ? *row->find("width") : json::Value();
    const json::Value row_height = row->contains("height") ? *row->find("height") : json::Value();
    // The row is moved from here on, which is why its width and height were copied first.
    json::MemberList members(std::move(*row), 64);

    // 4-7. The values at the sampling time of the shown timeline.
    const std::optional<std::int64_t> scene_id = project::integer_id(scene);
    if (!scene_id)
        return fail("Missing scene ID");
    members.set("scene_id", json::Value::integer(*scene_id));
    const std::int64_t timeline_id = KESMO_TRY(session_scene(session, *scene_id));
    // The timeline must be one of the scene's own list. Sampling, morph state and keyframes all
    // read this same entry, so they describe the same animation.
    const json::Value* timeline = nullptr;
    if (const json::Value* list = scene.at_pointer("/timelines/timelines");
        list && list->is_array())
        for (const json::Value& entry : list->as_array())
            if (project::integer_id(entry) == timeline_id)
                timeline = &entry;
    if (!timeline)
        return fail("Unknown timeline");
    // The scene being shown uses the live playhead; another scene uses its stored current_time. A
    // stored number that is no unsigned integer, or that needs more than 32 bits, such as
    // 4294967296, samples at 0.
    std::uint32_t time = 0;
    if (session.current_scene == *scene_id) {
        time = session.current_playhead_ms();
    } else if (const json::Value* stored = timeline->find("current_time");
               stored && stored->is_number()) {
        const auto value = json::unsigned_value(stored->number_text());
        time = value && *value < (1ull << 32) ? static_cast<std::uint32_t>(*value) : 0;
    }
    const project::LayoutPair pair = session_layout(session);
    const bool across = layer == "across";
    // Null means the element has no values of its own for this lookup. Sampling gets an empty
    // object instead, but the keyframe step at the end receives the pointer itself.
    const json::Value* own_values = responsive_values(document, *element);
    const json::Value no_values = json::Object{};
    const project::SampledValues sampled = project::sample_properties(
        *timeline, pair, across ? project::ElementLayer::Across : project::ElementLayer::Main,
        *element, own_values ? *own_values : no_values, time);
    // A reference into sampled, so sampled has to stay alive for as long as the record is read.
    const json::Value& record = sampled.values;
    const json::Value* type = element->find("type");
    // A missing or non-integer type becomes -1, which matches none of the type numbers tested
    // below.
    const std::int64_t type_code = type ? type->as_integer().value_or(-1) : -1;

    // 8-9. The shape-path morph switch, and the pane's outline facts.
    const project::AnimationTarget target{element_id, across ? project::LayerKind::Across
                                                             : project::LayerKind::Main};
    const project::PathMorphState morph =
        project::path_morph_state(*timeline, pair, std::span(&target, 1), {});
    // Three states become two facts: none leaves auto_morph out altogether, while on and the
    // remaining state write it as true or false. The flag is used again for the path key mark at
    // the end.
    const bool path_keyed = morph != project::PathMorphState::none;
    if (path_keyed)
        members.set("auto_morph", morph == project::PathMorphState::on);
    if (mode == PropertyMode::Pane) {
        const json::Value* autoshape = record.find("autoshapeType");
        const std::int64_t shape = autoshape ? autoshape->as_integer().value_or(0) : 0;
        // Type 9 always qualifies, and type 11 does unless its shape number is 590, 591 or 592. A
        // type 11 element without autoshapeType reads as shape 0 and so qualifies.
        members.set("shape_path_inspector",
                    type_code == 9 || (type_code == 11 && !(shape >= 590 && shape <= 592)));
    }

    // 10, 12. Geometry with units, and the pin.
    const json::Value* path = object_member(record, "path");
    // Stands in for a missing path, so that each measure is still read and comes out as 0 with
    // unit px.
    const json::Value empty = json::Object{};
    json::Object units;
    // The pane's px size: a side in px as set, else the row's.
    json::Value pixel_width = row_width, pixel_height = row_height;
    for (const Measure& row : geometry_rows) {
        // A width stored as 0.5 with unit 1 gives width 50 and units.width percent, while
        // pixel_width stays at the row's px value because 50 is not a pixel count.
        const json::Value m = measure_object(path ? *path : empty, row.value, row.unit);
        const json::Value* unit = m.find("unit");
        units.set(row.output, *unit);
        // An unknown unit gives an empty name: the number is still written, but the px size is
        // left alone. The view refers to text inside m, so it must not be kept beyond this pass of
        // the loop.
        const std::string_view name =
            unit->is_string() ? std::string_view(unit->as_string()) : std::string_view();
        if (name != "auto")
            members.set(row.output, *m.find("value"));
        if (name == "px") {
            if (row.output == "width")
                pixel_width = *m.find("value");
            else if (row.output == "height")
                pixel_height = *m.find("value");
        }
    }
    members.set("units", std::move(units));
    if (mode == PropertyMode::Pane)
        members.set("pixel_size", json::Array{std::move(pixel_width), std::move(pixel_height)});
    // A missing path or coordinateType gives top_left.
    members.set("pin", enum_name_at(path, "coordinateType", pin_names));

    // 13-15. Transform, visibility and the plain attributes.
    const json::Value* transform = object_member(record, "transform");
    // The transform2d object is read only when transform is missing or is no object; the two are
    // never merged. With neither, the rows still write their defaults, such as scale_x 100 and
    // rotation 0.
    if (!transform)
        transform = object_member(record, "transform2d");
    set_scaled(members, transform, transform_rows);
    members.set("opacity", row_number(number_or(&record, "opacity", 1)));
    auto text_or = [&](std::string_view key, std::string_view fallback) {
        const json::Value* value = record.find(key);
        return value && value->is_string() ? json::Value(value->as_string())
                                           : json::Value(fallback);
    };
    members.set("class_name", text_or("className", ""));
    members.set("title", text_or("title", ""));
    members.set("cursor", text_or("valueCursor", "auto"));
    const json::Value* tab = record.find("tabIndex");
    // Without an integer tabIndex the answer is -2, so the member is present for every element.
    members.set("tab_index",
                json::Value::integer(tab && tab->as_integer() ? *tab->as_integer() : -2));
    members.set("overflow", enum_name_at(&record, "overflow", overflow_names));

    // 16-21. Fill, border, shadow, filter, rich text and corners.
    if (const json::Value* background = object_member(record, "background"))
        members.set("background", project::read_fill(*background));
    // Border, like the background, shadow and filter groups, appears only when the record holds an
    // object for it. Inside a present border, missing fields get defaults: opaque black, style
    // none and width 1.
    if (const json::Value* border = object_member(record, "border"))
        members.set("border", json::Object{{"color", color_text(border->find("color"))},
                                           {"style", enum_name_at(border, "style", border_names)},
                                           {"width", row_number(number_or(border, "width", 1))}});
    if (const json::Value* shadow = object_member(record, "shadow")) {
        // Only the integer 1 means drop_shadow. Any other style, or none, is reported as none,
        // with the remaining shadow fields still filled in.
        const json::Value* style = shadow->find("st");
        members.set(
            "shadow",
            json::Object{{"angle", row_number(number_or(shadow, "ag", 0))},
                         {"blur", row_number(number_or(shadow, "br", 0))},
                         {"color", color_text(shadow->find("cl"))},
                         {"distance", row_number(number_or(shadow, "dt", 0))},
                         {"style", style && style->as_integer() == 1 ? "drop_shadow" : "none"}});
    }
    if (const json::Value* filter = object_member(record, "filter")) {
        json::Object effects;
        set_scaled(effects, filter, filter_rows);
        members.set("filter", std::move(effects));
    }
    // The text is passed on only if it is a string; otherwise text_html is left out rather than
    // set empty.
    if (const json::Value* html = record.at_pointer("/text/html"); html && html->is_string())
        members.set("text_html", *html);
    // Corners are reported for type 5 alone, even if another type's record holds a corner object.
    // Each corner keeps its own unit, so one may be in px and the next in percent.
    if (type_code == 5)
        if (const json::Value* corner = object_member(record, "corner")) {
            json::Object corners;
            for (const Measure& row : corner_rows)
                corners.set(row.output, measure_object(*corner, row.value, row.unit));
            members.set("corner", std::move(corners));
        }

    // 22. The type's own groups and fields.
    members.erase("resource_id");
    // The row's resource_id was dropped just before, so the resource facts below rest only on an
    // id supplied by this call.
    members.take(
        KESMO_TRY(project::read_inspector_members(document, *container, *element, record, pair)));
    // The answer shows the display as a boolean, whatever the inspector's
    // number form.
    const json::Value* display = record.find("display");
    // False only for an integer 0 or a stored false; a missing display counts as shown. It is set
    // after the inspector's members so that this boolean is the one that remains.
    members.set("display", !(display && ((display->as_integer() && *display->as_integer() == 0) ||
                                         (display->is_bool() && !display->as_bool()))));
    json::Object result = std::move(members).done();

    // 23-25. Resource facts and the sampled volume.
    if (const json::Value* resource = live_resource_by_id(document, result.find("resource_id"))) {
        const json::Value* name = resource->find("name");
        const json::Value* file = resource->find("fileName");
        const std::string file_name = file && file->is_string() ? file->as_string() : "";
        result.set("resource_name", name ? *name : json::Value());
        // A name of three characters or fewer, such as a bare extension without its dot, is never
        // taken for an SVG file.
        result.set("resource_svg", file_name.size() > 3 && project::is_svg_file_name(file_name));
        if (const json::Value* entry = result.find("entry_point"); entry && entry->is_string()) {
            const json::Value* kind = resource->find("type");
            const std::string entry_point = entry->as_string();
            result.set("resource_url",
                       kind && kind->as_integer() == 8
                           ? "resource://" + (name && name->is_string() ? name->as_string() : "") +
                                 "/" + entry_point
                           : "resource://" + file_name);
        }
    }
    if (const json::Value* fill = result.find("background"))
        if (const json::Value* image =
                live_resource_by_id(document, fill->find("image_resource_id")))
            if (const json::Value* name = image->find("name"))
                result.set("background_resource_name", *name);
    // Set last, so a sampled volume takes precedence over one already among the type's fields;
    // without a sample that field stays untouched.
    if (sampled.volume)
        result.set("volume", *sampled.volume);

    // The length is optional: with no prober, no live resource, no file name or no readable facts,
    // the answer simply lacks duration_ms instead of failing.
    if (mode == PropertyMode::Tool) {
        // 26. The measured length of an audio or video file.
        if (project::is_audio_or_video(project::element_type_of_code(type_code)) && prober)
            if (const json::Value* resources = document.find("resources"))
                if (const json::Value* resource = live_resource_of_element(*resources, *element)) {
                    const json::Value* file = resource->find("fileName");
                    const auto name = file_name_or_first(
                        file && file->is_string() ? std::optional(file->as_string()) : std::nullopt,
                        *resource);
                    if (name)
                        if (const auto facts = media_facts_of(session, prober, *name))
                            if (const json::Value* length = facts->find("duration_ms"))
                                result.set("duration_ms", *length);
                }
        return json::Value(std::move(result));
    }

    // 27. The pane's marks: the aspect lock, overrides and keys.
    const json::Value* aspect = element->find("isAspectRatioLocked");
    result.set("aspect_ratio_locked", aspect && aspect->is_true());
    const json::Value* breakpoints = document.find("layoutBreakpoints");
    const json::Value* responsive = breakpoints ? breakpoints->find("responsiveMode") : nullptr;
    const bool one_layout = responsive && responsive->is_true();
    // Gathered aside and stored after the loop, because adding to result while walking it would
    // disturb the iteration. This also keeps the overrides and keyframes members themselves from
    // being tested as properties.
    json::Array overrides;
    for (const auto& [key, value] : result) {
        if (project::layout_property_inherited(*element, one_layout, pair, key))
            overrides.push_back(json::Value(key));
        if (value.is_object())
            for (const auto& [sub, ignored] : value.as_object()) {
                // Members of a group are tested under dotted names, such as filter.blur_px or
                // units.width, one level deep and in addition to the group's own name.
                const std::string name = key + "." + sub;
                if (project::layout_property_inherited(*element, one_layout, pair, name))
                    overrides.push_back(json::Value(name));
            }
    }
    result.set("overrides", std::move(overrides));
    json::Value keys = element_geometry_keys(
        *timeline, pair, across ? project::ElementLayer::Across : project::ElementLayer::Main,
        *element, own_values, time);
    // Replaced by an empty object so that the path mark can be added below and the pane gets an
    // object in every case.
    if (!keys.is_object())
        keys = json::Object{};
    // Types 9 and 11 get the path mark even when it is false; for other types the key is not added
    // here.
    if (type_code == 9 || type_code == 11)
        keys.as_object().set("path", path_keyed);
    result.set("keyframes", std::move(keys));
    return json::Value(std::move(result));
}

} // namespace kesmo::app
