/*
 * Switches an element's measures between pixels and fractions and carries the same change into its
 * keyframes. convert_measure_units rewrites the stored values of the layouts the change applies to
 * and returns, per layout, the pixel length each conversion was based on. apply_unit_conversions
 * takes that result and rescales the keys of the matching layouts by the same lengths, so it has
 * to run second and with the same current layout. A layout absent from the result had nothing
 * converted, and its keys stay as they are.
 */
#include <algorithm>
#include <cmath>
#include <optional>

#include <kesmo/project/elements/element_creation.hpp>
#include <kesmo/project/keyframes/playhead_keys.hpp>
#include <kesmo/project/keyframes/property_keyframes.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/properties/measure_units.hpp>
#include <kesmo/project/records/breakpoints.hpp>
#include <kesmo/project/records/layout_reach.hpp>
#include <kesmo/project/records/layout_write.hpp>

namespace kesmo::project {

namespace {

std::optional<double> number_of(const json::Value* value) {
    if (!value || !value->is_number())
        return std::nullopt;
    return value->as_double();
}

std::optional<std::int64_t> unit_of(const json::Value* value) {
    // A missing or non-numeric unit gives nullopt rather than 0, so the caller can still try the
    // template's unit before it settles for 0.
    if (!value || !value->is_number())
        return std::nullopt;
    auto code = json::unsigned_value(value->number_text());
    // A code above INT64_MAX has no signed counterpart, so it counts as no unit at all.
    if (!code || *code > static_cast<std::uint64_t>(INT64_MAX))
        return std::nullopt;
    return static_cast<std::int64_t>(*code);
}

// The length that a fraction of 1 stands for; a channel without a basis of
// its own takes the circle radius's.
double reference_length(std::int64_t channel, PixelRect rect, const json::Value& values) {
    // The fallback is the root mean square of the sides: a 300 by 400 box gives sqrt((90000 +
    // 160000) / 2), about 353.6, and a square gives its own side.
    return conversion_basis(channel, rect, values)
        .value_or(std::sqrt((rect.width * rect.width + rect.height * rect.height) / 2));
}

// What one request needs while it visits the layouts. The members are references, so a state must
// not outlive the call that built it; the states of successive requests all append to the same
// conversions.
struct MeasureState {
    const ContainerSizes& sizes;
    const UnitChange& request;
    const json::Value& defaults;
    UnitConversions& conversions;
};

Result<void> convert_layout_measures(MeasureState& state, json::Value& values, LayoutPair pair) {
    const PixelSize container = container_size_in(state.sizes, pair);
    const json::Value* path = values.find("path");
    // The box is measured before this conversion writes anything, so the reference belongs to the
    // values as they stood in the old unit.
    const PixelRect rect = element_rect_pixels(path ? *path : json::Value(), container);
    const double reference = reference_length(state.request.channel_type, rect, values);

    json::Value* target = &values;
    const json::Value* defaults = &state.defaults;
    // A request can point into a nested group, and then the defaults are read from the group of
    // the same name. An absent group is created so there is an object to write to; one that holds
    // some other kind of value is an error and is not overwritten.
    if (!state.request.container.empty()) {
        json::Value& group = values.as_object()[state.request.container];
        if (group.is_null())
            group = json::Value(json::Object{});
        if (!group.is_object())
            return fail("Invalid measure values");
        target = &group;
        defaults = state.defaults.find(state.request.container);
    }
    auto from_defaults = [&](std::string_view key) {
        return defaults ? defaults->find(key) : nullptr;
    };
    // The entry's own unit wins, then the template's, then 0.
    const std::int64_t unit =
        unit_of(target->find(state.request.unit_key))
            .value_or(unit_of(from_defaults(state.request.unit_key)).value_or(0));
    const auto wanted = static_cast<std::int64_t>(state.request.unit);
    // Returning without a record matters: the keys of this layout are then left alone too, where a
    // second scaling would corrupt them.
    if (unit == wanted)
        return {};
    const double number = number_of(target->find(state.request.key))
                              .value_or(number_of(from_defaults(state.request.key)).value_or(0));
    double converted = 0;
    // With a reference of 400, a fraction of 0.5 becomes 200 pixels, and 200 pixels become 0.5
    // again.
    if (state.request.unit == LengthUnit::Px) {
        converted = number * reference;
    } else {
        // A fraction of nothing would silently zero the measure.
        if (reference == 0)
            return fail("Cannot convert keyframes for this dimension");
        converted = number / reference;
    }
    // The reference is tested as well as the result, because a finite number divided by an
    // infinite reference is 0 and would pass as finite.
    if (!std::isfinite(converted) || !std::isfinite(reference))
        return fail("Unit conversion produced a non-finite value");
    target->as_object().set(state.request.key, json::Value::from_double(converted));
    target->as_object().set(state.request.unit_key, json::Value::integer(wanted));
    state.conversions[pair].push_back(
        UnitConversion{state.request.channel_type, state.request.unit, reference});
    return {};
}

} // namespace

Result<UnitConversions> convert_measure_units(json::Value& element, LayoutPair current,
                                              std::span<const UnitChange> requests,
                                              const ContainerSizes& sizes) {
    // The first layout of the type's template supplies the defaults. Without an integer type there
    // is no template, and the lookups end at 0.
    const json::Value* type = element.find("type");
    const auto code = type ? type->as_integer() : std::nullopt;
    const json::Value element_template = code ? project::element_template(*code) : json::Value();
    const json::Value* first = element_template.at_pointer("/respProps/0/values");
    const json::Value defaults = first ? *first : json::Value();
    const bool nonbase = !current.is_base();
    UnitConversions conversions;
    for (const UnitChange& request : requests) {
        // Requests run in order on the same element, so a later one measures the box with the
        // values that earlier ones wrote. A failure does not undo those writes.
        MeasureState state{sizes, request, defaults, conversions};
        json::Value* entries = element.find("respProps");
        if (!entries || !entries->is_array()) {
            // An element without a layout list holds its values directly, and its conversion is
            // filed under the base layout.
            KESMO_TRY(convert_layout_measures(state, element, LayoutPair{}));
            continue;
        }
        json::Array& list = entries->as_array();
        // Tested before the loop, so this request changes no entry when the current layout is
        // absent.
        if (std::none_of(list.begin(), list.end(),
                         [&](const json::Value& entry) { return layout_ids(entry) == current; }))
            return fail("Missing current element layout");
        for (json::Value& entry : list) {
            const LayoutPair pair = layout_ids(entry);
            json::Value* values = entry.find("values");
            if (!values || !values->is_object())
                continue;
            const bool flagged = has_inherit_flag(*values, request.channel_type);
            // Another layout follows the change only when it is within reach of the current one
            // and has no value of its own, which the inherit flag marks.
            if (pair != current) {
                if (!LayoutReach::from_current(current).reaches(pair) || flagged)
                    continue;
                KESMO_TRY(convert_layout_measures(state, *values, pair));
            } else if (!nonbase || flagged) {
                KESMO_TRY(convert_layout_measures(state, *values, pair));
            } else {
                // Converting gives this layout a value of its own, so it needs the flag, but only
                // if something changed. The conversion does not report that, hence the copy to
                // compare with.
                const json::Value before = *values;
                KESMO_TRY(convert_layout_measures(state, *values, pair));
                if (*values != before)
                    KESMO_TRY(add_inherit_slot(*values, request.channel_type));
            }
        }
    }
    return conversions;
}

Result<void> apply_unit_conversions(json::Value& document, std::int64_t scene_id, bool across,
                                    const json::Value& element, LayoutPair current,
                                    const UnitConversions& conversions) {
    if (conversions.empty())
        return {};
    const bool responsive = is_responsive_mode(document.find("layoutBreakpoints"));
    const json::Value* id = element.find("id");
    // Across-layer animations name their element by a one-item array, such as [12], and the others
    // by the bare id 12. The reference takes the same form so whole values can be compared.
    const json::Value reference =
        across ? json::Value(json::Array{id ? *id : json::Value()}) : (id ? *id : json::Value());
    const json::Value* type = element.find("type");
    // For a scene record the animation sits directly in the layout entry, so no search by id is
    // needed.
    const bool scene_record = type && type->as_integer() == 8;
    json::Value* scenes = document.find("scenes");
    if (!scenes || !scenes->is_array())
        return {};
    for (json::Value& scene : scenes->as_array()) {
        // With across set, scene_id is ignored and the timelines of all scenes are visited.
        if (!across && integer_id(scene) != scene_id)
            continue;
        json::Value* timelines = scene.at_pointer("/timelines/timelines");
        if (!timelines || !timelines->is_array())
            continue;
        for (json::Value& timeline : timelines->as_array()) {
            json::Value* layouts = timeline.find("respAnims");
            if (!layouts || !layouts->is_array())
                continue;
            for (json::Value& entry : layouts->as_array()) {
                const LayoutPair pair = layout_ids(entry);
                auto made = conversions.find(pair);
                if (made == conversions.end())
                    continue;
                std::vector<ChannelUnitConversion> requests;
                for (const UnitConversion& conversion : made->second)
                    requests.push_back({conversion.channel_type,
                                        conversion.unit == LengthUnit::Percent,
                                        conversion.reference});
                // Only the edited layout is marked, and only when it is a non-base layout in
                // responsive mode; layouts that merely follow the change are converted unmarked.
                const bool mark = responsive && !current.is_base() && pair == current;
                json::Value* animation = nullptr;
                if (scene_record) {
                    animation = entry.find("scene_animation");
                } else if (json::Value* animations = entry.find("animations");
                           animations && animations->is_array()) {
                    for (json::Value& candidate : animations->as_array()) {
                        const json::Value* candidate_id = candidate.find("element_id");
                        if (candidate_id && *candidate_id == reference) {
                            animation = &candidate;
                            break;
                        }
                    }
                }
                if (!animation || !animation->is_object())
                    continue;
                KESMO_TRY(convert_channel_keys(*animation, requests, mark));
                // Presets nested in the animation carry keys of their own, which would stay in the
                // old unit if only the outer keys were converted.
                if (json::Value* presets = animation->find("preset_anims");
                    presets && presets->is_array())
                    for (json::Value& preset : presets->as_array())
                        if (preset.is_object())
                            KESMO_TRY(convert_channel_keys(preset, requests, mark));
            }
        }
    }
    return {};
}

bool size_channel_changed(const json::Value& before, const json::Value& after,
                          std::string_view key) {
    if (!before.is_array() || !after.is_array())
        return false;
    const json::Array& a = before.as_array();
    const json::Array& b = after.as_array();
    static const json::Value none;
    // Entries are paired by position, not by layout ids, and surplus entries of the longer list
    // are ignored. A key missing on both sides counts as unchanged.
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const json::Value* x = a[i].at_pointer("/values/path");
        const json::Value* y = b[i].at_pointer("/values/path");
        const json::Value* xv = x ? x->find(key) : nullptr;
        const json::Value* yv = y ? y->find(key) : nullptr;
        if (!(*(xv ? xv : &none) == *(yv ? yv : &none)))
            return true;
    }
    return false;
}

} // namespace kesmo::project
