/*
 * Turns stored motion paths into stage-pixel point lists and creates freeform elements from shapes
 * supplied for those paths. Listing picks the timeline's animations for the layout, finds each
 * selected element's motion track, locates the element's anchor by walking down the tree and
 * shifts the points by it. Creation repeats that listing inside the manifest edit, so the supplied
 * shapes are checked against the document being changed before anything is inserted.
 */
#include <algorithm>
#include <cmath>
#include <utility>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/document/project_layout.hpp>
#include <kesmo/project/elements/element_creation.hpp>
#include <kesmo/project/elements/motion_shapes.hpp>
#include <kesmo/project/model/animation/animation_records.hpp>
#include <kesmo/project/model/geometry/element_pixel_size.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/records/element_record.hpp>

namespace kesmo::project {
namespace {

constexpr std::int64_t motion_code = 6;

// Empty both for a missing key and for a value that is no integer, so comparing the result with a
// code is false in either case.
std::optional<std::int64_t> integer_member(const json::Value& record, std::string_view key) {
    const json::Value* member = record.find(key);
    return member != nullptr ? member->as_integer() : std::nullopt;
}

// Falls back to 0.5, the middle of the box, when the transform or a finite origin is missing.
double origin_of(const json::Value* transform, std::string_view key) {
    return transform != nullptr ? finite_number(transform->find(key)).value_or(0.5) : 0.5;
}

// The first animation whose element_id equals the reference decides: if it has no motion track,
// the result is null and later animations are not tried. The returned pointer refers into the
// given array.
const json::Value* motion_track_of(const json::Array& animations, const json::Value& reference) {
    for (const json::Value& animation : animations) {
        const json::Value* id = animation.find("element_id");
        if (id == nullptr || *id != reference)
            continue;
        const json::Value* tracks = animation.find("keyframes");
        if (tracks != nullptr && tracks->is_array())
            for (const json::Value& track : tracks->as_array())
                if (integer_member(track, "type") == motion_code)
                    return &track;
        return nullptr;
    }
    return nullptr;
}

bool has_time(const json::Value& point) {
    const auto time = integer_member(point, "time");
    return time && *time >= 0;
}

// One stored anchor in stage pixels.
Result<json::Array> stage_point(const json::Value& point, StagePoint anchor) {
    json::Array converted;
    // This order fixes the layout of a converted point: x, y, x1, y1, x2, y2 at indices 0 to 5.
    // The path reversal in list_motion_shape_paths swaps by these indices. With an anchor of (100,
    // 50), a stored x of 10 and y of -5 become 110 and 45.
    for (auto [key, shift] : {std::pair{"x", anchor.x},
                              {"y", anchor.y},
                              {"x1", anchor.x},
                              {"y1", anchor.y},
                              {"x2", anchor.x},
                              {"y2", anchor.y}}) {
        const auto value = finite_number(point.find(key));
        // The sum is tested as well, because two finite numbers can still overflow when added.
        if (!value || !std::isfinite(*value + shift))
            return fail("Invalid motion point");
        converted.push_back(json::Value::from_double(*value + shift));
    }
    // An optional seventh number marks the point: 1 for a start, 2 for a close. A point flagged as
    // both counts as a start.
    const json::Value* start = point.find("startpoint");
    const json::Value* close = point.find("closepath");
    if (start != nullptr && start->is_true())
        converted.push_back(json::Value::integer(1));
    else if (close != nullptr && close->is_true())
        converted.push_back(json::Value::integer(2));
    return converted;
}

} // namespace

// Searches node and its descendants depth first. Parent is the pixel size of the enclosing box and
// offset its top-left corner on the stage; the result is empty if the element isn't found.
std::optional<StagePoint> element_anchor(const json::Value& node, std::int64_t element_id,
                                         LayoutPair layout, PixelSize parent, StagePoint offset) {
    // 1. The node's values in the layout, 2. its box.
    const json::Value* found = layout_values(node, layout);
    // Without values for this layout, the node's own members are used.
    const json::Value& values = found != nullptr ? *found : node;
    static const json::Value none;
    const json::Value* path = values.find("path");
    const PixelRect box = element_rect_pixels(path != nullptr ? *path : none, parent);
    double x = box.left;
    double y = box.top;
    // 3. The border a pinned far edge counts, 4. the pin.
    double border = 0;
    // The width counts twice, once for each side, and only when the style is above 0. Text
    // elements keep a border of 0.
    if (integer_member(node, "type") != static_cast<std::int64_t>(ElementType::Text))
        if (const json::Value* record = values.find("border")) {
            const auto style = integer_member(*record, "style");
            if (style && *style > 0)
                border = 2 * finite_number(record->find("width")).value_or(0);
        }
    const std::int64_t corner =
        path != nullptr ? integer_member(*path, "coordinateType").value_or(0) : 0;
    // Codes 1 and 2 measure x from the right edge, 2 and 3 measure y from the bottom; other codes
    // leave both as they are. In a parent 800 wide, x 20, width 100 and border 6 give 800 - 20 -
    // 100 - 6 = 674.
    if (corner == 1 || corner == 2)
        x = parent.width - x - box.width - border;
    if (corner == 2 || corner == 3)
        y = parent.height - y - box.height - border;
    // 5. Into the parent's frame.
    x += offset.x;
    y += offset.y;
    // 6. The element itself: its origin.
    if (integer_id(node) == element_id &&
        integer_member(node, "type") != static_cast<std::int64_t>(ElementType::Scene)) {
        // The anchor is the origin point within the box: left 674, width 100 and originX 0.5 give
        // 724. A scene node never ends the search here, even if its ID equals the one sought.
        const json::Value* transform = values.find(transform_key(values));
        return StagePoint{x + box.width * origin_of(transform, "originX"),
                          y + box.height * origin_of(transform, "originY")};
    }
    // 7. Else somewhere below.
    const json::Value* children = node.find("children");
    if (children == nullptr || !children->is_array())
        return std::nullopt;
    // This box becomes the parent for the children, and its stage position their offset, so
    // positions add up level by level.
    for (const json::Value& child : children->as_array())
        if (auto anchor = element_anchor(child, element_id, layout,
                                         PixelSize{box.width, box.height}, StagePoint{x, y}))
            return anchor;
    return std::nullopt;
}

// Results follow the order of the selection, but elements without a usable path are left out, so
// an index here need not match one in selection. An unknown layer, an element with a usable track
// that can't be located, or a malformed point fails the whole call.
Result<json::Value> list_motion_shape_paths(const json::Value& document, LayoutPair layout,
                                            std::int64_t scene_id, std::int64_t timeline_id,
                                            std::span<const ElementReference> selection) {
    // 1. The scene, the timeline and its animations in the layout.
    const json::Value* scene = KESMO_TRY(require_scene(document, scene_id));
    const json::Value* timeline = KESMO_TRY(require_scene_timeline(*scene, timeline_id));
    const json::Value* entry = layout_entry(timeline->find("respAnims"), layout);
    // The timeline's own list serves only when the layout has no entry. An entry without
    // animations yields an empty list, not the timeline's.
    const json::Value* list = (entry != nullptr ? entry : timeline)->find("animations");
    static const json::Array no_animations;
    const json::Array& animations =
        list != nullptr && list->is_array() ? list->as_array() : no_animations;
    const PixelSize stage{finite_number(document.find("width")).value_or(0),
                          finite_number(document.find("height")).value_or(0)};

    // 2. Each selected element with a usable path.
    json::Array result;
    for (const ElementReference& selected : selection) {
        const json::Value* root = nullptr;
        json::Value reference;
        // Elements on layer 1 are referenced in animations by a one-item array, those on layer 0
        // by a plain integer. The comparison in motion_track_of is on the whole JSON value, so the
        // form has to match.
        if (selected.layer == 1) {
            root = find_layer_container(document, 0, LayerKind::Across);
            reference = json::Array{json::Value::integer(selected.element_id)};
        } else if (selected.layer == 0) {
            root = scene;
            reference = json::Value::integer(selected.element_id);
        } else {
            return fail("Unknown scene layer");
        }
        const json::Value* track = motion_track_of(animations, reference);
        // Tested before the anchor lookup, so a selected element without motion is skipped rather
        // than reported as missing.
        if (track == nullptr || !spans_two_key_times(*track))
            continue;
        // 3. Where the element's transforms apply.
        const auto anchor = root != nullptr
                                ? element_anchor(*root, selected.element_id, layout, stage, {})
                                : std::nullopt;
        if (!anchor)
            return fail("Missing motion source");
        // 4. Two anchors at least, 5. each in stage pixels.
        const json::Value* points = track->at_pointer("/motionPath/points");
        if (points == nullptr || !points->is_array() || points->as_array().size() < 2)
            continue;
        const json::Array& stored = points->as_array();
        json::Array converted;
        for (const json::Value& point : stored)
            converted.push_back(KESMO_TRY(stage_point(point, *anchor)));
        // 6. A path whose last subpath starts on a timed anchor runs from
        // there back to the first key: turn that stretch around.
        for (std::size_t k = stored.size(); k-- > 0;) {
            const json::Value* start = stored[k].find("startpoint");
            if (start == nullptr || !start->is_true())
                continue;
            if (k > 0 && has_time(stored.front()) && has_time(stored[k])) {
                // The end is exclusive, hence k + 1. With five points and the last start at index
                // 2, the order becomes 2, 1, 0, 3, 4, and the start mark moves to the front with
                // its point.
                std::reverse(converted.begin(), converted.begin() + static_cast<long>(k) + 1);
                for (std::size_t i = 0; i <= k; ++i) {
                    json::Array& numbers = converted[i].as_array();
                    // Walking the stretch backwards exchanges the roles of the two control points,
                    // so x1, y1 trade places with x2, y2.
                    std::swap(numbers[2], numbers[4]);
                    std::swap(numbers[3], numbers[5]);
                }
            }
            break;
        }
        // 7.
        result.push_back(std::move(converted));
    }
    return json::Value(std::move(result));
}

Result<json::Value> list_motion_shape_paths(const Project& project, std::int64_t scene_id,
                                            std::int64_t timeline_id,
                                            std::span<const ElementReference> selection) {
    const json::Value document = KESMO_TRY(read_manifest_document(project));
    return list_motion_shape_paths(document, project_layout(project), scene_id, timeline_id,
                                   selection);
}

Result<EditOutcome<std::vector<std::int64_t>>> create_motion_shapes(const Project& project,
                                                                    const MotionShapes& request) {
    // May be null, in which case the inserts below go without a list of names in use.
    const SceneEntry* entry = find_scene_entry(project, request.scene_id);
    const LayoutPair current = project_layout(project);
    return apply_manifest_edit(
        project, [&](json::Value& document) -> Result<std::vector<std::int64_t>> {
            // 1. The paths as they are, 2. one shape for each.
            const json::Value sources = KESMO_TRY(list_motion_shape_paths(
                document, current, request.scene_id, request.timeline_id, request.selection));
            // Shapes pair with paths by count alone, so an empty list, a non-array or a differing
            // number is refused before the first insert.
            if (!request.shapes.is_array() || request.shapes.as_array().empty() ||
                request.shapes.as_array().size() != sources.as_array().size())
                return fail("The motion paths changed");
            // 3. One freeform each, through the element insertion.
            std::vector<std::int64_t> ids;
            for (const json::Value& shape : request.shapes.as_array()) {
                json::Object properties;
                for (std::string_view key : {"x", "y", "width", "height", "path"}) {
                    const json::Value* given = shape.find(key);
                    // An absent member is passed on as an explicit default value, so all five keys
                    // are present.
                    properties.set(key, given != nullptr ? *given : json::Value());
                }
                ElementInsertRequest insert;
                insert.properties = std::move(properties);
                insert.scene_id = request.scene_id;
                insert.type_code = 11;
                insert.type_name = "freeform";
                if (entry != nullptr)
                    insert.names_in_use = entry->element_name_map;
                const json::Value inserted = KESMO_TRY(insert_element(document, insert, project));
                const json::Value* id = inserted.find("element_id");
                const auto value = id != nullptr ? id->as_integer() : std::nullopt;
                if (!value || *value < 0)
                    return fail("Missing new shape ID");
                // IDs are returned in the order of the requested shapes.
                ids.push_back(*value);
            }
            return ids;
        });
}

} // namespace kesmo::project
