/*
 * Converts animation keys between their stored form and the form callers read and write, and
 * applies one add, update, drag or remove to a track. For an edit, edit_track_key copies the
 * track's keys and segments, checks the change object against the channel, parses values with
 * parse_key_value and works on the copies, which are written back at the end. For an answer,
 * key_record sends a stored key through api_key_value, and property_row gathers such records for a
 * whole track. Keys must be sorted by time, because they are found by binary search, and segment i
 * runs from key i to key i + 1.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/model/animation/motion_path.hpp>
#include <kesmo/project/model/animation/track_keys.hpp>
#include <kesmo/project/records/colour.hpp>
#include <kesmo/project/records/easing.hpp>

namespace kesmo::project {

namespace {

constexpr int opacity_channel = 14;
constexpr int display_channel = 15;
constexpr int volume_channel = 34;
constexpr int motion_channel = 6;
constexpr int text_channel = 61;

bool without_transition(std::int64_t code) {
    return code == display_channel || code == text_channel;
}

// Percent tracks store fractions, except opacity and volume, whose stored
// number is the number shown.
double percent_factor(std::int64_t code, std::string_view unit) {
    // A stored 0.5 on a % track is shown as 50, while on opacity it stays 0.5. parse_key_value
    // divides by this factor and api_key_value multiplies by it, so a change here affects both
    // directions.
    return unit == "%" && code != opacity_channel && code != volume_channel ? 100 : 1;
}

// A key without an integer time is searched as if it were at 0. The exact match in edit_track_key
// has no such default, so that key cannot be the one addressed.
std::int64_t key_search_time(const json::Value& key) {
    return integer_at(&key, "time").value_or(0);
}

// Leading keys whose time is below t.
std::size_t keys_before(const json::Array& keys, std::int64_t t) {
    // Needs the keys in ascending time order. For times 0, 500 and 1000 the result is 1 for t =
    // 500, 2 for t = 700 and 3 for t = 2000, which is also the index where a new key belongs.
    return static_cast<std::size_t>(
        std::partition_point(keys.begin(), keys.end(),
                             [&](const json::Value& key) { return key_search_time(key) < t; }) -
        keys.begin());
}

const json::Value* member_or(const json::Value& object, std::string_view first,
                             std::string_view second) {
    const json::Value* value = object.find(first);
    return value != nullptr ? value : object.find(second);
}

// The name an existing member is rewritten under: the alternative spelling
// when the record already uses it.
std::string_view written_name(const json::Value& object, std::string_view alternative,
                              std::string_view usual) {
    // Staying with the spelling already there avoids a record with both, in which a reader such as
    // member_or would see just one of them.
    return object.find(alternative) != nullptr ? alternative : usual;
}

Result<const json::Value*> require_field(const json::Value& changes, std::string_view field) {
    const json::Value* value = changes.find(field);
    if (value == nullptr)
        return fail("Give " + std::string(field) + " for this keyframe");
    return value;
}

// Channels whose numbers may have no fraction. Display (15) is among them, so 0.5 there fails as a
// fraction before the test for 0 or 1 is reached.
bool whole_number_channel(std::int64_t code) {
    switch (code) {
    case 15:
    case 16:
    case 19:
    case 25:
    case 26:
    case 27:
    case 29:
    case 71:
    case 72:
    case 73:
    case 76:
    case 82:
    case 101:
        return true;
    default:
        return false;
    }
}

Result<json::Value> parse_path_value(const json::Value& value, const json::Value* values) {
    const json::Array* points = array_at(&value, "points");
    if (points == nullptr || points->empty())
        return fail("Expected path points");
    json::Array stored;
    stored.reserve(points->size());
    for (std::size_t i = 0; i < points->size(); ++i) {
        const json::Value& point = (*points)[i];
        json::Value position = KESMO_TRY(parse_point(&point));
        json::Object record{{"x", *position.find("x")}, {"y", *position.find("y")}};
        for (std::string_view handle : {"x1", "y1", "x2", "y2"}) {
            const json::Value* given = point.find(handle);
            // A handle that is left out sits on the point itself, its fallback picked by the first
            // letter of its name. A point at x 10, y 20 without handles is stored with x1 = x2 =
            // 10 and y1 = y2 = 20.
            const json::Value& chosen =
                given != nullptr ? *given : *position.find(handle.substr(0, 1));
            if (!finite_number(&chosen))
                return fail("Invalid path handle");
            record.set(handle, chosen);
        }
        const json::Value* start = point.find("startpoint");
        record.set("startpoint", start != nullptr && start->is_bool() ? start->as_bool() : i == 0);
        const json::Value* close = point.find("closepath");
        record.set("closepath", close != nullptr && close->is_bool() && close->as_bool());
        stored.push_back(std::move(record));
    }
    const json::Value* box = member_at(values, "path");
    // A size sent with the path wins over the w or h of the path box in values, so points can be
    // sent without a size. Zero is accepted, a negative size is not.
    auto size = [&](std::string_view given, std::string_view fallback) -> Result<json::Value> {
        const json::Value* member = value.find(given);
        if (member == nullptr)
            member = member_at(box, fallback);
        std::optional<double> number = finite_number(member);
        if (!number || *number < 0)
            return fail("Invalid path size");
        return *member;
    };
    json::Value width = KESMO_TRY(size("path_width", "w"));
    json::Value height = KESMO_TRY(size("path_height", "h"));
    return json::Object{{"val", json::Object{{"pathH", std::move(height)},
                                             {"pathW", std::move(width)},
                                             {"points", std::move(stored)}}}};
}

} // namespace

// The stored members differ by kind: rgba for a colour, val for text, paths and numbers, and
// whatever parse_point returns for a point. api_key_value reads the same members, so the two must
// change together.
Result<json::Value> parse_key_value(std::int64_t code, std::string_view unit,
                                    const json::Value& value, const json::Value* values) {
    switch (value_field(code).kind) {
    case value_kind::colour: {
        if (!value.is_string())
            return fail(std::string(colour_text_message));
        // Kept as a signed 32-bit integer, so a colour with its top bit set is stored as a
        // negative number. The mask in api_key_value restores the unsigned pattern, for example -1
        // to 0xffffffff.
        std::int32_t colour = KESMO_TRY(colour_from_text(value.as_string()));
        return json::Object{{"rgba", json::Value::integer(colour)}};
    }
    case value_kind::path:
        return parse_path_value(value, values);
    case value_kind::text:
        if (!value.is_string())
            return fail("Expected a text value");
        return json::Object{{"val", value}};
    case value_kind::point:
        return parse_point(&value);
    default:
        break;
    }
    std::optional<double> number = finite_number(&value);
    if (!number)
        return fail("Expected a numeric value");
    if (whole_number_channel(code) && std::trunc(*number) != *number)
        return fail("Keyframe value must be a whole number for this property");
    if (((code == opacity_channel || code == volume_channel) && (*number < 0 || *number > 1)) ||
        (code == display_channel && *number != 0 && *number != 1))
        return fail("Keyframe value is outside this property's range");
    const double factor = percent_factor(code, unit);
    // Without scaling the caller's own JSON number is stored, so an integer stays one instead of
    // passing through a double.
    if (factor == 1)
        return json::Object{{"val", value}};
    return json::Object{{"val", json::Value::from_double(*number / factor)}};
}

Result<json::Value> api_key_value(std::int64_t code, std::string_view unit,
                                  const json::Value& stored) {
    switch (value_field(code).kind) {
    case value_kind::text: {
        const json::Value* text = stored.find("val");
        return text != nullptr ? *text : json::Value();
    }
    case value_kind::point:
        return parse_point(&stored);
    case value_kind::colour: {
        std::int64_t colour = KESMO_TRY(integer_at_key(stored, "rgba"));
        return json::Value(colour_text(static_cast<std::uint32_t>(colour & 0xffffffff)));
    }
    case value_kind::path: {
        const json::Value* path = stored.find("val");
        json::Array points;
        for (const json::Value& point : array_at_key(path, "points")) {
            json::Value copy = point;
            if (copy.is_object())
                copy.as_object().erase("time");
            points.push_back(std::move(copy));
        }
        auto copy_of = [&](std::string_view key) {
            const json::Value* member = member_at(path, key);
            return member != nullptr ? *member : json::Value();
        };
        return json::Object{{"path_height", copy_of("pathH")},
                            {"path_width", copy_of("pathW")},
                            {"points", std::move(points)}};
    }
    default:
        break;
    }
    std::optional<double> number = finite_number(stored.find("val"));
    if (!number)
        return fail("Malformed numeric keyframe");
    const double shown = *number * percent_factor(code, unit);
    // Six decimals hide the noise that scaling adds: 0.07 * 100 is 7.000000000000001 in a double
    // and is shown as 7.
    double rounded = std::round(shown * 1e6) / 1e6; // halves away from zero
    // The multiplication by 1e6 can overflow for very large numbers; the unrounded number is then
    // used instead of an infinity.
    if (!std::isfinite(rounded))
        rounded = shown;
    // Whole numbers are answered without a fraction, as they are typed.
    if (std::trunc(rounded) == rounded && std::fabs(rounded) < 9007199254740992.0)
        return json::Value::integer(static_cast<std::int64_t>(rounded));
    // Reached by fractions and by magnitudes of 2^53 or more, where a double can no longer tell
    // neighbouring integers apart.
    return json::Value::from_double(rounded);
}

Result<json::Value> key_record(const json::Value& track, std::size_t index) {
    const std::int64_t code = KESMO_TRY(integer_at_key(track, "type"));
    const std::string_view unit = track_unit(&track).value_or("");
    const json::Array& keys = array_at_key(&track, "keyValues");
    if (index >= keys.size())
        return fail("Unknown keyframe");
    const json::Value& key = keys[index];
    static const json::Value none;
    const json::Value* stored_time = key.find("time");
    json::Object record{{"time_ms", stored_time != nullptr ? *stored_time : none}};

    const std::string field(value_field(code).field);
    const json::Value* stored_value = key.find("value");
    const json::Value* stored_minus = copied_key_value(key);
    json::Value value = KESMO_TRY(api_key_value(code, unit, stored_value ? *stored_value : none));
    json::Value minus = KESMO_TRY(api_key_value(code, unit, stored_minus ? *stored_minus : none));
    // The sides are compared after conversion, so two stored numbers that round to the same six
    // decimals count as one value and no _minus member is reported.
    if (!(minus == value))
        record.set(field + "_minus", std::move(minus));
    record.set(field, std::move(value));

    if (code == motion_channel) {
        // Anchors belong to a key by having the same time, and a key may match several. The first
        // supplies the incoming handle and the last the outgoing one; with a single match both
        // come from that anchor.
        const json::Value* first = nullptr;
        const json::Value* last = nullptr;
        for (const json::Value& anchor : array_at_key(track.find("motionPath"), "points")) {
            const json::Value* time = anchor.find("time");
            if (time != nullptr && stored_time != nullptr && *time == *stored_time) {
                if (first == nullptr)
                    first = &anchor;
                last = &anchor;
            }
        }
        auto handle = [](const json::Value& anchor, std::string_view x, std::string_view y) {
            const json::Value* hx = anchor.find(x);
            const json::Value* hy = anchor.find(y);
            return json::Object{{"x", hx ? *hx : json::Value()}, {"y", hy ? *hy : json::Value()}};
        };
        if (first != nullptr) {
            record.set("control_in", handle(*first, "x1", "y1"));
            record.set("control_out", handle(*last, "x2", "y2"));
        }
    }

    const json::Array& segments = array_at_key(&track, "keyframeSegments");
    if (index < segments.size()) {
        const json::Value& segment = segments[index];
        const json::Value* easing = member_or(segment, "easingCurve", "easing_curve");
        // A missing or non-integer easing reads as code 0. A code for which easing_name has no
        // name leaves easing out of the record.
        std::int64_t easing_code_value = easing != nullptr ? easing->as_integer().value_or(0) : 0;
        if (std::optional<std::string> name = easing_name(easing_code_value))
            record.set("easing", *name);
        if (!without_transition(code)) {
            const json::Value* flag = member_or(segment, "hasTransition", "has_transition");
            record.set("has_transition", flag != nullptr && flag->is_true());
        }
    }
    return json::Value(std::move(record));
}

Result<json::Value> property_row(const json::Value& track, const json::Value& animation) {
    const std::int64_t code = KESMO_TRY(integer_at_key(track, "type"));
    const Channel* channel = channel_by_code(code);
    if (channel == nullptr)
        return fail("Unknown keyframe property");
    json::Array keys;
    const std::size_t count = array_at_key(&track, "keyValues").size();
    for (std::size_t i = 0; i < count; ++i)
        keys.push_back(KESMO_TRY(key_record(track, i)));
    json::Object row{{"keyframes", std::move(keys)}, {"property", channel->name}};
    // Opacity and volume get no unit, because their numbers are shown unscaled even where the
    // track says %. A unit other than the three tested is left out too.
    if (code != opacity_channel && code != volume_channel) {
        const std::string_view unit = track_unit(&track).value_or("");
        if (unit == "%")
            row.set("unit", "percent");
        else if (unit == "px")
            row.set("unit", "px");
        else if (unit == "deg")
            row.set("unit", "degrees");
    }
    if (code == motion_channel) {
        const json::Value* orient = animation.find("auto_orient");
        row.set("auto_orient", orient != nullptr && orient->is_true());
    }
    return json::Value(std::move(row));
}

std::optional<json::Value> channel_descriptor(const Channel& channel, const json::Value& owner,
                                              const json::Value* values) {
    std::optional<std::string_view> unit = channel_unit(channel.code, owner, values);
    if (!unit)
        return std::nullopt;
    // Agrees with percent_factor: reporting % here would invite a caller to send 50 where 0.5 is
    // expected.
    const bool plain = channel.code == opacity_channel || channel.code == volume_channel;
    return json::Value(json::Object{{"field", value_field(channel.code).field},
                                    {"property", channel.name},
                                    {"unit", plain ? std::string_view() : *unit}});
}

// ---------------------------------------------------------------------------

namespace {

// The arguments of one edit_track_key call, shared with its helpers. It holds references and
// views, so it must not outlive that call. The track in it keeps its old keys until the edited
// arrays are written back.
struct KeyEdit {
    json::Value& track;
    std::int64_t code;
    std::string_view unit;
    const json::Value& changes;
    const json::Value* values;
};

// A drag that lands on the neighbouring key: the two become one key at the
// new time, split when their values differ.
Result<std::optional<json::Value>> join_keys(const KeyEdit& edit, json::Array& keys,
                                             json::Array& segments, std::size_t lo,
                                             std::int64_t new_time) {
    const std::size_t hi = lo + 1;
    if (edit.code == motion_channel)
        KESMO_TRY(merge_motion_anchors(edit.track, keys[lo], keys[hi], new_time));
    const json::Value* from_first = edit.changes.find("from_first");
    const bool keep_first = from_first != nullptr && from_first->is_true();
    // By default the later key survives with its own value and takes its minus side from the
    // earlier one. Dragging an unsplit key of 10 at time 1000 onto one of 20 at 2000 leaves a
    // single key at 2000 with minus side 10 and value 20; with from_first it has minus side 20 and
    // value 10.
    const std::size_t source = keep_first ? hi : lo;
    const std::size_t survivor = keep_first ? lo : hi;
    const json::Value* minus = copied_key_value(keys[source]);
    json::Value taken = minus != nullptr ? *minus : json::Value();
    if (!keys[survivor].is_object())
        return fail("Unknown keyframe");
    json::Object& kept = keys[survivor].as_object();
    kept.set(written_name(keys[survivor], "value_minus", "valueMinus"), std::move(taken));
    kept.set("time", json::Value::integer(new_time));
    // Erasing shifts the array, so the taken value was copied out beforehand. Whichever key goes,
    // the survivor ends up at index lo, which the closing key_record call relies on.
    keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(source));
    // The segment between the two keys goes too, which keeps the count at one fewer than the keys.
    if (lo < segments.size())
        segments.erase(segments.begin() + static_cast<std::ptrdiff_t>(lo));
    json::Object& track = edit.track.as_object();
    track.set("keyValues", std::move(keys));
    track.set("keyframeSegments", std::move(segments));
    return std::optional<json::Value>(KESMO_TRY(key_record(edit.track, lo)));
}

// Changes (and maybe moves) the key at idx.
Result<void> change_key(const KeyEdit& edit, json::Array& keys, json::Array& segments,
                        std::size_t idx, std::int64_t new_time,
                        std::optional<std::int64_t> easing) {
    // Both bounds are strict, so a move keeps the order that the search needs. With neighbours at
    // 500 and 1500 the key may go to 501 through 1499. A drag that lands exactly on a neighbour
    // has already gone to join_keys.
    if (idx > 0 && !(key_search_time(keys[idx - 1]) < new_time))
        return fail("Time reaches or crosses an adjacent keyframe");
    if (idx + 1 < keys.size() && new_time >= key_search_time(keys[idx + 1]))
        return fail("Time reaches or crosses an adjacent keyframe");
    if (!keys[idx].is_object())
        return fail("Unknown keyframe");
    json::Value& key = keys[idx];
    key.as_object().set("time", json::Value::integer(new_time));
    const json::Value* value = key.find("value");
    const json::Value* minus = copied_key_value(key);
    // Worked out before any value is written, because the writes below would change the answer.
    const bool same = value != nullptr && minus != nullptr && *value == *minus;
    // A key of the older spelling keeps it.
    const std::string_view minus_name = written_name(key, "valueMinus", "value_minus");

    const std::string field(value_field(edit.code).field);
    const std::string minus_field = field + "_minus";
    std::optional<json::Value> new_value;
    if (const json::Value* given = edit.changes.find(field))
        new_value = KESMO_TRY(parse_key_value(edit.code, edit.unit, *given, edit.values));
    // An explicit minus member wins. Otherwise the minus side follows a new value only if the key
    // was not split: 10 on both sides given 20 becomes 20 on both, while a key with minus side 5
    // and value 10 keeps the 5.
    if (const json::Value* given_minus = edit.changes.find(minus_field)) {
        json::Value parsed =
            KESMO_TRY(parse_key_value(edit.code, edit.unit, *given_minus, edit.values));
        key.as_object().set(minus_name, std::move(parsed));
    } else if (same && new_value) {
        key.as_object().set(minus_name, *new_value);
    }
    if (new_value)
        key.as_object().set("value", std::move(*new_value));

    if (idx < segments.size()) {
        if (!segments[idx].is_object())
            segments[idx] = json::Object{};
        json::Value& segment = segments[idx];
        if (easing)
            segment.as_object().set(written_name(segment, "easing_curve", "easingCurve"),
                                    json::Value::integer(*easing));
        if (const json::Value* transition = edit.changes.find("has_transition")) {
            // Failing this late still leaves the track as it was, because key and segment belong
            // to the caller's working copies.
            if (!transition->is_bool())
                return fail("Invalid transition state");
            const bool flag = transition->as_bool();
            segment.as_object().set(written_name(segment, "has_transition", "hasTransition"), flag);
        }
    }
    return {};
}

} // namespace

// Applies one operation to the key at time t and returns its new record, or an empty optional
// after a removal. Names other than add_keyframe need an existing key at exactly t, and those
// other than remove_keyframe as well are handled as a change to that key.
Result<std::optional<json::Value>> edit_track_key(json::Value& track, std::int64_t code,
                                                  std::string_view unit, std::string_view operation,
                                                  std::int64_t t, std::int64_t default_easing,
                                                  const json::Value& changes,
                                                  const json::Value* values) {
    if (!track.is_object())
        return fail("Invalid keyframe segments");
    // 1. Keys and segments, one segment fewer than keys.
    json::Array keys = array_at_key(&track, "keyValues");
    json::Array segments = array_at_key(&track, "keyframeSegments");
    // Empty is a case of its own because 0 - 1 would wrap to a huge unsigned size. The index
    // arithmetic below relies on this count.
    if (segments.size() != (keys.empty() ? 0 : keys.size() - 1))
        return fail("Invalid keyframe segments");

    // 2. The key addressed.
    const std::size_t idx = keys_before(keys, t);
    const bool exact = idx < keys.size() && integer_at(&keys[idx], "time") == t;
    const bool adding = operation == "add_keyframe";
    if (adding && exact)
        return fail("A keyframe already exists at this time");
    if (!adding && !exact)
        return fail("Unknown keyframe");

    // 3 to 5. The change object's members must suit the channel.
    const std::string field(value_field(code).field);
    const std::string minus_field = field + "_minus";
    if (!changes.is_object())
        return fail("Invalid keyframe changes");
    // A member that starts with value but belongs to another kind is refused instead of ignored,
    // so a caller who picks the wrong field learns of it.
    for (const auto& [name, member] : changes.as_object())
        if (name.size() >= 5 && name.starts_with("value") && name != field && name != minus_field)
            return fail("Wrong keyframe value type for this property");
    const bool has_value =
        (changes.find(field) != nullptr) || (changes.find(minus_field) != nullptr);
    const bool has_handles =
        (changes.find("control_in") != nullptr) || (changes.find("control_out") != nullptr);
    const bool has_transition = (changes.find("has_transition") != nullptr);
    if (code != motion_channel) {
        if (has_handles || (changes.find("auto_orient") != nullptr))
            return fail("Motion path options require a motion path");
    } else if ((has_handles && has_value) || (has_transition && (has_value || has_handles))) {
        return fail("Change motion values, handles and transition separately");
    }

    // 6 and 7. The outgoing segment's easing and transition.
    const json::Value* easing_member = changes.find("easing");
    const bool has_easing = easing_member != nullptr && easing_member->is_string();
    // These members describe the segment that leaves the key, so the last key in an update and a
    // key added at the end are refused for having none.
    if (has_transition || has_easing) {
        if (without_transition(code) ||
            (operation == "update_keyframe" && idx + 1 == keys.size()) ||
            (adding && idx == keys.size()))
            return fail("No editable outgoing transition at this keyframe");
    }
    std::optional<std::int64_t> easing = KESMO_TRY(easing_argument(easing_member));

    // 8. The time the key ends at.
    std::int64_t new_time = t;
    if ((operation == "update_keyframe" || operation == "drag_keyframe") &&
        (changes.find("time_ms") != nullptr))
        new_time = KESMO_TRY(time_ms_at_key(changes, "time_ms"));

    // 9. The operation itself.
    const KeyEdit edit{track, code, unit, changes, values};
    if (operation == "remove_keyframe") {
        keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(idx));
        // Drops the segment that leaves the key, or for the last key the one that led to it. With
        // 3 keys and 2 segments, idx 0 drops segment 0 and idx 2 drops min(2, 1) = 1. A sole key
        // has no segment.
        if (!segments.empty())
            segments.erase(segments.begin() +
                           static_cast<std::ptrdiff_t>(std::min(idx, segments.size() - 1)));
    } else if (adding) {
        const json::Value* given = KESMO_TRY(require_field(changes, field));
        json::Value value = KESMO_TRY(parse_key_value(code, unit, *given, values));
        const json::Value* neighbour = idx < keys.size() ? copied_key_value(keys[idx]) : nullptr;
        if (neighbour == nullptr && !keys.empty())
            neighbour = keys.back().find("value");
        // Motion segments start with a transition even between equal positions. Other channels
        // that allow one get it only if the new value differs from the neighbour found above.
        bool transition = false;
        if (code == motion_channel)
            transition = true;
        else if (!without_transition(code))
            transition = neighbour != nullptr && !(*neighbour == value);
        // The first key of a track brings no segment. Before the end, the new segment leaves the
        // new key; at the end it leads to it. With 2 keys and 1 segment, idx 1 inserts at 1, and
        // idx 2 also inserts at min(2, 1) = 1.
        if (!keys.empty())
            segments.insert(
                segments.begin() + static_cast<std::ptrdiff_t>(std::min(idx, segments.size())),
                json::Object{{"easingCurve", json::Value::integer(easing.value_or(default_easing))},
                             {"hasTransition", transition}});
        keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(idx),
                    json::Object{{"time", json::Value::integer(t)},
                                 {"type", json::Value::integer(value_field(code).kind)},
                                 {"value", value},
                                 {"valueMinus", value}});
    } else {
        // A drag joins only when it lands exactly on the adjacent key in its direction; going past
        // that key is refused by change_key. join_keys writes the track itself, so its result is
        // returned without steps 10 and 11.
        if (operation == "drag_keyframe" && new_time != t) {
            std::optional<std::size_t> neighbour;
            if (t < new_time && idx + 1 < keys.size())
                neighbour = idx + 1;
            else if (new_time < t && idx > 0)
                neighbour = idx - 1;
            if (neighbour && integer_at(&keys[*neighbour], "time") == new_time)
                return join_keys(edit, keys, segments, std::min(idx, *neighbour), new_time);
        }
        KESMO_TRY(change_key(edit, keys, segments, idx, new_time, easing));
    }

    // 10. The motion path follows the keys, from the track as it was.
    if (code == motion_channel) {
        // After a removal idx names the key that followed the removed one, or nothing if that was
        // the last.
        const json::Value* key = idx < keys.size() ? &keys[idx] : nullptr;
        KESMO_TRY(edit_motion_path_key(track, operation, t, new_time, key, changes));
    }

    // 11. Write back.
    track.as_object().set("keyValues", std::move(keys));
    track.as_object().set("keyframeSegments", std::move(segments));
    if (operation == "remove_keyframe")
        return std::optional<json::Value>();
    // idx still names the key, since an add inserts there and change_key keeps the order. Reading
    // it back gives the caller the value as stored and rounded, not as sent.
    return std::optional<json::Value>(KESMO_TRY(key_record(track, idx)));
}

} // namespace kesmo::project
