/*
 * Turns text formatting parameters and a measured text box into edits of an element's `respProps`
 * layouts, and keeps dependent animation data in step. `text_property_changes` and `read_text_fit`
 * check and convert the input, and `write_text_layouts` applies such an edit and returns the codes
 * whose stored values really changed. `property_needs_key` uses a set of that kind, along with the
 * animated values, to decide whether a property needs a key. `update_text_effect_counts`
 * separately refreshes the word and letter counts of the current timeline when the text itself
 * changed.
 */
#include <algorithm>
#include <cmath>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/model/animation/animation_records.hpp>
#include <kesmo/project/model/animation/playback_timing.hpp>
#include <kesmo/project/model/animation/timeline_content_end.hpp>
#include <kesmo/project/properties/text_format.hpp>
#include <kesmo/project/records/element_record.hpp>

namespace kesmo::project {

namespace {

namespace channel = text_channel;

constexpr std::string_view fit_height = "height";
constexpr std::string_view fit_min_height = "minHeight";
constexpr std::string_view min_height_key = "minHeight";

// Where each change comes from: its first parameter (colours take four).
struct ChangeRow {
    // The number by which a layout's `inherit` list and the returned set of changed codes refer to
    // the property.
    std::int64_t code;
    std::string_view key;
    std::size_t param;
};
// The table order is also the order of the resulting changes. Colours take four parameters, so
// `color` covers 8 to 11, `highlightColor` 12 to 15, and `wordSpace` follows at 16.
constexpr ChangeRow change_rows[] = {
    {channel::html, keys::text::html, 1},
    {channel::bold, "bold", 2},
    {channel::italic, "italic", 3},
    {channel::underline, "underline", 4},
    {channel::strikeout, "strikeout", 5},
    {channel::font_size, "fontSize", 6},
    {channel::font_family, "fontFamily", 7},
    {channel::color, "color", 8},
    {channel::highlight_color, "highlightColor", 12},
    {channel::word_space, "wordSpace", 16},
    {channel::letter_space, "letterSpace", 17},
};
// One more than the highest index in the table, 17. A new row with a higher index needs a larger
// count, or the read would run past the parameters.
constexpr std::size_t format_param_count = 18;

// Folds a missing, unreadable, zero or negative id into 0, so that such layouts all count as the
// same id when pairs are compared.
std::int64_t positive_or_zero(const json::Value& object, std::string_view key) {
    const std::optional<std::int64_t> id = json::integer_at(object, key);
    return id && *id > 0 ? *id : 0;
}

// An integer parameter written in its plain form, so that equal numbers
// always compare equal as JSON.
json::Value plain_integer(const json::Value& value) {
    const std::optional<std::int64_t> number = value.as_integer();
    return number ? json::Value::integer(*number) : json::Value();
}

bool lists_code(const json::Array& codes, std::int64_t code) {
    // An entry that does not read as an integer gives an empty optional, which equals no code, so
    // it is passed over.
    return std::any_of(codes.begin(), codes.end(),
                       [&](const json::Value& item) { return item.as_integer() == code; });
}

// An absent stored value reads as the default of its kind: false, 0 or null.
bool same_value(const json::Value* stored, const json::Value& value) {
    // Turning bold off where no `bold` is stored is therefore no change, and the layout does not
    // gain a needless `false`.
    if (stored == nullptr || stored->is_null())
        return value.is_null() || (value.is_bool() && !value.as_bool()) || value.as_integer() == 0;
    return *stored == value;
}

// Compares by numeric value, so 40 and 40.0 are equal. `value` must be a number, which
// `read_measured_length` ensures; a stored value that is missing or not a finite number counts as
// different.
bool same_number(const json::Value* stored, const json::Value& value) {
    const std::optional<double> old = finite_number(stored);
    return old && *old == *value.as_double();
}

// One `respProps` entry while it is written: its `values` are made only once
// something lands in them, so an edit that changes nothing adds nothing.
class LayoutEntry {
public:
    // Keeps only a reference: the entry must be an object, as `writable_entries` ensures, and must
    // stay in place while this wrapper is used.
    explicit LayoutEntry(json::Value& entry) : m_entry(entry) {}

    [[nodiscard]] const json::Value* values() const { return m_entry.find(keys::layout::values); }
    [[nodiscard]] const json::Value* member(std::string_view container,
                                            std::string_view key) const {
        return json::member_at(json::member_at(values(), container), key);
    }

