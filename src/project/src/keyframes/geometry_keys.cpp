/*
 * Rewrites an element's position and size keyframes after its units or its pin have changed, so
 * that they keep describing the same pixels. It first compares the record before and after for
 * each layout and lists the box channels that differ, with the parent and outer sizes needed to
 * convert them. It then goes through the selected scenes and their timelines, converts the
 * matching channels and, if asked, those of presets. A timeline whose keys were converted gets its
 * duration refreshed. The JSON is edited in place, so an error can come after some keys have been
 * rewritten.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/keyframes/geometry_keys.hpp>
#include <kesmo/project/model/animation/channel_record.hpp>
#include <kesmo/project/model/animation/playback_timing.hpp>
#include <kesmo/project/model/animation/sampling.hpp>
#include <kesmo/project/model/animation/timeline_content_end.hpp>
#include <kesmo/project/model/elements/box_geometry.hpp>
#include <kesmo/project/records/breakpoints.hpp>
#include <kesmo/project/records/catalogue.hpp>
#include <kesmo/project/records/element_record.hpp>
#include <kesmo/project/records/layout_write.hpp>

namespace kesmo::project {

namespace {

namespace channel_types = kesmo::project::channel;

// Never gives null: an entry without values yields a shared null value, which callers can
// dereference and search. It is static so that the pointer stays valid after the return.
const json::Value* values_of(const json::Value& entry) {
    static const json::Value none;
    const json::Value* values = entry.find(keys::layout::values);
    return values != nullptr ? values : &none;
}

const json::Value& path_of(const json::Value& values) {
    static const json::Value none;
    const json::Value* path = values.find(keys::values::path);
    return path != nullptr ? *path : none;
}

// The channel types of the four box members under a layout's pin.
std::array<int, 4> box_channels(const json::Value& path) {
    // A layout without a stored pin counts as pin 0.
    const std::int64_t pin = integer_at(&path, keys::path::coordinate_type).value_or(0);
    // The order is horizontal position, vertical position, width, height. layout_changes compares
    // these index by index with the units and takes even indexes as horizontal, so the order must
    // stay.
    return {horizontal_position_channel(pin), vertical_position_channel(pin), channel_types::width,
            channel_types::height};
}

// A missing or malformed list gives null, as does an unknown id, so lookups can be chained without
// checks between them.
const json::Value* find_by_id(const json::Value* list, std::int64_t id) {
    if (list == nullptr || !list->is_array())
        return nullptr;
    for (const json::Value& item : list->as_array())
        if (integer_at(&item, "id") == id)
            return &item;
    return nullptr;
}

// The box channel changes of every layout whose units or pin differ.
std::map<LayoutPair, std::vector<GeometryChannelChange>>
layout_changes(const json::Value& document, const GeometryKeysChange& change) {
    std::map<LayoutPair, std::vector<GeometryChannelChange>> result;
    const json::Value* scene = find_by_id(document.find("scenes"), change.scene_id);
    // The timeline that the box is sampled from. It may be null, in which case the stored values
    // serve instead.
    const json::Value* sampling =
        find_by_id(scene != nullptr ? scene->at_pointer("/timelines/timelines") : nullptr,
                   change.current_timeline_id);

    const json::Value* after_entries = change.after.find(keys::element::resp_props);
    if (after_entries == nullptr || !after_entries->is_array())
        return result;
    for (const json::Value& after_entry : after_entries->as_array()) {
        const LayoutPair layout = layout_ids(after_entry);
        const json::Value* before_entry =
            layout_entry(change.before.find(keys::element::resp_props), layout);
        // A layout that did not exist before has no old unit or pin to convert from.
        if (before_entry == nullptr)
            continue;
        const json::Value& before_values = *values_of(*before_entry);
        const json::Value& after_values = *values_of(after_entry);
        const auto units_before = element_rect_units(path_of(before_values));
        const auto units_after = element_rect_units(path_of(after_values));
        const auto channels_before = box_channels(path_of(before_values));
        const auto channels_after = box_channels(path_of(after_values));
        // With the same units and the same pin, the stored key numbers keep their meaning.
        if (units_before == units_after && channels_before == channels_after)
            continue;

        const PixelSize parent = container_size_in(change.parent_sizes, layout);
        json::Value sampled;
        if (sampling != nullptr)
            sampled = sample_properties(*sampling, layout, change.layer, change.before,
                                        before_values, change.time_ms)
                          .values;
        // The box size has to be the one shown at the given time, since keys may animate it. The
        // stored values are used only when there is no timeline to sample.
        const json::Value& placed = sampling != nullptr ? sampled : before_values;
        const PixelRect rect = element_rect_pixels(path_of(placed), parent);
        const PixelSize outer = outer_box_size(placed, {rect.width, rect.height});

        std::vector<GeometryChannelChange> changes;
        for (std::size_t j = 0; j < 4; ++j) {
            // Each member is judged by itself. If only the width goes from pixels to percent, j =
            // 2 alone is listed, with the parent's width and the outer width.
            if (units_before[j] == units_after[j] && channels_before[j] == channels_after[j])
                continue;
            const bool horizontal = j % 2 == 0;
            changes.push_back({channels_before[j], channels_after[j], units_before[j],
                               units_after[j], horizontal ? parent.width : parent.height,
                               horizontal ? outer.width : outer.height});
        }
        result[layout] = std::move(changes);
    }
    return result;
}

// Drops the effectOrg items whose first element names the channel, and tells whether there were
// any.
bool remove_first_items(json::Value& entry, int channel) {
    json::Array* origins = array_at(&entry, "effectOrg");
    if (origins == nullptr)
        return false;
    auto names = [&](const json::Value& origin) {
        return origin.is_array() && !origin.as_array().empty() &&
               origin.as_array().front().as_integer() == channel;
    };
    auto end = std::remove_if(origins->begin(), origins->end(), names);
    // Has to be read before the erase, which invalidates the iterator.
    const bool removed = end != origins->end();
    origins->erase(end, origins->end());
    return removed;
}

// Makes the effectOrg items that name one channel name another. The two must differ, because the
// target's items are removed first and would otherwise be the very ones to rename.
void rename_first_items(json::Value& entry, int from, int to) {
    json::Array* origins = array_at(&entry, "effectOrg");
    if (origins == nullptr)
        return;
    const bool names_source = std::any_of(origins->begin(), origins->end(), [&](const auto& o) {
        return o.is_array() && !o.as_array().empty() && o.as_array().front().as_integer() == from;
    });
    // With nothing to rename, items that already name the target are kept.
    if (!names_source)
        return;
    // Clears the way so that the target is not named by both old and renamed items. With items
    // starting 1 and 2, a rename from 1 to 2 drops the second and turns the first into 2.
    remove_first_items(entry, to);
    for (json::Value& origin : *origins)
        if (origin.is_array() && !origin.as_array().empty() &&
            origin.as_array().front().as_integer() == from)
            origin.as_array().front() = json::Value::integer(to);
}

void remove_inherit_slot(json::Value& entry, int slot) {
    json::Array* inherit = array_at(&entry, keys::values::inherit);
    if (inherit == nullptr)
        return;
    inherit->erase(std::remove_if(inherit->begin(), inherit->end(),
                                  [&](const json::Value& v) { return v.as_integer() == slot; }),
                   inherit->end());
}

// Keeps the layout's inherit list in step with a converted channel. The current layout gets both
// slots; another layout gets both only if it already listed the source, and otherwise loses both.
[[nodiscard]] Result<void> update_inheritance(json::Value& entry, const GeometryChannelChange& c,
                                              bool current_layout) {
    if (current_layout) {
        KESMO_TRY(add_inherit_slot(entry, c.source_channel));
        return add_inherit_slot(entry, c.target_channel);
    }
    // In another layout a mere change of unit leaves the list as it is.
    if (c.source_channel == c.target_channel)
        return {};
    if (has_inherit_flag(entry, c.source_channel)) {
        KESMO_TRY(add_inherit_slot(entry, c.source_channel));
        return add_inherit_slot(entry, c.target_channel);
    }
    // The target's slot goes too, so that an entry left there does not claim the channel that has
    // just been converted.
    remove_inherit_slot(entry, c.source_channel);
    remove_inherit_slot(entry, c.target_channel);
    return {};
}

// The factor of a side that counts in percent of the parent; a parent
// without size cannot carry a percentage.
[[nodiscard]] Result<double> percent_factor(double parent_extent) {
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
    if (!(parent_extent > 0))
        return fail("Cannot convert keyframes for this dimension");
    return parent_extent;
}

// Changes the unit of a channel that keeps its type, going through pixels. Percentages are stored
// as fractions: in a parent of 800, 200 pixels become 200 * 1 / 800 = 0.25, and 0.5 becomes 0.5 *
// 800 / 1 = 400 pixels.
[[nodiscard]] Result<void> convert_same_channel(json::Value& channel, double source_factor,
                                                double target_factor) {
    json::Array* keys = array_at(&channel, "keyValues");
    if (keys == nullptr)
        return fail("Invalid keyframes");
    for (json::Value& key : *keys)
        for (std::string_view side : {"value", "valueMinus", "value_minus"}) {
            json::Value* value = key.find(side);
            // A key need not have all the sides, but a side that is present must hold a number.
            if (value == nullptr)
                continue;
            json::Value* val = value->find("val");
            auto number = finite_number(val);
            if (!number)
                return fail("Expected numeric keyframes");
            const double converted = *number * source_factor / target_factor;
            // Large numbers can overflow in the multiplication, and infinity must not reach the
            // document.
            if (!std::isfinite(converted))
                return fail("Keyframe conversion produced a non-finite value");
            *val = json::Value::from_double(converted);
        }
    return {};
}

[[nodiscard]] Result<void> convert_other_side(json::Value& channel, const GeometryChannelChange& c,
                                              double source_factor, double target_factor,
                                              std::int64_t easing_code) {
    json::Array* keys = array_at(&channel, "keyValues");
    if (keys == nullptr)
        return fail("Invalid geometry keyframes");
    for (json::Value& key : *keys) {
        auto v = finite_number(key.at_pointer("/value/val"));
        if (!v)
            return fail("Expected a numeric geometry keyframe");
        const double moved =
            (c.parent_extent - c.outer_extent - *v * source_factor) / target_factor;
        if (!std::isfinite(moved))
            return fail("Coordinate conversion produced a non-finite value");
        const json::Value value = json::Object{{"val", json::Value::from_double(moved)}};
        // Both sides of the key get the same value, so a jump that was stored at this key does not
        // survive the change of edge.
        set_key_side(key, KeySide::Value, value);
        set_key_side(key, KeySide::Before, value);
    }
    json::Array segments;
    // There is one segment between each two neighbouring keys, so n keys give n - 1. Writing the
    // test as i + 1 < size also keeps an empty list from wrapping around. Two equal neighbours get
    // hasTransition false.
    for (std::size_t i = 0; i + 1 < keys->size(); ++i)
        segments.push_back(json::Object{
            {"easingCurve", json::Value::integer(easing_code)},
            {"hasTransition", *(*keys)[i].find("value") != *(*keys)[i + 1].find("value")},
        });
    // The old segments are replaced as a whole, so every stretch takes the one easing code passed
    // in.
    channel.as_object().set("keyframeSegments", std::move(segments));
    channel.as_object().set("type", json::Value::integer(c.target_channel));
    return {};
}

} // namespace

bool scene_selected(ElementLayer layer, std::int64_t scene_id, const json::Value& scene) {
    // A layer across scenes is animated in each scene's timelines, so its edits are not bound to
    // one scene id.
    return layer == ElementLayer::Across || integer_at(&scene, "id") == scene_id;
}

// Applies the listed changes to one animation entry or preset and tells whether a channel was
// found for them. The entry is changed in place, and an error stops at the failing change.
Result<bool> convert_geometry_channels(json::Value& entry,
                                       const std::vector<GeometryChannelChange>& changes,
                                       std::int64_t easing_code, bool current_layout) {
    bool converted = false;
    for (const GeometryChannelChange& c : changes) {
        // Looked up anew for each change, since an earlier one may have erased the last channel.
        json::Array* channels = array_at(&entry, "keyframes");
        if (channels == nullptr || channels->empty())
            continue;
        auto of_type = [&](int type) {
            return std::find_if(channels->begin(), channels->end(), [&](const json::Value& ch) {
                return integer_at(&ch, "type") == type;
            });
        };
        auto found = of_type(c.source_channel);
        if (found == channels->end())
            continue;
        converted = true;

        // An automatic size has no number that keys could hold, so the channel is dropped together
        // with its effectOrg items. The erase invalidates found, hence the continue.
        if (c.target_unit == unit_code::automatic) {
            channels->erase(found);
            remove_first_items(entry, c.source_channel);
            KESMO_TRY(update_inheritance(entry, c, current_layout));
            continue;
        }
        // Retyping the source would leave two channels of the same type, so this is refused before
        // a key is touched.
        if (c.source_channel != c.target_channel && of_type(c.target_channel) != channels->end())
            return fail("The element already has both coordinate channels on one axis");

        json::Value& channel = *found;
        // The unit stored on the channel outranks the one from the element's style. Only when it
        // is neither "%" nor "px" does the change's source unit decide.
        const json::Value* unit = channel.find("unit");
        const bool stored_percent =
            unit != nullptr && unit->is_string() && unit->as_string() == "%";
        const bool stored_pixels =
            unit != nullptr && unit->is_string() && unit->as_string() == "px";
        // A factor turns a stored number into pixels: 1 for pixels, the parent's extent for
        // percent. Multiplying by the source's and dividing by the target's covers all four
        // pairings.
        double source_factor = 1;
        if (stored_percent || (!stored_pixels && c.source_unit == unit_code::percent))
            source_factor = KESMO_TRY(percent_factor(c.parent_extent));
        double target_factor = 1;
        if (c.target_unit == unit_code::percent)
            target_factor = KESMO_TRY(percent_factor(c.parent_extent));

        if (c.source_channel == c.target_channel) {
            KESMO_TRY(convert_same_channel(channel, source_factor, target_factor));
        } else {
            KESMO_TRY(convert_other_side(channel, c, source_factor, target_factor, easing_code));
            rename_first_items(entry, c.source_channel, c.target_channel);
        }
        // Set only after the keys are converted, because the stored unit was needed to read the
        // old numbers.
        channel.as_object().set("unit", c.target_unit == unit_code::percent ? "%" : "px");
        KESMO_TRY(update_inheritance(entry, c, current_layout));
    }
    return converted;
}

Result<void> update_geometry_keys(json::Value& document, const GeometryKeysChange& change) {
    // Worked out for all layouts before the first edit, while the timeline to be sampled still
    // holds the old keys.
    const auto changes = layout_changes(document, change);
    if (changes.empty())
        return {};

    // Taken from the record as it was before the change, along with whether it is a scene, to find
    // its animation entries.
    const json::Value id_value = element_id_value(change.before, change.layer);
    const bool scene_record = is_scene_record(change.before);
    const bool responsive_mode = is_responsive_mode(document.find("layoutBreakpoints"));

    json::Array* scenes = array_at(&document, "scenes");
    if (scenes == nullptr)
        return {};
    for (json::Value& scene : *scenes) {
        if (!scene_selected(change.layer, change.scene_id, scene))
            continue;
        const std::int64_t scene_id = integer_at(&scene, "id").value_or(change.scene_id);
        json::Value* timelines = scene.at_pointer("/timelines/timelines");
        if (timelines == nullptr || !timelines->is_array())
            continue;
        std::size_t k = 0;
        for (json::Value& timeline : timelines->as_array()) {
            const bool first = k++ == 0;
            const std::int64_t timeline_id =
                integer_at(&timeline, "id").value_or(change.current_timeline_id);
            const std::int64_t easing = easing_choice(change.easings, scene_id, timeline_id);
            // Measured before the conversion, which may delete or change keys. The refresh below
            // needs the old end to compare with.
            const std::int64_t end_before =
                timeline_content_end(timeline, change.current_layout, first);

            bool converted = false;
            if (json::Array* layouts = array_at(&timeline, "respAnims"))
                for (json::Value& layout_entry : *layouts) {
                    const LayoutPair layout = layout_ids(layout_entry);
                    auto listed = changes.find(layout);
                    if (listed == changes.end())
                        continue;
                    // A scene has a single animation per layout entry, while elements are looked
                    // up by their id value.
                    json::Value* animation =
                        scene_record ? layout_entry.find("scene_animation")
                                     : element_animation_entry(layout_entry, false, id_value);
                    if (animation == nullptr)
                        continue;
                    // Only a current layout other than the base counts as current, and only in
                    // responsive mode. This decides whether inherit slots are added outright or
                    // just carried over.
                    const bool current = responsive_mode && layout == change.current_layout &&
                                         !change.current_layout.is_base();
                    converted |= KESMO_TRY(
                        convert_geometry_channels(*animation, listed->second, easing, current));
                    // Each preset carries its own keyframes and inherit list, so it goes through
                    // the same conversion as the animation itself.
                    if (change.presets == PresetChannels::Convert)
                        if (json::Array* presets = array_at(animation, "preset_anims"))
                            for (json::Value& preset : *presets)
                                converted |= KESMO_TRY(convert_geometry_channels(
                                    preset, listed->second, easing, current));
                }
            // Timelines in which no channel matched keep their duration untouched.
            if (converted)
                refresh_timeline_duration(timeline, end_before, change.current_layout, first);
        }
    }
    return {};
}

} // namespace kesmo::project
