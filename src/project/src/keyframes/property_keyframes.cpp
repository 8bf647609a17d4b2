/*
 * Carries a property edit on an element or scene record over to its keyframes by adding, moving or
 * converting keys and removing channels that no longer fit. set_element_properties turns the
 * change into a set of property names and passes the timelines concerned to one KeyframeUpdate.
 * That object cleans up a timeline first, then takes each changed property through the layouts it
 * may touch. update_property decides whether a channel follows the edit and in which way, and
 * write_keys chooses between setting keys and offsetting the channel. The before and after records
 * are only read; the results go into the document's timelines.
 */
#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/keyframes/property_keyframes.hpp>
#include <kesmo/project/model/animation/channel_record.hpp>
#include <kesmo/project/model/animation/keyframe_values.hpp>
#include <kesmo/project/model/animation/motion_path.hpp>
#include <kesmo/project/model/animation/sampling.hpp>
#include <kesmo/project/records/breakpoints.hpp>
#include <kesmo/project/records/catalogue.hpp>
#include <kesmo/project/records/element_record.hpp>
#include <kesmo/project/records/layout_reach.hpp>

namespace kesmo::project {

namespace {

namespace channel_types = kesmo::project::channel;

using ChangedSet = std::set<std::pair<std::string, std::string>>;

// A change to one of these holds an object of members, and each member is followed as a property
// of its own.
constexpr std::string_view property_groups[] = {"background", "border", "shadow", "filter",
                                                "corner",     "clip",   "crop",   "text_format"};
// The sides a key may hold a value under; a conversion has to cover all that are present, or one
// key would mix two units.
constexpr std::string_view key_sides[] = {"value", "valueMinus", "value_minus"};

// Flattens a change into (group, name) pairs. {"border": {"width": 3}, "translate_x": 10} gives
// ("border", "width") and ("", "_canvas_location"). The set is sorted, so properties are handled
// in that order and not in the order of the change.
[[nodiscard]] Result<ChangedSet> changed_set(const json::Value& change) {
    if (!change.is_object())
        return fail("Expected a property object");
    ChangedSet set;
    for (const auto& [name, value] : change.as_object()) {
        const bool group = std::find(std::begin(property_groups), std::end(property_groups),
                                     name) != std::end(property_groups);
        if (group) {
            if (!value.is_object())
                return fail("Expected a property object");
            for (const auto& member : value.as_object())
                set.emplace(name, member.first);
        } else if (name == "translate_x" || name == "translate_y") {
            // Both axes are keyed by the one location channel. The set keeps a single entry when x
            // and y change together, so the channel is updated once.
            set.emplace("", "_canvas_location");
        } else {
            set.emplace("", name);
        }
    }
    return set;
}

// Whether a channel of the scene record fits its background (`fillStyle` 0
// none, 1 solid, 2 gradient, 3 image; `gradientType` 0 linear, 1 radial).
bool background_keeps(std::int64_t type, const json::Value* background) {
    const auto fill = integer_at(background, "fillStyle");
    // A missing `fillStyle` equals none of the fills, so all four channels below are dropped. A
    // missing `gradientType` passes as linear.
    const auto gradient = integer_at(background, "gradientType");
    switch (type) {
    case channel_types::background_color:
        return fill == 1;
    case channel_types::background_linear_angle:
        return fill == 2 && gradient != 1;
    case channel_types::background_radial_origin_x:
    case channel_types::background_radial_origin_y:
        return fill == 2 && gradient == 1;
    // Types that do not belong to the background are never removed by this test.
    default:
        return true;
    }
}

// Border `style`: 0 none, 1 solid, 2 dotted, 3 dashed, 4 custom;
// `drawingMode`: 0 full, 1 partial, 2 dash.
struct BorderChange {
    bool style_changed = false;
    bool mode_changed = false;
    // `style` and `mode` are the values after the change, with 0 for a missing member.
    std::int64_t style = 0;
    std::int64_t mode = 0;
    bool had_dash_array = false; // a non-empty `dashArray` before the change
};

// Tells whether a border change makes a channel meaningless. Going from solid to custom without
// earlier dashes removes 101 and 102 but keeps 16, 17 and 100. Switching the mode from 2 to 1 with
// the style unchanged removes 101 and keeps 102.
bool border_removes(std::int64_t type, const BorderChange& b) {
    const bool custom_without_dashes = b.style == 4 && !b.had_dash_array;
    switch (type) {
    case 16:
    case 17:
        return b.style_changed && b.style == 0;
    case 100:
        return b.style_changed && b.style != 4;
    case 101:
        return (b.style_changed && (b.style == 0 || b.style == 1 || custom_without_dashes)) ||
               (b.mode_changed && b.mode != 2);
    case 102:
        return (b.style_changed && (b.style == 0 || custom_without_dashes)) ||
               (b.mode_changed && b.mode != 1);
    default:
        return false;
    }
}

// Every present side of every key: f(val) replaces the numeric `val`.
template <class F>
[[nodiscard]] Result<void> map_key_numbers(json::Value& channel, F&& f) {
    json::Array* keys = array_at(&channel, "keyValues");
    // Unlike the lookups further down, which treat a missing key list as empty, this fails.
    if (keys == nullptr)
        return fail("Invalid keyframes");
    for (json::Value& key : *keys)
        for (std::string_view side : key_sides) {
            json::Value* value = key.find(side);
            // A side that is null counts as absent. Any other side must hold a finite number, or
            // the whole mapping fails.
            if (value == nullptr || value->is_null())
                continue;
            json::Value* val = value->find("val");
            auto number = finite_number(val);
            if (!number)
                return fail("Expected numeric keyframes");
            const double mapped = f(*number);
            // A very large value times a large factor can overflow to infinity, which must not
            // reach the document.
            if (!std::isfinite(mapped))
                return fail("Keyframe conversion produced a non-finite value");
            *val = json::Value::from_double(mapped);
        }
    return {};
}

bool is_length_unit(const json::Value* unit) {
    return unit != nullptr && unit->is_string() &&
           (unit->as_string() == "%" || unit->as_string() == "px");
}

[[nodiscard]] Result<void> convert_units(json::Value& channel, std::int64_t type,
                                         const std::string& new_unit, PixelRect rect,
                                         const json::Value& after_values) {
    // A channel type without a basis has no conversion. It is left as it is, unit included, and
    // this counts as success.
    auto basis = conversion_basis(type, rect, after_values);
    if (!basis)
        return {};
    const json::Value* stored = channel.find("unit");
    // Already in the new unit, as a channel is that update_property has just created.
    if (stored != nullptr && stored->is_string() && stored->as_string() == new_unit)
        return {};
    // Written as a negated comparison so that a NaN basis fails too, along with zero and negative
    // ones.
    if (!(*basis > 0) || !is_length_unit(stored) || (new_unit != "%" && new_unit != "px"))
        return fail("Cannot convert keyframes for this dimension");
    const double b = *basis;
    const bool to_pixels = new_unit == "px";
    // Percentages are fractions of the basis: with a basis of 400, 0.25 becomes 100 px and 100 px
    // becomes 0.25.
    KESMO_TRY(map_key_numbers(channel, [&](double v) { return to_pixels ? v * b : v / b; }));
    channel.as_object().set("unit", new_unit);
    return {};
}

// Moves all keys so that the channel follows a new path box. `s` is what the channel shows at the
// playhead and `n` the new value.
[[nodiscard]] Result<void> rescale_path_box(json::Value& channel, std::uint32_t t,
                                            const PropertyChannel& record) {
    const double s = KESMO_TRY(sample_channel_number(channel, t));
    auto n = finite_number(record.value.find("val"));
    if (!n)
        return fail("Expected numeric property");
    const ValueBounds bounds = channel_value_bounds(record.channel_type, record.unit);
    const bool size =
        record.channel_type == channel_types::width || record.channel_type == channel_types::height;
    return map_key_numbers(channel, [&](double v) {
        // Sizes scale and the rest shifts. If a width shows 100 and becomes 150, keys of 80 and
        // 100 turn into 120 and 150. If a position shows 10 and becomes 25, keys of 0 and 40 turn
        // into 15 and 55. A shown size of 0 cannot be scaled, so it shifts as well. The result is
        // held within the channel's bounds.
        const double scaled = size && s != 0 ? v * *n / s : v + *n - s;
        return std::clamp(scaled, bounds.lowest, bounds.highest);
    });
}

[[nodiscard]] Result<void> follow_path_edit(json::Value& channel, const json::Value& path_change,
                                            const PropertyChannel& record,
                                            PropertyChannel& old_record) {
    // The old value is transformed along with the keys, because write_keys may store it as a key
    // of its own; it would otherwise not match the keys around it.
    KESMO_TRY(transform_freeform_key(path_change, record, old_record.value));
    json::Array* keys = array_at(&channel, "keyValues");
    if (keys == nullptr)
        return fail("Missing freeform keys");
    for (json::Value& key : *keys)
        for (std::string_view side : key_sides)
            if (json::Value* value = key.find(side); value != nullptr && !value->is_null())
                KESMO_TRY(transform_freeform_key(path_change, record, *value));
    return {};
}

bool has_key_at(const json::Value& channel, std::uint32_t t) {
    const json::Value* keys = channel.find("keyValues");
    if (keys == nullptr || !keys->is_array())
        return false;
    return std::any_of(keys->as_array().begin(), keys->as_array().end(),
                       [&](const json::Value& key) { return key_time(key) == t; });
}

bool has_keys(const json::Value& channel) {
    const json::Value* keys = channel.find("keyValues");
    return keys != nullptr && keys->is_array() && !keys->as_array().empty();
}

// Gives the first channel of the type, or null when the animation, its list or the channel is
// missing. The pointer leads into the timeline and may not survive an insertion or removal there.
const json::Value* channel_of_type(const json::Value* animation, std::int64_t type) {
    const json::Value* channels = animation != nullptr ? animation->find("keyframes") : nullptr;
    if (channels == nullptr || !channels->is_array())
        return nullptr;
    for (const json::Value& channel : channels->as_array())
        if (integer_at(&channel, "type") == type)
            return &channel;
    return nullptr;
}

// Looks at all channels of the animation and of its preset animations. With no keys at all the
// answer is 0, the same as for a lone key at time 0.
std::uint32_t latest_time_of(const json::Value* animation) {
    std::uint32_t latest = 0;
    auto fold = [&](const json::Value& owner) {
        const json::Value* channels = owner.find("keyframes");
        if (channels == nullptr || !channels->is_array())
            return;
        for (const json::Value& channel : channels->as_array())
            if (const json::Value* keys = channel.find("keyValues"); keys && keys->is_array())
                for (const json::Value& key : keys->as_array())
                    latest = latest_key_time(latest, key);
    };
    if (animation == nullptr)
        return latest;
    fold(*animation);
    if (const json::Value* presets = animation->find("preset_anims");
        presets && presets->is_array())
        for (const json::Value& preset : presets->as_array())
            fold(preset);
    return latest;
}

// A channel without an integer type stays. Erasing shifts the list, so pointers to its channels
// must not be kept across this call.
void remove_channels(json::Value& animation, auto&& removes) {
    json::Array* channels = array_at(&animation, "keyframes");
    if (channels == nullptr)
        return;
    channels->erase(std::remove_if(channels->begin(), channels->end(),
                                   [&](const json::Value& channel) {
                                       auto type = integer_at(&channel, "type");
                                       return type && removes(*type);
                                   }),
                    channels->end());
}

// Null can mean that the layout is missing or just its values; run_timeline tells the two apart
// with a lookup of its own.
const json::Value* layout_values_of(const json::Value& element, LayoutPair layout) {
    const json::Value* entry = layout_entry(element.find(keys::element::resp_props), layout);
    return entry != nullptr ? entry->find(keys::layout::values) : nullptr;
}

// One run over the element's timelines.
class KeyframeUpdate {
public:
    // Keeps a reference to `change`, which must outlive the object. The document is read here for
    // its mode and not kept.
    KeyframeUpdate(const json::Value& document, const PropertyKeyframeChange& change,
                   ChangedSet changed)
        : m_change(change), m_changed(std::move(changed)),
          m_id_value(element_id_value(change.after, change.layer)),
          m_scene_record(is_scene_record(change.after)) {
        m_responsive = is_responsive_mode(document.find("layoutBreakpoints"));
        const json::Value* path_box = change.change.find("_canvas_path_box");
        // Nothing but a literal true turns on the path box handling.
        m_path_box = path_box != nullptr && path_box->is_true();
        const json::Value* path_change = change.change.find("_canvas_path");
        if (path_change != nullptr)
            m_path_change = *path_change;
        m_has_background = is_object_member(change.change, "background");
        m_has_border = is_object_member(change.change, "border");
    }

