/*
 * Adds chosen resources to a scene as new elements, guards against symbols that contain
 * themselves, and names elements after a file. Insertion works on a clone of the project: each
 * resource is first inserted, then positioned by a second manifest edit through place_element, and
 * the resulting project is the input for the next resource. A failure at any resource returns the
 * error alone, so no half-filled project reaches the caller. When a symbol is being edited,
 * check_symbol_not_self follows the references between symbol documents before another symbol is
 * inserted.
 */
#include <cmath>
#include <deque>
#include <set>

#include <kesmo/app/edits/insert_element.hpp>
#include <kesmo/app/edits/pane_resources.hpp>
#include <kesmo/json/json_members.hpp>
#include <kesmo/project/clipboard/clipboard_assets.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/model/tree/naming.hpp>
#include <kesmo/project/records/resource_table.hpp>
#include <kesmo/project/storage/containers.hpp>
#include <kesmo/text/ascii.hpp>

namespace kesmo::app {

namespace {

using project::ResourceKind;

// The last dot decides and case matters: "a.svg" matches, while "a.SVG" and "a.svg.png" do not.
bool has_svg_extension(std::string_view name) {
    const auto dot = name.rfind('.');
    return dot != std::string_view::npos && name.substr(dot + 1) == "svg";
}

// A live image whose file ends in ".svg".
bool is_svg_image(const json::Array& table, std::int64_t id) {
    const auto index = project::find_pane_resource(table, id);
    if (!index)
        return false;
    const auto kind = project::resource_kind(table[*index]);
    return kind && *kind == ResourceKind::image &&
           has_svg_extension(project::resource_file_name(table[*index]));
}

// An empty result marks a kind that cannot be placed on a scene; the insertion turns it into an
// error.
std::optional<std::string_view> element_type_of(ResourceKind kind) {
    switch (kind) {
    case ResourceKind::image:
        return "image";
    case ResourceKind::audio:
        return "audio";
    case ResourceKind::video:
        return "video";
    case ResourceKind::symbol:
        return "symbol";
    case ResourceKind::html:
        return "html_widget";
    default:
        return std::nullopt;
    }
}

double number_or_zero(const json::Value* object, std::string_view key) {
    return json::number_at(object, key).value_or(0);
}

// A member of another JSON type gives the fallback just as a missing one does.
double number_or(const json::Value* object, std::string_view key, double fallback) {
    const json::Value* member = json::member_at(object, key);
    return member && member->is_number() ? *member->as_double() : fallback;
}

// What place_element needs to know about one inserted element. It is built anew for each resource,
// and type views a string literal, so it stays valid.
struct Placing {
    std::int64_t scene_id;
    std::int64_t element_id;
    std::int64_t resource_id;
    std::string_view type;
    // Zero-based position among the requested ids, which spreads elements dropped together.
    std::size_t k;
    // Describes the whole request, whereas svg_file describes this resource alone.
    bool all_svg;
    bool svg_file;
    std::optional<StagePoint> point;
    std::optional<PanePlacement> placement;
};

// Position, image kind and widget resource of the new element in every layout.
Result<void> place_element(json::Value& document, const Placing& place) {
    // The stage size used for centring falls back to 800 by 600 when the manifest holds no number.
    const double stage_width = number_or(&document, "width", 800);
    const double stage_height = number_or(&document, "height", 600);
    json::Value* scene = KESMO_TRY(project::require_scene(document, place.scene_id));
    json::Value* element = project::find_element_by_id(*scene, place.element_id);
    if (element == nullptr)
        return fail("Missing inserted element");
    json::Object& object = element->as_object();
    const bool symbol = place.type == "symbol";
    // The insertion request for a widget carries a size and no resource id, so the link to the
    // resource is made here.
    if (place.type == "html_widget") {
        object.set("resourceId", json::Value::integer(place.resource_id));
        object.set("useresource", true);
    }
    if (place.type == "image") {
        // The placement's image type has priority. Without one, 2 is set when the whole request is
        // SVG, or when this SVG file was dropped at a point; a mixed request without a point
        // leaves the inserted type alone.
        if (place.placement)
            object.set("imageType", json::Value::integer(place.placement->image_type));
        else if (place.all_svg || (place.point && place.svg_file))
            object.set("imageType", json::Value::integer(2));
    }
    json::Array* layouts = json::array_at(element, "respProps");
    // An element without layouts has no position to write, which is not an error; the members set
    // above still stand.
    if (layouts == nullptr)
        return {};
    const double step = 50.0 * static_cast<double>(place.k);
    for (json::Value& layout : *layouts) {
        if (!layout.is_object())
            continue;
        json::Object& values = json::object_member(layout, "values");
        json::Value& box = values["path"];
        // A layout without a box gets an empty one, so the position can be written; its size then
        // reads as zero.
        if (!box.is_object())
            box = json::Object{};
        double left = 0;
        double top = 0;
        // With a drop at (10, 20), the third resource (k = 2) lands at (110, 120). Without a
        // point, a box 200 wide on a stage 800 wide gets left = (800 - 200) * 0.5 = 300, while a
        // symbol stays at 0, 0.
        if (place.point) {
            left = place.point->first + step;
            top = place.point->second + step;
        } else if (!symbol) {
            left = (stage_width - number_or_zero(&box, "w")) * 0.5;
            top = (stage_height - number_or_zero(&box, "h")) * 0.5;
        }
        // Rounding comes before the shift, so the result is a whole number: a left of 300.5 with 2
        // steps becomes 301 + 100 = 401. Symbols ignore the placement here.
        if (place.placement && !symbol) {
            const double moved = 50.0 * static_cast<double>(place.placement->steps);
            left = std::round(left) + moved;
            top = std::round(top) + moved;
        }
        box.as_object().set("l", json::Value::from_double(left));
        box.as_object().set("t", json::Value::from_double(top));
    }
    return {};
}

} // namespace

// On success element_ids follows the order of ids, one new element for each.
Result<PlacedResources>
insert_pane_resources(const project::Project& project, std::int64_t scene_id,
                      std::span<const std::int64_t> ids, std::optional<std::int64_t> edited_symbol,
                      std::optional<StagePoint> point, std::optional<PanePlacement> placement) {
    if (ids.empty())
        return fail("Select resources to add to the scene");
    // The point goes into the layout arithmetic unchecked after this, so NaN and infinity have to
    // be stopped here.
    if (point && (!std::isfinite(point->first) || !std::isfinite(point->second)))
        return fail("Invalid drop position");
    // The table refers into document, which therefore has to stay alive through the loop. Kinds
    // and file names are read from this first state of the project, not from the growing clone.
    const json::Value document = KESMO_TRY(project::read_manifest_document(project));
    const json::Array& table = *KESMO_TRY(project::resource_table(document));
    // Settled before the loop, because even the first element's image type depends on every
    // resource in the request.
    bool all_svg = true;
    for (const std::int64_t id : ids)
        if (!is_svg_image(table, id)) {
            all_svg = false;
            break;
        }

    PlacedResources placed{project::clone_project(project), {}};
    std::set<std::int64_t> handled;
    for (std::size_t k = 0; k < ids.size(); ++k) {
        const std::int64_t id = ids[k];
        // A repeated id fails the whole request instead of being skipped.
        if (!handled.insert(id).second)
            return fail("Duplicate resource");
        const json::Value& entry = table[KESMO_TRY(project::find_pane_resource(table, id))];
        const ResourceKind kind = KESMO_TRY(project::resource_kind(entry));
        const auto type = element_type_of(kind);
        // Matters just while a symbol is being edited. The direct case is caught by comparing ids,
        // and the indirect one by walking the references.
        if (kind == ResourceKind::symbol && edited_symbol) {
            if (id == *edited_symbol)
                return fail("A symbol cannot contain itself");
            KESMO_TRY(check_symbol_not_self(placed.project, id, *edited_symbol));
        }
        if (!type)
            return fail("The selected resource cannot be added to the scene");
        json::Object request{{"scene_id", json::Value::integer(scene_id)}, {"type", *type}};
        if (kind == ResourceKind::html)
            request.set("properties", json::Object{{"width", json::Value::integer(200)},
                                                   {"height", json::Value::integer(200)}});
        else
            request.set("resource_id", json::Value::integer(id));
        auto inserted = KESMO_TRY(insert_typed_element(placed.project, json::Value(request)));
        const auto element_id = json::integer_at(inserted.result, "element_id");
        if (!element_id)
            return fail("Missing inserted element");
        // The inserted project is moved out here, so inserted.changed must not be used again.
        project::Project next = std::move(*inserted.changed);
        const Placing place{scene_id,
                            *element_id,
                            id,
                            *type,
                            k,
                            all_svg,
                            has_svg_extension(project::resource_file_name(entry)),
                            point,
                            placement};
        auto moved = KESMO_TRY(project::apply_manifest_edit(
            next, [&](json::Value& tree) { return place_element(tree, place); }));
        // If positioning reports no change, the project from the insertion is kept; otherwise the
        // new element would be lost.
        placed.project = moved.changed ? std::move(*moved.changed) : std::move(next);
        placed.element_ids.push_back(*element_id);
    }
    return placed;
}

// Breadth-first walk that fails once edited_symbol can be reached from symbol_id. If A holds B and
// B holds C, inserting A while editing C visits A, B, then C, and fails.
Result<void> check_symbol_not_self(const project::Project& project, std::int64_t symbol_id,
                                   std::int64_t edited_symbol) {
    const json::Value document = KESMO_TRY(project::read_manifest_document(project));
    const json::Array& table = *KESMO_TRY(project::resource_table(document));
    // Finds the entry of a live symbol, or null for an unknown id or another kind. The pointer is
    // into document's table.
    auto live_symbol = [&](std::int64_t id) -> const json::Value* {
        const auto index = project::find_pane_resource(table, id);
        if (!index)
            return nullptr;
        const auto kind = project::resource_kind(table[*index]);
        return kind && *kind == ResourceKind::symbol ? &table[*index] : nullptr;
    };
    // Anything but a symbol can hold no symbols, so it passes before the resources are opened.
    if (live_symbol(symbol_id) == nullptr)
        return {};
    project::ResourceSource source = KESMO_TRY(project::open_project_resources(project.file_path));
    // Only symbols can hold symbols: their documents are all that is read.
    std::set<std::int64_t> seen{symbol_id};
    std::deque<std::int64_t> pending{symbol_id};
    while (!pending.empty()) {
        const std::int64_t id = pending.front();
        pending.pop_front();
        // Compared before the table lookup, so a reference to the edited symbol counts even if its
        // entry is not found.
        if (id == edited_symbol)
            return fail("A symbol cannot contain itself");
        const json::Value* entry = live_symbol(id);
        if (entry == nullptr)
            continue;
        const project::FileBytes bytes = KESMO_TRY(
            project::read_resource_bytes(project, source, project::resource_file_name(*entry)));
        const json::Value inner = KESMO_TRY(json::parse(KESMO_TRY(bytes.read())));
        project::ReferencedIds referenced;
        project::collect_referenced_ids(inner, referenced);
        // An id is queued just the first time it is seen, so symbols that refer to each other
        // cannot keep the walk going.
        for (const std::int64_t next : referenced.resources)
            if (seen.insert(next).second)
                pending.push_back(next);
    }
    return {};
}

// Gives the listed elements the same base name and then makes each one unique in the scene.
Result<project::EditOutcome<project::NoResult>>
name_elements_after_file(const project::Project& project, std::int64_t scene_id,
                         std::span<const std::int64_t> element_ids, std::string_view name) {
    return project::apply_manifest_edit(project, [&](json::Value& document) -> Result<void> {
        std::vector<std::string> reserved;
        // Names used in the first across scene are reserved as well, so a new name does not repeat
        // one of them.
        if (const json::Value* across = document.at_pointer("/acrossScenes/0"))
            reserved = project::collect_element_names(*across);
        json::Value* scene = KESMO_TRY(project::require_scene(document, scene_id));
        for (const std::int64_t id : element_ids) {
            json::Value* element = project::find_element_by_id(*scene, id);
            // Ids that are not in this scene are skipped without an error.
            if (element == nullptr)
                continue;
            // unique_element_name receives the id and not the name, so the wanted name has to be
            // stored first.
            element->as_object().set("name", std::string(name));
            project::unique_element_name(*scene, id, reserved);
        }
        return {};
    });
}

} // namespace kesmo::app