    json::Value& values_for_writing() {
        json::Value& values = m_entry.as_object()[keys::layout::values];
        // A missing or null `values` becomes an empty object here. Other kinds would be
        // overwritten too, which is why `writable_entries` leaves them out beforehand.
        if (!values.is_object())
            values = json::Object{};
        return values;
    }
    json::Object& container_for_writing(std::string_view container) {
        return json::object_member(values_for_writing(), container);
    }

private:
    json::Value& m_entry;
};

// The entries that can hold values, in order.
std::vector<json::Value*> writable_entries(json::Array& entries) {
    // The pointers lead into `entries`, so that array must not grow or shrink while they are in
    // use.
    std::vector<json::Value*> writable;
    for (json::Value& entry : entries) {
        if (!entry.is_object())
            continue;
        const json::Value* values = entry.find(keys::layout::values);
        if (values == nullptr || values->is_null() || values->is_object())
            writable.push_back(&entry);
    }
    return writable;
}

} // namespace

// Packs red, green, blue and alpha, given in that order, into one signed 32-bit number with alpha
// in the top byte. For example 255, 128, 0, 255 gives 0xFFFF8000, which reads as -32768. A
// component that is not an integer from 0 to 255 fails the whole colour.
Result<std::int32_t> read_text_color(std::span<const json::Value> components) {
    if (components.size() != 4)
        return fail("Invalid text color");
    // The parts are unsigned so that shifting an alpha of 128 or more into the top byte does not
    // overflow a signed number.
    std::uint32_t parts[4] = {};
    for (std::size_t i = 0; i < 4; ++i) {
        const std::optional<std::int64_t> part = components[i].as_integer();
        if (!part || *part < 0 || *part > 255)
            return fail("Invalid text color");
        parts[i] = static_cast<std::uint32_t>(*part);
    }
    const auto [red, green, blue, alpha] = parts;
    return static_cast<std::int32_t>(alpha << 24 | red << 16 | green << 8 | blue);
}

// Gives one change per table row, whether or not the value differs from what is stored;
// `write_text_layouts` sorts that out later. A wrong parameter count or a bad colour fails the
// whole list.
Result<std::vector<TextPropertyChange>> text_property_changes(std::span<const json::Value> params) {
    if (params.size() != format_param_count)
        return fail("Invalid Canvas text parameters");
    std::vector<TextPropertyChange> changes;
    changes.reserve(std::size(change_rows));
    for (const ChangeRow& row : change_rows) {
        const json::Value& param = params[row.param];
        json::Value value;
        switch (row.code) {
        case channel::color:
        case channel::highlight_color:
            value = json::Value::integer(KESMO_TRY(read_text_color(params.subspan(row.param, 4))));
            break;
        case channel::font_size:
            // A font size that does not read as an integer becomes null, while the two spacings
            // below fall back to 0.
            value = plain_integer(param);
            break;
        case channel::word_space:
        case channel::letter_space:
            value = json::Value::integer(param.as_integer().value_or(0));
            break;
        default:
            // The remaining values, such as the html and the font family, pass through as given,
            // without a check of their kind.
            value = param;
            break;
        }
        changes.push_back({row.code, row.key, std::move(value)});
    }
    return changes;
}

// An absent fit is acceptable for any element; a present one must be an object and belong to a
// text element.
bool is_invalid_fit_target(const json::Value* text_fit, const json::Value& element) {
    return text_fit != nullptr &&
           (!text_fit->is_object() || element_type_of(element) != ElementType::Text);
}

// An absent member is no error and gives an empty optional. A present one must be a finite number
// of at least 0, with -1 also accepted for `minHeight`, where `write_text_layouts` takes it as a
// request to remove the stored minimum.
Result<std::optional<json::Value>> read_measured_length(const json::Value& text_fit,
                                                        std::string_view key) {
    const json::Value* member = text_fit.find(key);
    if (member == nullptr)
        return std::nullopt;
    const std::optional<double> number = finite_number(member);
    if (number && (*number >= 0 || (key == fit_min_height && *number == -1)))
        return *member;
    return fail("Invalid measured text box height");
}

Result<std::optional<TextFit>> read_text_fit(const json::Value* text_fit,
                                             const json::Value& element) {
    if (is_invalid_fit_target(text_fit, element))
        return fail("Invalid text fit target");
    // The target check above lets null through, so this test has to come before the pointer is
    // used. A fit object with neither length still gives a `TextFit`, with both members empty.
    if (text_fit == nullptr)
        return std::nullopt;
    TextFit fit;
    fit.height = KESMO_TRY(read_measured_length(*text_fit, fit_height));
    fit.min_height = KESMO_TRY(read_measured_length(*text_fit, fit_min_height));
    return fit;
}

LayoutPair layout_pair_of(const json::Value& object) {
    return {positive_or_zero(object, keys::layout::h_layout_id),
            positive_or_zero(object, keys::layout::v_layout_id)};
}

LayoutPair current_text_layout(const json::Value& layout_breakpoints) {
    const json::Value* mode = layout_breakpoints.find("responsiveMode");
    // Outside responsive mode the stored ids are ignored, and the default pair is the current
    // layout.
    if (mode == nullptr || !mode->is_true())
        return {};
    return {positive_or_zero(layout_breakpoints, "hCurrentId"),
            positive_or_zero(layout_breakpoints, "vCurrentId")};
}

// Writes the edit into the layouts it reaches. In responsive mode that is the current pair alone;
// otherwise the other layouts take a property too, unless their `inherit` list names its code.
// With bold changed on the base layout, a breakpoint layout that lists bold keeps its own value.
Result<ChangedCodes> write_text_layouts(json::Value& element, const TextLayoutEdit& edit) {
    json::Array* entries = json::array_at(&element, keys::element::resp_props);
    if (entries == nullptr)
        return fail("Missing text layout");
    const std::vector<json::Value*> writable = writable_entries(*entries);
    // Both refusals come before the first write, so a failed call leaves the element as it was.
    if (std::none_of(writable.begin(), writable.end(), [&](const json::Value* entry) {
            return layout_pair_of(*entry) == edit.current;
        }))
        return fail("The active text layout is missing");

    ChangedCodes changed;
    for (json::Value* raw : writable) {
        const LayoutPair pair = layout_pair_of(*raw);
        const bool current = pair == edit.current;
        if (edit.responsive_mode && !current)
            continue;
        LayoutEntry entry(*raw);
        const json::Array* stored_inherit = json::array_at(entry.values(), keys::values::inherit);
        // A copy, because writing may alter the stored list's container, and because the decisions
        // below must rest on the list as it was before this edit added codes.
        const json::Array old_inherit = stored_inherit ? *stored_inherit : json::Array{};
        json::Array inherit = old_inherit;
        // Only a breakpoint layout edited as itself keeps what it changed.
        const bool keeps_own = current && !pair.is_base();
        // Adds a code at most once, and is called only after a value was really written, so
        // setting an equal value does not mark the property as the layout's own.
        auto keep = [&](std::int64_t code) {
            if (keeps_own && !lists_code(inherit, code))
                inherit.push_back(json::Value::integer(code));
        };
        // Another layout takes only what it does not set itself.
        auto reaches = [&](std::int64_t code) { return current || !lists_code(old_inherit, code); };

        // The measured box.
        const std::optional<std::int64_t> unit_h = json::integer_at(
            json::member_at(entry.values(), keys::values::path), keys::path::unit_h);
        // The measured height and minimum height are written only where the height unit is absent
        // or 0; with another unit the whole box is left alone.
        if (edit.fit && reaches(channel::box_height) && unit_h.value_or(0) == 0) {
            if (const auto& height = edit.fit->height;
                height && !same_number(entry.member(keys::values::path, keys::path::h), *height)) {
                entry.container_for_writing(keys::values::path).set(keys::path::h, *height);
                changed.insert(channel::box_height);
                keep(channel::box_height);
            }
            if (const auto& min_height = edit.fit->min_height; min_height) {
                // Looked up after the height was written, since that write may have created or
                // altered the `values` object.
                const json::Value* stored = entry.member(keys::values::text, min_height_key);
                // -1 removes the stored minimum and counts as a change only if there was one to
                // remove.
                if (*min_height->as_double() == -1) {
                    if (stored != nullptr) {
                        entry.container_for_writing(keys::values::text).erase(min_height_key);
                        changed.insert(channel::box_height);
                    }
                } else if (!same_number(stored, *min_height)) {
                    entry.container_for_writing(keys::values::text)
                        .set(min_height_key, *min_height);
                    changed.insert(channel::box_height);
                }
            }
        }

        // The eleven properties.
        for (const TextPropertyChange& change : edit.changes) {
            // A value that is equal already is skipped entirely: no container is created and no
            // code is reported.
            if (!reaches(change.code) ||
                same_value(entry.member(keys::values::text, change.key), change.value))
                continue;
            entry.container_for_writing(keys::values::text).set(change.key, change.value);
            changed.insert(change.code);
            keep(change.code);
        }

        // Written once at the end and only if it grew, so an entry that kept nothing new does not
        // gain an `inherit` list.
        if (inherit != old_inherit)
            entry.values_for_writing().as_object().set(keys::values::inherit,
                                                       json::Value(std::move(inherit)));
    }
    return changed;
}

// Sets both counts on the element's presets in the current timeline, then lets the duration follow
// the content end. A scene with no current timeline id, or with an id that finds no timeline, is
// left as it is.
void update_text_effect_counts(json::Value& scene, std::int64_t element_id, LayoutPair current,
                               bool responsive_mode, TextUnits counts, bool html_changed) {
    // Counts change only with the text, and the content end only with them.
    if (!html_changed)
        return;
    const std::optional<std::int64_t> current_id =
        json::integer_at(scene.find("timelines"), "current_timeline");
    if (!current_id)
        return;
    const SceneTimeline found = find_scene_timeline(scene, *current_id);
    if (found.timeline == nullptr)
        return;
    json::Value& timeline = *found.timeline;
    // Must be measured before the counts are written, because the duration refresh at the end
    // needs the end from before the change.
    const std::int64_t old_end = timeline_content_end(timeline, current, found.first);

    const json::Value owner = json::Value::integer(element_id);
    const json::Value words = json::Value::integer(static_cast<std::int64_t>(counts.words));
    const json::Value letters = json::Value::integer(static_cast<std::int64_t>(counts.letters));
    if (json::Array* layouts = json::array_at(&timeline, "respAnims"))
        for (json::Value& layout : *layouts) {
            // In responsive mode only the current layout's presets are touched; otherwise those of
            // all layouts take the new counts.
            if (!layout.is_object() || (responsive_mode && layout_pair_of(layout) != current))
                continue;
            for (json::Value* animation : element_animation_entries(layout, owner))
                if (json::Array* presets = json::array_at(animation, "preset_anims"))
                    for (json::Value& preset : *presets)
                        if (preset.is_object()) {
                            preset.as_object().set("wordCount", words);
                            preset.as_object().set("letterCount", letters);
                        }
        }
    refresh_timeline_duration(timeline, old_end, current, found.first);
}

// Answers in three stages: a code without a change needs no key, a property without an animated
// value needs one only if its stored value changed, and an animated one is compared with the value
// shown.
bool property_needs_key(std::span<const TextPropertyChange> changes, const AnimatedValues& animated,
                        const ChangedCodes& changed, std::int64_t code) {
    const auto change = std::find_if(changes.begin(), changes.end(),
                                     [&](const TextPropertyChange& c) { return c.code == code; });
    if (change == changes.end())
        return false;
    const auto shown = animated.find(code);
    if (shown == animated.end())
        return changed.contains(code);
    const json::Value& was = shown->second;
    const json::Value& now = change->value;
    // Colours are compared as 32-bit patterns, since the same colour may be held signed or
    // unsigned: -32768 and 4294934528 are both 0xFFFF8000. If just one side reads as an integer
    // they differ; if neither does, no key is needed.
    if (code == channel::color || code == channel::highlight_color) {
        const std::optional<std::int64_t> a = was.as_integer();
        const std::optional<std::int64_t> b = now.as_integer();
        if (a && b)
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(*a)) !=
                   static_cast<std::int32_t>(static_cast<std::uint32_t>(*b));
        return a.has_value() != b.has_value();
    }
    // The shown number may be fractional between keys, so it is rounded first: with 23.6 shown, a
    // new 24 needs no key, but 23 does.
    if (was.is_number())
        return !now.is_number() || *now.as_double() != std::round(*was.as_double());
    return was != now;
}

} // namespace kesmo::project