    [[nodiscard]] Result<void> run_timeline(json::Value& timeline, std::int64_t scene_id,
                                            bool current) {
        // Comes first, so that the loop below neither edits nor extends a channel that no longer
        // fits.
        clean_up(timeline);
        // Keys go straight to the playhead unless an auto-keyframe range is
        // set; a change at the range's start then writes that one key.
        const json::Value* start = timeline.find("auto_keyframe_time");
        std::optional<std::uint32_t> range_start;
        // A start that is negative, fractional or above 32 bits counts as no range at all.
        if (start != nullptr && start->is_number())
            if (auto value = json::unsigned_value(start->number_text());
                value && *value <= 0xffffffffu)
                range_start = static_cast<std::uint32_t>(*value);
        // `direct` can be false only when `range_start` has a value, and write_keys relies on this
        // when it dereferences it.
        const bool direct =
            !(m_change.auto_keyframe_mode && m_change.auto_keyframe_range && range_start);

        const json::Value* entries = m_change.after.find(keys::element::resp_props);
        if (entries == nullptr || !entries->is_array())
            return {};
        for (const json::Value& after_entry : entries->as_array()) {
            const LayoutPair layout = layout_ids(after_entry);
            if (!may_touch(layout))
                continue;
            const json::Value* before_values = layout_values_of(m_change.before, layout);
            if (layout_entry(m_change.before.find(keys::element::resp_props), layout) == nullptr)
                continue;
            // Static because LayoutRun holds references to the values, so the empty one has to
            // live long enough.
            static const json::Value no_values;
            const json::Value* after_values = after_entry.find(keys::layout::values);
            if (after_values == nullptr)
                after_values = &no_values;
            if (before_values == nullptr)
                before_values = &no_values;

            PixelSize parent;
            if (m_change.parent_sizes != nullptr)
                if (auto at = m_change.parent_sizes->find(layout);
                    at != m_change.parent_sizes->end())
                    parent = at->second;
            const json::Value* path = after_values->find(keys::values::path);
            static const json::Value no_path;
            // The box in pixels, taken from the path after the change. It serves as the measure
            // when a channel changes between px and %.
            const PixelRect basis = element_rect_pixels(path != nullptr ? *path : no_path, parent);

            const std::uint32_t latest = latest_time_of(animation_in(timeline, layout));
            // With the last key at 800 and the playhead at 2000 this gives 800; with the last key
            // at 2000 or later it gives 0. It is worked out once per layout, before any key is
            // written, so all properties of one change start from the same time.
            const std::uint32_t earlier = latest < m_change.time_ms ? latest : 0;

            LayoutRun run{timeline, scene_id,       current,       direct, range_start,
                          layout,   *before_values, *after_values, basis,  earlier};
            for (const auto& [group, name] : m_changed)
                KESMO_TRY(update_property(run, group, name));
        }
        return {};
    }

private:
    // What stays the same for one layout of one timeline while its changed properties are handled.
    // It holds references and lives for one pass of the loop.
    struct LayoutRun {
        json::Value& timeline;
        std::int64_t scene_id;
        bool current;
        bool direct;
        std::optional<std::uint32_t> range_start;
        LayoutPair layout;
        const json::Value& before_values;
        const json::Value& after_values;
        PixelRect basis;
        std::uint32_t earlier; // the latest key before the playhead, else 0
    };

