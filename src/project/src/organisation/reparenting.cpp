/*
 * Fits moved elements to their new parents so that they keep their place at the current time, and
 * records how each changed value maps to its new one. Per id and layout, reparent_geometry has
 * location_matrix add up offsets and transforms along the old and new parent chains.
 * fit_path_geometry then adjusts the box, and the element's transform takes up the rest. Both
 * routes end in set_geometry_value, which writes the value and its record. reparent_keyframes
 * applies the returned records to keys, so it must run later: sampling here reads the keys in
 * their old terms.
 */
#include <array>
#include <cmath>
#include <map>
#include <string>

#include <kesmo/project/model/animation/animation_records.hpp>
#include <kesmo/project/model/animation/motion_path.hpp>
#include <kesmo/project/model/animation/sampling.hpp>
#include <kesmo/project/model/geometry/element_pixel_size.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/organisation/reparenting.hpp>
#include <kesmo/project/records/element_record.hpp>
#include <kesmo/project/records/layout_write.hpp>

namespace kesmo::project {
namespace {

constexpr double degrees_per_radian = 57.29577951308232;

// A null object, a missing member, a non-number and a non-finite number all give the fallback, so
// later arithmetic starts from a usable value.
double number_or(const json::Value* object, std::string_view key, double fallback) {
    const json::Value* member = object ? object->find(key) : nullptr;
    const std::optional<double> value = member ? member->as_double() : std::nullopt;
    return value && std::isfinite(*value) ? *value : fallback;
}

// Matches the layout exactly and, unlike layout_values_at_time, has no fallback to the base entry:
// writing one layout's geometry there would change what other layouts inherit. The pointer holds
// only while the respProps array is not resized.
json::Value* mutable_layout_entry(json::Value& element, LayoutPair layout) {
    json::Value* entries = element.find("respProps");
    if (entries == nullptr || !entries->is_array())
        return nullptr;
    for (json::Value& entry : entries->as_array())
        if (layout_ids(entry) == layout)
            return &entry;
    return nullptr;
}

// Stores one new value under values[object_key][key] and records its map;
// the object and the member are created only when a value changes.
Result<void> set_geometry_value(std::vector<GeometryRemap>& records, int code, json::Value& values,
                                std::string_view object_key, std::string_view key, double old_value,
                                double new_value, double factor) {
    if (!std::isfinite(new_value) || !std::isfinite(factor))
        return fail(std::string(non_finite_geometry_message));
    const bool moved = std::abs(old_value - new_value) >= 1e-8;
    // The offset is chosen so that old_value * factor + offset gives new_value: going from 0.25 to
    // 0.6 with factor 2 records an offset of 0.1. A changed factor is recorded even when the value
    // stays put, as a stored 0 does under scaling, because keys with other values still have to
    // scale.
    if (moved || std::abs(factor - 1) >= 1e-8)
        records.push_back({code, factor, new_value - old_value * factor, new_value});
    if (moved) {
        json::Value* object = values.find(object_key);
        if (object == nullptr || !object->is_object())
            object = &values.as_object().set(object_key, json::Object{});
        object->as_object().set(key, json::Value::from_double(new_value));
    }
    return {};
}

// A motion track of exactly this layout places the element at the time.
void place_by_motion(const OrganizeContext& context, const json::Value& element, LayoutPair layout,
                     json::Value& values) {
    const json::Value* entries = context.current_timeline->find("respAnims");
    if (entries == nullptr || !entries->is_array() || !values.is_object())
        return;
    const json::Value* entry = nullptr;
    for (const json::Value& candidate : entries->as_array())
        if (candidate.is_object() && layout_ids(candidate) == layout) {
            entry = &candidate;
            break;
        }
    const json::Value* animations = entry ? entry->find("animations") : nullptr;
    if (animations == nullptr || !animations->is_array())
        return;
    const json::Value reference = element_id_value(element, context.layer);
    for (const json::Value& animation : animations->as_array()) {
        const json::Value* id = animation.find("element_id");
        // Only the first animation of this element counts, and in it only the first track of type
        // 6. If that track gives no sample, the values keep the translation they came with.
        if (id == nullptr || !(*id == reference))
            continue;
        const json::Value* tracks = animation.find("keyframes");
        if (tracks == nullptr || !tracks->is_array())
            return;
        for (const json::Value& track : tracks->as_array()) {
            const json::Value* type = track.find("type");
            if (type == nullptr || type->as_integer() != 6)
                continue;
            if (const std::optional<MotionSample> point = sample_track_at(track, context.time)) {
                const std::string_view key = transform_key(values);
                json::Value* t = values.find(key);
                if (t == nullptr || !t->is_object())
                    t = &values.as_object().set(key, json::Object{});
                t->as_object().set("translateX", json::Value::from_double(point->x));
                t->as_object().set("translateY", json::Value::from_double(point->y));
            }
            return;
        }
        return;
    }
}

// Where each id first appears below a root, in find_element_path's order:
// one walk instead of one per moved element.
void index_paths(const json::Value& node, const std::string& prefix,
                 std::map<std::int64_t, ElementPath>& paths) {
    const json::Value* children = node.find("children");
    if (children == nullptr || !children->is_array())
        return;
    const json::Array& list = children->as_array();
    for (std::size_t i = 0; i < list.size(); ++i) {
        // For the first child of the third top element, path is /children/2/children/0 and prefix
        // is /children/2.
        std::string path = prefix + "/children/" + std::to_string(i);
        // try_emplace keeps the first place found for a duplicate id, and a parent is entered
        // before its children.
        if (const std::optional<std::int64_t> id = integer_id(list[i]))
            paths.try_emplace(*id, ElementPath{path, prefix, i});
        index_paths(list[i], path, paths);
    }
}

// layout_values_at_time returns the stored values of such an element without sampling it.
bool is_layer_root(const json::Value& element) {
    const json::Value* type = element.find("type");
    return (type != nullptr && type->as_integer() == 8) || element.find("timelines") != nullptr;
}

std::optional<std::int64_t> id_of(const json::Value* element) {
    return element ? integer_id(*element) : std::nullopt;
}

// The elements on a location, top down, the root excluded.
std::vector<const json::Value*> elements_on(const json::Value& root, std::string_view location) {
    std::vector<const json::Value*> chain;
    const json::Value* node = &root;
    constexpr std::string_view step = "/children/";
    while (!location.empty() && node != nullptr) {
        // The location must be a run of /children/N steps as index_paths builds them, since the
        // prefix is cut off without being compared. From /children/2/children/0 the first pass
        // takes index 2 and leaves /children/0. A step to a child that does not exist appends null
        // and ends the walk, so a null can only be the last entry.
        location.remove_prefix(step.size());
        const std::size_t end = location.find('/');
        const std::size_t index = std::stoul(std::string(location.substr(0, end)));
        location = end == std::string_view::npos ? std::string_view{} : location.substr(end);
        const json::Value* children = node->find("children");
        node = children && children->is_array() && index < children->as_array().size()
                   ? &children->as_array()[index]
                   : nullptr;
        chain.push_back(node);
    }
    return chain;
}

const json::Value* element_at(const json::Value& root, std::string_view location) {
    if (location.empty())
        return &root;
    // A non-empty location yields at least one entry, so back() is valid, but the entry itself can
    // be null.
    return elements_on(root, location).back();
}

using Vector = std::array<double, 3>;

Vector cross(const Vector& a, const Vector& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vector& a, const Vector& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
double length(const Vector& a) {
    return std::sqrt(dot(a, a));
}

// Rotation, scale and skews belong together: rotation_scale_matrix needs all of them to rebuild
// the linear part. The skews are in degrees.
struct FittedLinear {
    DecomposedTransform rotation_scale;
    double skew_x = 0;
    double skew_y = 0;
};

// Rotations and scales (with the sampled skews, else with a horizontal skew)
// reproducing the wanted linear part, or nothing.
std::optional<FittedLinear> fit_linear(const AffineTransform& wanted, double skew_x,
                                       double skew_y) {
    FittedLinear plain{decompose_transform(wanted.linear), skew_x, skew_y};
    // The first attempt keeps the sampled skews, so an element that is merely rotated or scaled by
    // the move does not get new ones. The decomposition yields rotation and scale only, so the
    // matrix is rebuilt and compared before it is accepted.
    if (same_linear_part(wanted, rotation_scale_matrix(plain.rotation_scale, skew_x, skew_y)))
        return plain;
    const auto& m = wanted.linear;
    // The nine numbers are stored row by row, so a column takes every third one.
    const Vector c0{m[0], m[3], m[6]}, c1{m[1], m[4], m[7]}, c2{m[2], m[5], m[8]};
    const double sx = length(c0);
    const Vector n = cross(c0, c1);
    // A zero first column, or first two columns that are parallel, leave no axes to build a
    // rotation from. Passing the test also keeps sy below from being zero, since length(n) equals
    // sx * sy.
    if (!(sx > 1e-12 && length(n) > 1e-12))
        return std::nullopt;
    const Vector u{c0[0] / sx, c0[1] / sx, c0[2] / sx};
    const Vector w{n[0] / length(n), n[1] / length(n), n[2] / length(n)};
    // Completes three perpendicular unit axes: u along the first column, w at right angles to the
    // first two columns, and v in their plane.
    const Vector v = cross(w, u);
    // The rotation with columns u, v, w.
    FittedLinear skewed;
    skewed.rotation_scale =
        decompose_transform({u[0], v[0], w[0], u[1], v[1], w[1], u[2], v[2], w[2]});
    // The part of the second column along v is its scale, and the part along u is the skew.
    // Columns (2,0,0), (1,1,0) and (0,0,1) give sx 2, sy 1 and a skew of atan(1/1), which is 45
    // degrees.
    const double sy = dot(c1, v);
    skewed.rotation_scale.scale_x = sx;
    skewed.rotation_scale.scale_y = sy;
    skewed.rotation_scale.scale_z = dot(c2, w);
    skewed.skew_x = std::atan(dot(c1, u) / sy) * degrees_per_radian;
    skewed.skew_y = 0;
    // Any part of the third column that is not along w has been dropped by now, so a matrix that
    // has one fails this comparison and gets no fit.
    if (same_linear_part(wanted, rotation_scale_matrix(skewed.rotation_scale, skewed.skew_x, 0)))
        return skewed;
    return std::nullopt;
}

// Turns a pixel change of one path member into a factor and an offset in that member's own unit.
// Outside the percent and automatic cases below, the change is simply added.
Result<void> fit_axis(std::vector<GeometryRemap>& records, json::Value& values,
                      std::string_view key, std::string_view unit_key, int code, double change,
                      double old_container, double new_container, bool is_size, double old_size,
                      double new_size, double automatic_ratio, const json::Value* sampled_path) {
    const json::Value* path = values.find("path");
    const double stored = number_or(path, key, 0);
    const json::Value* unit_value = path ? path->find(unit_key) : nullptr;
    const std::int64_t unit = unit_value ? unit_value->as_integer().value_or(0) : 0;
    double factor = 1;
    double offset = change;
    if (unit == unit_code::percent) {
        if (std::abs(new_container) >= 1e-8) {
            // A percentage is held as a fraction of the container. 0.25 of 400 is 100 pixels;
            // after a change of 20 in a container of 200, the factor is 2 and the offset 0.1,
            // which gives 0.6, or 120 pixels.
            factor = old_container / new_container;
            offset = change / new_container;
        } else if (std::abs(new_container - old_container) < 1e-8 && std::abs(change) < 1e-8) {
            // Both containers are zero and no pixels change, so the fraction can stay. In the
            // remaining case no fraction of a zero container could give the wanted size.
            factor = 1;
            offset = 0;
        } else {
            return fail("Cannot fit percentage geometry into a zero dimension");
        }
    } else if (unit == unit_code::automatic && is_size && old_size != new_size) {
        // An automatic size moves by the gap between the new ratio and the sampled one, not by
        // pixels: with a ratio of 2 and a sampled 1.5 the offset is 0.5.
        offset = automatic_ratio - number_or(sampled_path, key, 0);
    }
    return set_geometry_value(records, code, values, "path", key, stored, stored * factor + offset,
                              factor);
}

} // namespace

// The values come from the layout's own entry, else from the base entry, else from the element
// itself. The result is a copy, so sampling into it leaves the tree as it was.
json::Value layout_values_at_time(const OrganizeContext& context, const json::Value& element,
                                  LayoutPair layout) {
    const json::Value* entries = element.find("respProps");
    const json::Value* entry = layout_entry(entries, layout);
    if (entry == nullptr)
        entry = layout_entry(entries, LayoutPair{});
    const json::Value* values = entry ? entry->find("values") : &element;
    if (values == nullptr)
        values = &element;
    // The null test also covers place_by_motion, which reads current_timeline without checking it.
    if (is_layer_root(element) || context.current_timeline == nullptr)
        return *values;
    json::Value sampled = sample_properties(*context.current_timeline, layout, context.layer,
                                            element, *values, context.time)
                              .values;
    // Comes after the sampling, so the motion track has the last word on translateX and
    // translateY.
    place_by_motion(context, element, layout, sampled);
    return sampled;
}

double border_offset(const json::Value& element, const json::Value& values) {
    const json::Value* type = element.find("type");
    const std::optional<std::int64_t> code = type ? type->as_integer() : std::nullopt;
    // For these four types the border neither widens the outer box nor shifts the children,
    // whatever width is stored.
    if (code == 4 || code == 5 || code == 9 || code == 11)
        return 0;
    return border_width(&values);
}

// The parent's border goes into p.local only. p.left and p.top leave it out, so a caller that
// works from them has to add it, as reparent_geometry does with to.border.
LocalPlacement local_placement(const json::Value& element, const json::Value& values,
                               PixelSize container, double parent_border) {
    LocalPlacement p;
    const json::Value* path = values.find("path");
    static const json::Value no_path = json::Object{};
    p.rect = element_rect_pixels(path && path->is_object() ? *path : no_path, container);
    p.border = border_offset(element, values);
    const json::Value* pin_value = path ? path->find("coordinateType") : nullptr;
    const std::int64_t pin = pin_value ? pin_value->as_integer().value_or(0) : 0;
    const double outer_width = p.rect.width + 2 * p.border;
    const double outer_height = p.rect.height + 2 * p.border;
    // Pins 1 and 2 count l from the right edge, pins 2 and 3 count t from the bottom. In a
    // container 500 wide, an element 100 wide with a border of 5 is 110 wide outside, so with pin
    // 1 an l of 20 puts its left at 370.
    p.left = pin == 1 || pin == 2 ? container.width - outer_width - p.rect.left : p.rect.left;
    p.top = pin == 2 || pin == 3 ? container.height - outer_height - p.rect.top : p.rect.top;
    const TransformValues t = read_transform_values(transform_object(values));
    // The x and y origins are fractions of the outer size, border included, while the z origin is
    // used as it stands.
    p.origin_x = t.origin_x * outer_width;
    p.origin_y = t.origin_y * outer_height;
    p.origin_z = t.origin_z;
    p.element = transform_matrix(t);
    // Read from the right: the origin is moved to zero, the element's transform is applied there,
    // and the result is put at its place in the parent. Another order would rotate and scale
    // around the wrong point.
    p.local = AffineTransform::translate(p.left + parent_border + p.origin_x,
                                         p.top + parent_border + p.origin_y, p.origin_z) *
              p.element * AffineTransform::translate(-p.origin_x, -p.origin_y, -p.origin_z);
    return p;
}

// Walks down from the root and gathers two separate results. The offsets add up plain box
// positions without any transform and serve to correct the path; the matrix includes the
// transforms and serves to correct the element's own transform. An empty location gives the root's
// container and border.
LocationMatrix location_matrix(const OrganizeContext& context, const json::Value& root,
                               std::string_view location, LayoutPair layout,
                               std::optional<std::int64_t> common_ancestor) {
    LocationMatrix result;
    const json::Value root_values = layout_values_at_time(context, root, layout);
    const json::Value* root_path = root_values.find("path");
    if (root_path != nullptr && root_path->is_object()) {
        const PixelRect box = element_rect_pixels(*root_path, context.stage);
        result.container = {box.width, box.height};
    } else {
        // A root without a path is taken to be as large as the stage.
        result.container = context.stage;
    }
    result.border = border_offset(root, root_values);
    for (const json::Value* child : elements_on(root, location)) {
        if (child == nullptr)
            break;
        const json::Value values = layout_values_at_time(context, *child, layout);
        const LocalPlacement p = local_placement(*child, values, result.container, result.border);
        // At the shared ancestor the matrix starts afresh, so it maps into that ancestor's own
        // space. What lies above counts as equal on both sides and would cancel out, and a
        // singular transform there cannot prevent the inversion in reparent_geometry. The offsets
        // still run from the root, since only their difference is used.
        if (common_ancestor && integer_id(*child) == common_ancestor)
            result.matrix = AffineTransform{};
        else
            result.matrix = result.matrix * p.local;
        result.offset_x += p.left + p.border;
        result.offset_y += p.top + p.border;
        // Children are measured against the inner box, without the border. This is set last
        // because the element's own placement still needs its parent's container.
        result.container = {p.rect.width, p.rect.height};
        result.border = p.border;
    }
    return result;
}

Result<std::vector<GeometryRemap>> fit_path_geometry(json::Value& values, PixelSize old_container,
                                                     PixelSize new_container, double dx, double dy,
                                                     PixelSize old_size, PixelSize new_size,
                                                     const json::Value& sampled) {
    std::vector<GeometryRemap> records;
    if (!values.is_object())
        return records;
    const json::Value* path = values.find("path");
    const json::Value* pin_value = path ? path->find("coordinateType") : nullptr;
    const std::int64_t pin = pin_value ? pin_value->as_integer().value_or(0) : 0;
    const json::Value* sampled_path = sampled.find("path");
    // A height of nearly zero gives a ratio of 0 in place of a division that could end in
    // infinity.
    const double ratio = std::abs(new_size.height) < 1e-8 ? 0 : new_size.width / new_size.height;

    const double u = new_size.width - old_size.width;
    const bool from_right = pin == 1 || pin == 2;
    // Counted from the right, the distance also takes in the change of the container's width and
    // of the element's own. Going from 500 to 300 with dx -40 and an equal size gives 300 - 500 +
    // 40 = -160, so an l of 200 becomes 40.
    const double v = from_right ? new_container.width - old_container.width - dx - u : dx;
    // The pinned side selects the code, so the record reaches only keys counted from the same
    // side: 1 for the right, 0 for the left.
    KESMO_TRY(fit_axis(records, values, "l", "unitX", from_right ? 1 : 0, v, old_container.width,
                       new_container.width, false, 0, 0, 0, sampled_path));
    KESMO_TRY(fit_axis(records, values, "w", "unitW", 4, u, old_container.width,
                       new_container.width, true, old_size.width, new_size.width, ratio,
                       sampled_path));

    const double uh = new_size.height - old_size.height;
    const bool from_bottom = pin == 2 || pin == 3;
    const double vh = from_bottom ? new_container.height - old_container.height - dy - uh : dy;
    KESMO_TRY(fit_axis(records, values, "t", "unitY", from_bottom ? 3 : 2, vh, old_container.height,
                       new_container.height, false, 0, 0, 0, sampled_path));
    KESMO_TRY(fit_axis(records, values, "h", "unitH", 5, uh, old_container.height,
                       new_container.height, true, old_size.height, new_size.height, ratio,
                       sampled_path));
    return records;
}

// new_root must hold the moved elements with geometry still in terms of the old parent, because
// each change is added to the number stored there. For the same reason an id may be listed only
// once.
Result<GeometryRemaps> reparent_geometry(const OrganizeContext& context,
                                         const json::Value& old_root, json::Value& new_root,
                                         std::span<const std::int64_t> element_ids,
                                         bool positions_only) {
    GeometryRemaps remaps;
    std::map<std::int64_t, ElementPath> old_paths;
    std::map<std::int64_t, ElementPath> new_paths;
    index_paths(old_root, {}, old_paths);
    // Writes below change values only, never the tree, so the paths hold.
    index_paths(new_root, {}, new_paths);
    for (const std::int64_t id : element_ids) {
        const auto old_found = old_paths.find(id);
        if (old_found == old_paths.end())
            return fail("Missing former child");
        const auto new_found = new_paths.find(id);
        if (new_found == new_paths.end())
            return fail("Missing destination child");
        const ElementPath* before = &old_found->second;
        const ElementPath* after = &new_found->second;
        // The parent's path alone does not settle it, as a different group may now stand at that
        // place; its id has to agree too.
        if (before->parent_path == after->parent_path &&
            id_of(element_at(old_root, before->parent_path)) ==
                id_of(element_at(new_root, after->parent_path)))
            continue;

        // The deepest group both parent chains share, by id.
        std::optional<std::int64_t> common;
        {
            const auto old_chain = elements_on(old_root, before->parent_path);
            const auto new_chain = elements_on(new_root, after->parent_path);
            // Goes down both chains in step and stops at the first missing or differing id. Chains
            // 7, 12, 20 and 7, 12, 31 give 12. With nothing shared, common stays empty and both
            // matrices run from the root.
            for (std::size_t i = 0; i < old_chain.size() && i < new_chain.size(); ++i) {
                const std::optional<std::int64_t> a = id_of(old_chain[i]);
                if (!a || a != id_of(new_chain[i]))
                    break;
                common = a;
            }
        }

        const json::Value* old_element = element_at(old_root, before->path);
        json::Value* new_element = new_root.at_pointer(after->path);
        const json::Value* entries = old_element->find("respProps");
        if (entries == nullptr || !entries->is_array())
            continue;
        for (const json::Value& entry : entries->as_array()) {
            const LayoutPair layout = layout_ids(entry);
            const LocationMatrix from =
                location_matrix(context, old_root, before->parent_path, layout, common);
            const LocationMatrix to =
                location_matrix(context, new_root, after->parent_path, layout, common);
            const json::Value sampled = layout_values_at_time(context, *old_element, layout);
            const LocalPlacement placed =
                local_placement(*old_element, sampled, from.container, from.border);
            // A layout that the destination element has no entry for is skipped and gets no
            // records.
            json::Value* target_entry = mutable_layout_entry(*new_element, layout);
            json::Value* target = target_entry ? target_entry->find("values") : nullptr;
            if (target == nullptr || !target->is_object())
                continue;
            // With the old parent at 100 and the new one at 60, dx is 40: an element at left 30
            // goes to 70 and stays at 130.
            const double dx = from.offset_x - to.offset_x;
            const double dy = from.offset_y - to.offset_y;
            const PixelSize size{placed.rect.width, placed.rect.height};
            std::vector<GeometryRemap> records = KESMO_TRY(fit_path_geometry(
                *target, from.container, to.container, dx, dy, size, size, sampled));

            if (!positions_only) {
                // The new local matrix must satisfy to.matrix * local = from.matrix *
                // placed.local. local_placement builds a local matrix as position, transform, then
                // origin moved back, so undoing the position on the left and the origin on the
                // right leaves the wanted transform. placed.left + dx is the left that the
                // corrected path gives.
                const AffineTransform place = AffineTransform::translate(
                    -(placed.left + dx + to.border + placed.origin_x),
                    -(placed.top + dy + to.border + placed.origin_y), -placed.origin_z);
                const std::optional<AffineTransform> into = to.matrix.inverse();
                // A parent chain that flattens an axis, such as one with a scale of 0, has no
                // inverse, so no transform of the element could restore its place.
                if (!into)
                    return fail("Cannot reparent into a singular transform");
                const AffineTransform wanted =
                    place * *into * from.matrix * placed.local *
                    AffineTransform::translate(placed.origin_x, placed.origin_y, placed.origin_z);

                const TransformValues was = read_transform_values(transform_object(sampled));
                const std::string_view transform_name = transform_key(*target);
                auto write = [&](int code, std::string_view key, double value, double sampled_value,
                                 double fallback) -> Result<void> {
                    // The change is measured from the sampled value but added to the stored one.
                    // Stored 0, sampled 50 and wanted 80 store 30 with an offset of 30, so the key
                    // that gave 50 gives 80. The transform object is looked up on each call
                    // because an earlier write may have created it.
                    const double stored = number_or(target->find(transform_name), key, fallback);
                    return set_geometry_value(records, code, *target, transform_name, key, stored,
                                              stored + (value - sampled_value), 1);
                };
                KESMO_TRY(write(84, "translateX", wanted.translation[0], was.translate_x, 0));
                KESMO_TRY(write(85, "translateY", wanted.translation[1], was.translate_y, 0));
                KESMO_TRY(write(86, "translateZ", wanted.translation[2], was.translate_z, 0));

                bool unchanged = true;
                // One matrix can be split into different angles and scales, so refitting an
                // unchanged linear part could write new values with no visible effect.
                for (std::size_t i = 0; i < 9; ++i)
                    unchanged =
                        unchanged && std::abs(wanted.linear[i] - placed.element.linear[i]) < 1e-8;
                if (!unchanged) {
                    const std::optional<FittedLinear> fitted =
                        fit_linear(wanted, was.skew_x, was.skew_y);
                    if (!fitted)
                        return fail("The new parent requires a shear outside the element's "
                                    "transform axes");
                    const DecomposedTransform& d = fitted->rotation_scale;
                    KESMO_TRY(write(87, "rotateX", d.rotate_x, was.rotate_x, 0));
                    KESMO_TRY(write(88, "rotateY", d.rotate_y, was.rotate_y, 0));
                    KESMO_TRY(write(11, "rotate", d.rotate, was.rotate, 0));
                    KESMO_TRY(write(7, "scaleX", d.scale_x, was.scale_x, 1));
                    KESMO_TRY(write(8, "scaleY", d.scale_y, was.scale_y, 1));
                    KESMO_TRY(write(89, "scaleZ", d.scale_z, was.scale_z, 1));
                    KESMO_TRY(write(9, "skewX", fitted->skew_x, was.skew_x, 0));
                    KESMO_TRY(write(10, "skewY", fitted->skew_y, was.skew_y, 0));
                }
            }
            // Stored even when empty; the keyframe step then finds the entry and has nothing to
            // map.
            remaps[{id, layout}] = std::move(records);
        }

        // Layouts whose channel now differs from the base layout own it.
        const auto base_records = remaps.find({id, LayoutPair{}});
        json::Value* new_entries = new_element->find("respProps");
        if (new_entries == nullptr || !new_entries->is_array())
            continue;
        // A second pass, because the base entry may come after other layouts in the array and its
        // records have to be complete before anything is compared with them.
        for (json::Value& entry : new_entries->as_array()) {
            const LayoutPair layout = layout_ids(entry);
            const auto recorded = remaps.find({id, layout});
            json::Value* values = entry.find("values");
            if (layout.is_base() || recorded == remaps.end() || values == nullptr ||
                !values->is_object())
                continue;
            for (const GeometryRemap& record : recorded->second) {
                // Stays false when the base has no record for this code, so a channel that changed
                // only in this layout gets its slot as well.
                bool same_as_base = false;
                if (base_records != remaps.end())
                    for (const GeometryRemap& base : base_records->second)
                        same_as_base =
                            same_as_base || (base.code == record.code &&
                                             std::abs(base.new_value - record.new_value) < 1e-8);
                if (!same_as_base)
                    KESMO_TRY(add_inherit_slot(*values, record.code));
            }
        }
    }
    return remaps;
}

} // namespace kesmo::project
