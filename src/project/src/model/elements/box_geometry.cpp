/*
 * Rewrites an element's position, size and pinned corner for one layout at a time, converting
 * between pixels, percentages and automatic sizes so that the box keeps its place. A snapshot of
 * each layout's values is taken first, and values_at_playhead samples the same layouts at a moment
 * of the timeline. set_box_member and set_pin then read the old state from these two maps and
 * write to the values they are handed. When one edit changes both, the box members come before the
 * pin, because set_pin leaves a given position alone and reads the unit already written.
 */
#include <cmath>
#include <limits>

#include <kesmo/project/model/animation/sampling.hpp>
#include <kesmo/project/model/elements/box_geometry.hpp>
#include <kesmo/project/records/element_record.hpp>
#include <kesmo/project/records/layout_write.hpp>
#include <kesmo/project/records/value_checks.hpp>

namespace kesmo::project {

namespace {

constexpr std::string_view no_parent_dimension = "The parent has no dimension for this percentage";

const json::Value& path_of(const json::Value& values) {
    static const json::Value none;
    const json::Value* path = values.find(keys::values::path);
    return path != nullptr ? *path : none;
}

// The box of a layout's values for writing: created when missing or not an
// object.
json::Object& writable_path(json::Value& values) {
    json::Value& path = values.as_object()[keys::values::path];
    if (!path.is_object())
        path = json::Object{};
    return path.as_object();
}

// Members are numbered as in rect_member: x, y, width, height. Even ones therefore measure along
// the parent's width and odd ones along its height.
double extent_on_axis(PixelSize size, int member) {
    return member % 2 == 0 ? size.width : size.height;
}

double rect_member(const PixelRect& rect, int member) {
    const double members[4] = {rect.left, rect.top, rect.width, rect.height};
    return members[member];
}

// The values that measure a layout's present box: sampled at the playhead
// when there is one, else the snapshot's.
const json::Value* measured_values(const LayoutValues& snapshot, const LayoutValues& at_playhead,
                                   LayoutPair layout) {
    // The result is null only for a layout in neither map. set_box_member and set_pin dereference
    // it unchecked, which works because both have already found the layout in the snapshot.
    if (auto sampled = at_playhead.find(layout); sampled != at_playhead.end())
        return &sampled->second;
    if (auto stored = snapshot.find(layout); stored != snapshot.end())
        return &stored->second;
    return nullptr;
}

// The bounds of a box member: any finite number for x and y, none below 0 for
// width and height.
Result<double> check_member_value(int member, const json::Value& value) {
    const double lowest = member < 2 ? std::numeric_limits<double>::lowest() : 0;
    return expect_number_between(value, lowest, std::numeric_limits<double>::max());
}

// A converted value that no finite number holds (a box of overflowing
// size) is refused rather than written as null.
Result<void> check_finite(int member, const json::Value& value) {
    if (value.is_null())
        KESMO_TRY(check_member_value(member, value));
    return {};
}

// Together with anchored_bottom this numbers the corners clockwise: 1 is top right, 2 bottom right
// and 3 bottom left. Other numbers, 0 included, count as top left.
bool anchored_right(std::int64_t pin) {
    return pin == 1 || pin == 2;
}
bool anchored_bottom(std::int64_t pin) {
    return pin == 2 || pin == 3;
}

} // namespace

LayoutValues layout_values_snapshot(const json::Value& element) {
    LayoutValues snapshot;
    const json::Value* entries = element.find(keys::element::resp_props);
    if (entries == nullptr || !entries->is_array() || entries->as_array().empty()) {
        snapshot.emplace(LayoutPair{}, element);
        return snapshot;
    }
    static const json::Value none;
    for (const json::Value& entry : entries->as_array()) {
        const json::Value* values = entry.find(keys::layout::values);
        snapshot.emplace(layout_ids(entry), values != nullptr ? *values : none);
    }
    return snapshot;
}

LayoutValues values_at_playhead(const json::Value& element, const LayoutValues& snapshot,
                                const Playhead& playhead) {
    LayoutValues sampled;
    for (const auto& [layout, values] : snapshot)
        sampled.emplace(layout, sample_properties(playhead.timeline, layout, playhead.layer,
                                                  element, values, playhead.time_ms)
                                    .values);
    return sampled;
}

PixelSize outer_box_size(const json::Value& values, PixelSize inner) {
    double grow = 0;
    const json::Value* style = values.at_pointer("/border/style");
    if (style != nullptr && style->as_integer().value_or(0) != 0) {
        const json::Value* width = values.at_pointer("/border/width");
        const auto number = width != nullptr ? width->as_double() : std::nullopt;
        // The border counts on both sides: 100 by 50 with a border of 3 measures 106 by 56. A
        // styled border without a finite width adds 1 per side.
        grow = number && std::isfinite(*number) ? 2 * *number : 2;
    }
    return {inner.width + grow, inner.height + grow};
}

double path_box_offset(const json::Value& values, PixelSize parent, int axis) {
    const PixelRect rect = element_rect_pixels(path_of(values), parent);
    const PixelSize outer = outer_box_size(values, {rect.width, rect.height});
    // The gap between the outer box and the parent's far edge: a parent of 800, left 100, width
    // 200 and border 3 give 800 - 100 - 206 = 494.
    return axis == 0 ? parent.width - rect.left - outer.width
                     : parent.height - rect.top - outer.height;
}

void set_if_changed(json::Value& stored, json::Value replacement) {
    if (stored == replacement)
        return;
    // Keeps the stored number when the difference is mere rounding noise: 200 against
    // 200.00000000001 stays 200.
    if (stored.is_number() && replacement.is_number() &&
        std::fabs(*stored.as_double() - *replacement.as_double()) < 1e-10)
        return;
    stored = std::move(replacement);
}

// The old state comes from change and not from values, which may already hold members written
// earlier in the same edit. member must be 0 to 3, as it indexes the keys, the units and the
// rectangle.
Result<void> set_box_member(int member, const BoxChange& change, json::Value& values,
                            LayoutPair layout) {
    const BoxMemberKeys& box = box_members[static_cast<std::size_t>(member)];
    auto stored = change.snapshot.find(layout);
    if (stored == change.snapshot.end())
        return fail(std::string(missing_layout_message));

    // 1-3. Old units, the present box in pixels and the new unit.
    const auto old_units = element_rect_units(path_of(stored->second));
    const std::int64_t old_unit = old_units[static_cast<std::size_t>(member)];
    const PixelSize parent = container_size_in(change.parent_sizes, layout);
    const PixelRect present = element_rect_pixels(
        path_of(*measured_values(change.snapshot, change.at_playhead, layout)), parent);
    auto unit_of = [&](int index) {
        return change.new_units[static_cast<std::size_t>(index)].value_or(
            old_units[static_cast<std::size_t>(index)]);
    };
    const std::int64_t unit = unit_of(member);
    // An automatic side takes its size from the other, so one of them must be fixed. The test uses
    // the units as they will be after the edit.
    if (unit_of(2) == unit_code::automatic && unit_of(3) == unit_code::automatic)
        return fail("Width and height cannot both be automatic");

    // 4-5. Nothing to write without a new unit, a derived value or a given one.
    std::optional<double> derived;
    if (change.derived_member == member)
        if (auto found = change.derived.find(layout); found != change.derived.end())
            derived = found->second;
    const json::Value* given = change.change.find(box.name);
    if (unit == old_unit && !derived && given == nullptr)
        return {};

    // 6. The value to store.
    json::Value value;
    const double present_pixels = rect_member(present, member);
    // A derived value wins over a given one and is stored without conversion, so it must already
    // be in the form that the new unit stores.
    if (derived) {
        value = json::Value::from_double(*derived);
    } else if (unit == unit_code::automatic) {
        // A finite size sent for an automatic side is refused unless it is within 1e-6 of the
        // present pixels.
        if (given != nullptr) {
            auto number = given->as_double();
            if (number && std::isfinite(*number) && std::fabs(*number - present_pixels) >= 1e-6)
                return fail("An automatic size follows the other side");
        }
        if (old_unit == unit_code::automatic)
            return {};
        // An automatic side stores the ratio of width to height in place of a length: 300 by 150
        // gives 2. A height of 0 gives 0 instead of a division by zero.
        value = json::Value::from_double(present.height != 0 ? present.width / present.height : 0);
    } else if (given != nullptr) {
        KESMO_TRY(check_member_value(member, *given));
        value = stored_length(*given,
                              unit == unit_code::percent ? LengthUnit::Percent : LengthUnit::Px);
    } else if (unit == unit_code::percent) {
        // A change of unit alone converts the present pixels, so 200 in a parent of 800 becomes
        // 0.25. The negated test also refuses a NaN extent.
        const double extent = extent_on_axis(parent, member);
        if (!(extent > 0))
            return fail(std::string(no_parent_dimension));
        value = json::Value::from_double(present_pixels / extent);
    } else {
        value = json::Value::from_double(present_pixels);
    }

    KESMO_TRY(check_finite(member, value));

    // 7-8. The unit, then the value.
    json::Object& path = writable_path(values);
    if (unit != old_unit)
        path.set(box.unit_key, json::Value::integer(unit));
    set_if_changed(path[box.key], std::move(value));

    // 9. A new height drops the stored minimum text height.
    if (member == 3 && (given != nullptr || derived)) {
        // Compared with the snapshot, since path already holds the new height. A height that
        // set_if_changed left alone keeps its minimum.
        const json::Value* before = path_of(stored->second).find(box.key);
        const json::Value* after = path.find(box.key);
        if (before == nullptr || *before != *after)
            take_text_min_height(values);
    }
    return {};
}

Result<void> set_pin(const PinChange& change, json::Value& values, LayoutPair layout) {
    auto stored = change.snapshot.find(layout);
    if (stored == change.snapshot.end())
        return fail(std::string(missing_layout_message));
    const json::Value* old_pin_value = path_of(stored->second).find(keys::path::coordinate_type);
    const std::int64_t old_pin =
        old_pin_value != nullptr ? old_pin_value->as_integer().value_or(0) : 0;
    if (old_pin == change.pin)
        return {};

    const PixelSize parent = container_size_in(change.parent_sizes, layout);
    // An axis needs a new position only if its edge changes: pin 0 to 1 flips x alone, while 0 to
    // 2 flips both.
    const bool moved[2] = {anchored_right(old_pin) != anchored_right(change.pin),
                           anchored_bottom(old_pin) != anchored_bottom(change.pin)};
    for (int axis = 0; axis < 2; ++axis) {
        if (!moved[axis])
            continue;
        const BoxMemberKeys& box = box_members[static_cast<std::size_t>(axis)];
        // A position the change gives for this layout is written by the
        // geometry writer and kept.
        const bool given_here =
            change.change.find(box.name) != nullptr &&
            (layout == change.current ||
             (change.current.is_base() && !has_inherit_flag(stored->second, box.slot)));
        // With no position given, the measured box is expressed as a distance from the new edge.
        // An edit of the base layout also counts as giving the position to layouts that lack the
        // inherit flag for this slot.
        if (!given_here) {
            const json::Value& measured =
                *measured_values(change.snapshot, change.at_playhead, layout);
            double offset = path_box_offset(measured, parent, axis);
            json::Object& path = writable_path(values);
            // Taken from the values being written, so a unit changed earlier in the same edit
            // counts. In percent, an offset of 494 in a parent of 800 becomes 0.6175.
            const json::Value* unit = path.find(box.unit_key);
            if (unit != nullptr && unit->as_integer() == unit_code::percent) {
                const double extent = extent_on_axis(parent, axis);
                if (!(extent > 0))
                    return fail(std::string(no_parent_dimension));
                offset /= extent;
            }
            json::Value position = json::Value::from_double(offset);
            KESMO_TRY(check_finite(axis, position));
            set_if_changed(path[box.key], std::move(position));
        }
        if (layout == change.current && !change.current.is_base())
            KESMO_TRY(add_inherit_slot(values, box.slot));
    }
    // Written after both axes, so a failed conversion leaves the old pin in values.
    writable_path(values).set(keys::path::coordinate_type, json::Value::integer(change.pin));
    return {};
}

} // namespace kesmo::project