    static bool is_object_member(const json::Value& object, std::string_view key) {
        const json::Value* member = object.find(key);
        return member != nullptr && member->is_object();
    }

    // Only looks up and creates nothing, so a null result leaves the timeline as it was.
    const json::Value* animation_in(const json::Value& timeline, LayoutPair layout) const {
        const json::Value* entry = layout_entry(timeline.find("respAnims"), layout);
        if (entry == nullptr)
            return nullptr;
        return element_animation_entry(*entry, m_scene_record, m_id_value);
    }

    bool may_touch(LayoutPair layout) const {
        return LayoutReach::by_responsive_mode(m_change.current_layout, m_responsive)
            .reaches(layout);
    }

    // Compares dotted names, such as "border.width", or the bare name outside a group. Without a
    // list, all names may open a new channel.
    bool listed(std::string_view group, std::string_view name) const {
        if (!m_change.new_channel_names)
            return true;
        const std::string path =
            group.empty() ? std::string(name) : std::string(group) + "." + std::string(name);
        return std::find(m_change.new_channel_names->begin(), m_change.new_channel_names->end(),
                         path) != m_change.new_channel_names->end();
    }

    // Removes the channels that no longer fit the element.
    void clean_up(json::Value& timeline) {
        json::Array* layouts = array_at(&timeline, "respAnims");
        if (layouts == nullptr)
            return;
        // Visits all layouts of the timeline. The background and border rules each ask may_touch,
        // so a layout out of reach keeps those channels.
        for (json::Value& entry : *layouts) {
            const LayoutPair layout = layout_ids(entry);
            json::Value* animation = element_animation_entry(entry, m_scene_record, m_id_value);
            if (animation == nullptr || array_at(animation, "keyframes") == nullptr)
                continue;
            const json::Value* before_values = layout_values_of(m_change.before, layout);
            const json::Value* after_values = layout_values_of(m_change.after, layout);

            if (m_scene_record && m_has_background && may_touch(layout)) {
                const json::Value* before = present_at(before_values, keys::values::background);
                const json::Value* after = present_at(after_values, keys::values::background);
                auto member = [](const json::Value* background, std::string_view key) {
                    // A missing member compares as null, so adding or removing `fillStyle` counts
                    // as a change too.
                    const json::Value* value = background->find(key);
                    return value != nullptr ? *value : json::Value();
                };
                // Channels go only when the kind of fill changed. A new colour within a solid fill
                // leaves the colour keys for update_property to adjust.
                if (before != nullptr && after != nullptr &&
                    (member(before, "fillStyle") != member(after, "fillStyle") ||
                     member(before, "gradientType") != member(after, "gradientType")))
                    remove_channels(*animation, [&](std::int64_t type) {
                        return !background_keeps(type, after);
                    });
            }

            const json::Value* image_before = m_change.before.find(keys::element::image_type);
            const json::Value* image_after = m_change.after.find(keys::element::image_type);
            const json::Value none;
            // Drops types 30 to 33 when the image type changes to anything but 0: from 0 to 1
            // removes them, from 1 to 0 keeps them. The image type belongs to the element and not
            // to a layout, so may_touch is not asked.
            if ((image_before != nullptr ? *image_before : none) !=
                    (image_after != nullptr ? *image_after : none) &&
                !(image_after != nullptr && image_after->as_integer() == 0))
                remove_channels(*animation,
                                [](std::int64_t type) { return type >= 30 && type <= 33; });

            if (m_has_border && may_touch(layout)) {
                const json::Value* before = present_at(before_values, keys::values::border);
                const json::Value* after = present_at(after_values, keys::values::border);
                if (before != nullptr && after != nullptr) {
                    BorderChange border;
                    border.style = integer_at(after, "style").value_or(0);
                    border.mode = integer_at(after, "drawingMode").value_or(0);
                    border.style_changed = integer_at(before, "style").value_or(0) != border.style;
                    border.mode_changed =
                        integer_at(before, "drawingMode").value_or(0) != border.mode;
                    // Dashes are read from the border before the change, unlike `style` and
                    // `mode`, which are the new ones.
                    const json::Value* dashes = before->find("dashArray");
                    border.had_dash_array =
                        dashes != nullptr && dashes->is_string() && !dashes->as_string().empty();
                    remove_channels(*animation, [&](std::int64_t type) {
                        return border_removes(type, border);
                    });
                }
            }
        }
    }

    // Brings one property of one layout up to date. Leaving early with an empty result means that
    // there is nothing to animate, not that something failed.
    [[nodiscard]] Result<void> update_property(LayoutRun& run, const std::string& group,
                                               const std::string& name) {
        auto record = property_channel(m_change.after, run.after_values, group, name);
        if (!record)
            return {};
        const std::int64_t type = record->channel_type;
        if (m_scene_record && group == "background") {
            // Tests by range, so the numbers of the background channels must stay contiguous, with
            // the colour first and the radial y origin last.
            const bool animated = type >= channel_types::background_color &&
                                  type <= channel_types::background_radial_origin_y;
            if (!animated ||
                !background_keeps(type, present_at(&run.after_values, keys::values::background)))
                return {};
        }
        auto old_record = property_channel(m_change.before, run.before_values, group, name);
        // A property that was never stored but is keyed still shows a value:
        // its channel gives the old one at the playhead (sampled below), so
        // the keys follow the edit instead of hiding it.
        if (!old_record && channel_of_type(animation_in(run.timeline, run.layout), type) != nullptr)
            old_record = *record;
        // An old value of another channel type cannot be set against the new one. Outside a group
        // a change of unit also ends here, so only grouped properties get as far as convert_units.
        if (!old_record || old_record->channel_type != type ||
            (group.empty() && old_record->unit != record->unit))
            return {};

        const json::Value* animation = animation_in(run.timeline, run.layout);
        const json::Value* existing = channel_of_type(animation, type);
        // Outside responsive mode, a layout that has its own keys for this channel is not changed.
        if (!m_responsive && !run.layout.is_base() && animation != nullptr &&
            has_inherit_flag(*animation, static_cast<int>(type)))
            return {};
        const bool path_box = m_path_box && type != channel_types::freeform_path;
        // A path box edit adjusts channels that exist and does not open new ones.
        if (path_box && existing == nullptr)
            return {};
        const bool units_differ = record->unit != old_record->unit;
        // An existing channel always qualifies at first. A new one needs auto-keyframe mode, a
        // listed name and the current timeline.
        bool goes_on = existing != nullptr ||
                       (m_change.auto_keyframe_mode && listed(group, name) && run.current);
        // Timelines other than the current one keep their keys as they are, except when the unit
        // changes: their numbers must then be converted, as the property itself is now stored in
        // the new unit.
        if (!run.current)
            goes_on = goes_on && units_differ;
        if (!goes_on)
            return {};
        // Without a list of names, an unchanged value opens no channel. With a list, a named
        // property gets one even if its value is the same.
        if (!m_change.new_channel_names && existing == nullptr &&
            record->value == old_record->value)
            return {};

        // Must run before the entry is fetched, because fetching may add to the timeline and leave
        // `existing` dangling. It is not used after this.
        if (existing != nullptr)
            take_value_at_playhead(*existing, *record, *old_record);

        // The animation entry, fetched or created.
        json::Value* entry = nullptr;
        if (m_scene_record) {
            entry = KESMO_TRY(scene_animation_entry(run.timeline, run.layout.horizontal,
                                                    run.layout.vertical, m_id_value));
        } else {
            entry = KESMO_TRY(layout_animations(run.timeline, run.layout.horizontal,
                                                run.layout.vertical, m_id_value,
                                                media_playback_of(m_change.after)));
        }
        // In responsive mode the flag marks the channel as this layout's own, and a second edit
        // does not add it twice.
        if (m_responsive && !run.layout.is_base()) {
            json::Value* inherit = entry->find(keys::values::inherit);
            if (inherit == nullptr || !inherit->is_array())
                return fail("Invalid animation inheritance");
            if (!has_inherit_flag(*entry, static_cast<int>(type)))
                inherit->as_array().push_back(json::Value::integer(type));
        }
        json::Array* channels = array_at(entry, "keyframes");
        if (channels == nullptr)
            return fail("Invalid property channels");
        auto found = std::find_if(channels->begin(), channels->end(), [&](const json::Value& c) {
            return integer_at(&c, "type") == type;
        });
        // Remembered because write_keys puts a key into a new channel, where an old one might just
        // be offset.
        const bool created = found == channels->end();
        if (created) {
            channels->push_back(json::Object{{"keyValues", json::Array{}},
                                             {"keyframeSegments", json::Array{}},
                                             {"type", json::Value::integer(type)},
                                             {"unit", record->unit}});
            // Adding to the list may move it in memory, so the position is taken anew.
            found = channels->end() - 1;
        }
        json::Value& channel = *found;

        // A change of unit converts the existing keys and does no more; no key is set at the
        // playhead.
        if (units_differ)
            return convert_units(channel, type, record->unit, run.basis, run.after_values);
        // All keys have moved with the box, so none is added here either.
        if (path_box)
            return rescale_path_box(channel, m_change.time_ms, *record);
        // Path keys are transformed first and then go through the usual key writing as well.
        if (type == channel_types::freeform_path)
            KESMO_TRY(follow_path_edit(channel, m_path_change, *record, *old_record));
        return write_keys(channel, run, *record, *old_record, created);
    }

    // The value the channel shows at the playhead becomes the old value; an
    // axis of the location the change leaves alone keeps it in the new one.
    void take_value_at_playhead(const json::Value& channel, PropertyChannel& record,
                                PropertyChannel& old_record) const {
        const std::uint32_t t = m_change.time_ms;
        if (record.channel_type == channel_types::freeform_path)
            return;
        if (record.channel_type == channel_types::location) {
            // If only x was edited, the new value takes y from the animation at the playhead. The
            // stored y may differ from it, and a key with that one would make the element jump.
            // Without a sampled point the general case below applies.
            if (auto point = sample_track_at(channel, t)) {
                const json::Value x = json::Value::from_double(point->x);
                const json::Value y = json::Value::from_double(point->y);
                old_record.value = json::Object{{"x", x}, {"y", y}};
                if (!names_axis("x", "translate_x"))
                    record.value.as_object().set("x", x);
                if (!names_axis("y", "translate_y"))
                    record.value.as_object().set("y", y);
                return;
            }
        }
        // If nothing can be sampled, the old value from the record stands.
        if (auto value = sample_key_values(channel, t))
            old_record.value = json::Object{
                {record.form == ValueForm::Colour ? "rgba" : "val", std::move(*value)}};
    }

    // An axis counts as edited if its translate name is in the change or the location object has
    // it: {"_canvas_location": {"x": 5}} names x and not y.
    bool names_axis(std::string_view axis, std::string_view translate) const {
        if (m_change.change.find(translate) != nullptr)
            return true;
        const json::Value* location = m_change.change.find("_canvas_location");
        return location != nullptr && location->find(axis) != nullptr;
    }

    [[nodiscard]] Result<void> write_keys(json::Value& channel, const LayoutRun& run,
                                          const PropertyChannel& record,
                                          const PropertyChannel& old_record, bool created) const {
        const std::uint32_t t = m_change.time_ms;
        const std::int64_t easing = easing_choice(m_change.easings, run.scene_id,
                                                  integer_at(&run.timeline, "id").value_or(0));
        if (!run.direct) {
            // The old value holds at the start of the range and the new one at the playhead: a
            // start of 1000 and a playhead at 2500 give two keys. A key already at the start is
            // kept.
            if (!has_key_at(channel, *run.range_start))
                KESMO_TRY(set_key_at_time(channel, *run.range_start, old_record, easing));
            return set_key_at_time(channel, t, record, easing);
        }
        // An empty channel first gets the old value at the earlier time, so the animation runs
        // from old to new. At time 0 there is no earlier moment, and the new key stands alone.
        if (t != 0 && !has_keys(channel))
            KESMO_TRY(set_key_at_time(channel, run.earlier, old_record, easing));
        // A new channel, auto-keyframe mode or a key already at the playhead leads to a key there.
        // Otherwise offset_channel is given the new value, so that a plain edit does not add a
        // key.
        if (created || m_change.auto_keyframe_mode || !has_keys(channel) || has_key_at(channel, t))
            return set_key_at_time(channel, t, record, easing);
        return offset_channel(channel, t, record);
    }

    const PropertyKeyframeChange& m_change;
    ChangedSet m_changed;
    json::Value m_id_value;
    bool m_scene_record = false;
    bool m_responsive = false;
    bool m_path_box = false;
    bool m_has_background = false;
    bool m_has_border = false;
    json::Value m_path_change;
};

} // namespace

// Gives the length in pixels that 100% stands for in a channel type. No value means that the type
// has no such conversion.
std::optional<double> conversion_basis(std::int64_t type, PixelRect rect,
                                       const json::Value& values) {
    const double w = rect.width;
    const double h = rect.height;
    auto image_extent = [&](std::string_view key, std::string_view unit_key, double extent) {
        const double stored = finite_number(values.find(key)).value_or(0);
        // With unit 1 the stored number is a fraction of the box: 0.25 in a box 400 wide is 100
        // pixels. A missing size counts as 0.
        return integer_at(&values, unit_key) == 1 ? stored * extent : stored;
    };
    switch (type) {
    case 30:
        // The room left beside the image: 300 for a box of 400 and an image of 100. An image as
        // large as the box leaves zero or less, which convert_units refuses.
        return w - image_extent("bgImgWidth", "bgImgWUnit", w);
    case 31:
        return h - image_extent("bgImgHeight", "bgImgHUnit", h);
    case 32:
    case 64:
    case 66:
    case 67:
        return w;
    case 33:
    case 63:
    case 65:
    case 68:
        return h;
    case 35:
    case 36:
    case 37:
    case 38:
        // The shorter side is the measure. A height that is not a number leaves the width to serve
        // alone.
        return std::isnan(h) ? w : std::min(w, h);
    case 69:
        // The diagonal scaled so that a square gives its own side: 100 by 100 yields 100, and 300
        // by 400 yields about 353.6.
        return std::sqrt(w * w + h * h) / std::sqrt(2.0);
    default:
        return std::nullopt;
    }
}

// Despite the name it does not write the properties into the element record; it updates the
// keyframes that belong to them. Timelines are edited in place, one after another.
Result<void> set_element_properties(json::Value& document, const PropertyKeyframeChange& change) {
    // A malformed change fails here, before any timeline has been touched.
    ChangedSet changed = KESMO_TRY(changed_set(change.change));
    KeyframeUpdate update(document, change, std::move(changed));

    json::Array* scenes = array_at(&document, "scenes");
    if (scenes == nullptr)
        return fail("Missing scenes");
    for (json::Value& scene : *scenes) {
        const auto scene_id = integer_at(&scene, "id");
        // An across element can be animated in the timelines of any scene, so all scenes are
        // visited for it. Anything else stays within the scene of the change.
        if (change.layer != ElementLayer::Across && scene_id != change.scene_id)
            continue;
        json::Value* timelines = scene.at_pointer("/timelines/timelines");
        if (timelines == nullptr || !timelines->is_array())
            continue;
        for (json::Value& timeline : timelines->as_array()) {
            const auto timeline_id = integer_at(&timeline, "id");
            // Both ids must match, so a timeline with the same id in another scene is not taken
            // for the current one.
            const bool current =
                scene_id == change.scene_id && timeline_id == change.current_timeline_id;
            // Edits of a scene record affect the current timeline alone, so its other timelines do
            // not even get the cleanup.
            if (is_scene_record(change.after) && timeline_id != change.current_timeline_id)
                continue;
            KESMO_TRY(update.run_timeline(timeline, scene_id.value_or(change.scene_id), current));
        }
    }
    return {};
}

} // namespace kesmo::project
