/*
 * Rewrites a document's timelines after elements change parent, so that keyed geometry agrees with
 * the newly stored values. For the chosen layer, control goes from scenes to timelines, per-layout
 * entries, animations, tracks and keys. Animations of deleted groups are erased first; the
 * remaining ones are matched to remap records by element id and layout. A matching record turns a
 * key value v into v * factor + offset. The document is changed in place, and values written
 * before a failure stay written.
 */
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

#include <kesmo/project/model/animation/timeline_content_end.hpp>
#include <kesmo/project/organisation/reparent_keyframes.hpp>
#include <kesmo/project/records/layout_write.hpp>

namespace kesmo::project {
namespace {

// A track of type 6 carries x and y together, so the records with codes 84 and 85 both apply to
// it. Other tracks take the record whose code equals their type.
constexpr int motion_path_channel = 6;
constexpr int translate_x_channel = 84;
constexpr int translate_y_channel = 85;

// The id an animation of this layer names: an integer on the main layer,
// [id] on the across-scene layer; nothing for the other layer's form.
std::optional<std::int64_t> animated_id(const json::Value& animation, LayerKind layer) {
    const json::Value* id = animation.find("element_id");
    if (id == nullptr)
        return std::nullopt;
    if (layer == LayerKind::Main)
        return id->as_integer();
    if (!id->is_array() || id->as_array().empty())
        return std::nullopt;
    return id->as_array().front().as_integer();
}

// An animation without an element_id belongs to neither layer, so it is neither erased nor
// remapped.
bool belongs_to_layer(const json::Value& animation, LayerKind layer) {
    const json::Value* id = animation.find("element_id");
    return id != nullptr && id->is_array() == (layer == LayerKind::Across);
}

// For a motion track the code in force is the record's, not the track's own type, so the x record
// changes only x and the y record only y. With factor 2 and offset 0.1, a key of 0.25 becomes 0.6.
Result<void> remap_keys(json::Value& track, const GeometryRemap& record, int code_in_force) {
    const std::string_view member = code_in_force == translate_y_channel   ? "y"
                                    : code_in_force == translate_x_channel ? "x"
                                                                           : "val";
    json::Value* keys = track.find("keyValues");
    if (keys != nullptr && keys->is_array())
        for (json::Value& key : keys->as_array())
            for (std::string_view side : {"value", "valueMinus", "value_minus"}) {
                json::Value* holder = key.find(side);
                if (holder == nullptr)
                    continue;
                json::Value* number = holder->find(member);
                const std::optional<double> value = number ? number->as_double() : std::nullopt;
                // A key may lack a side, but a side that is present must hold a finite number
                // under the chosen member.
                if (!value || !std::isfinite(*value))
                    return fail("Invalid geometry keyframe");
                const double remapped = *value * record.factor + record.offset;
                if (!std::isfinite(remapped))
                    return fail("Keyframe conversion produced a non-finite value");
                *number = json::Value::from_double(remapped);
            }
    return {};
}

// Motion-path anchors and handles move with the translation.
Result<void> shift_motion_points(json::Value& track, const GeometryRemap& record) {
    json::Value* points = track.at_pointer("/motionPath/points");
    if (points == nullptr || !points->is_array())
        return {};
    const char* axis = record.code == translate_x_channel ? "x" : "y";
    for (json::Value& point : points->as_array())
        for (std::string suffix : {"", "1", "2"}) {
            // Gives x, x1 and x2, or y, y1 and y2. Only the offset is added to them, because
            // reparent_geometry records translations with factor 1.
            json::Value* member = point.find(axis + suffix);
            const std::optional<double> value = member ? member->as_double() : std::nullopt;
            // Unlike a key value in remap_keys, a missing or non-finite point number is left alone
            // and is no error.
            if (!value || !std::isfinite(*value))
                continue;
            const double shifted = *value + record.offset;
            if (!std::isfinite(shifted))
                return fail("Keyframe conversion produced a non-finite value");
            *member = json::Value::from_double(shifted);
        }
    return {};
}

Result<void> remap_animation(json::Value& animation, const std::vector<GeometryRemap>& records,
                             const std::vector<GeometryRemap>& base, bool base_layout) {
    std::vector<int> added;
    json::Value* tracks = animation.find("keyframes");
    if (tracks != nullptr && tracks->is_array())
        for (json::Value& track : tracks->as_array()) {
            const json::Value* type = track.find("type");
            // A missing or non-integer type becomes -1, which equals no code that
            // reparent_geometry records.
            const std::int64_t t = type ? type->as_integer().value_or(-1) : -1;
            const bool motion = t == motion_path_channel;
            for (const GeometryRemap& record : records) {
                if (!(record.code == t || (motion && (record.code == translate_x_channel ||
                                                      record.code == translate_y_channel))))
                    continue;
                KESMO_TRY(remap_keys(track, record, motion ? record.code : static_cast<int>(t)));
                if (motion)
                    KESMO_TRY(shift_motion_points(track, record));
                if (base_layout)
                    continue;
                // Outside the base layout, a remapped channel needs its own inherit slot unless
                // the base has a record with the same code and new value. If the base goes to 30
                // and this layout to 45, the slot is added.
                bool same_as_base = false;
                for (const GeometryRemap& b : base)
                    same_as_base =
                        same_as_base ||
                        (b.code == record.code && std::abs(b.new_value - record.new_value) < 1e-8);
                if (!same_as_base)
                    added.push_back(static_cast<int>(t));
            }
        }
    // add_inherit_slot may modify the whole animation, so it waits until the walk through the
    // tracks inside it is over.
    for (int code : added)
        KESMO_TRY(add_inherit_slot(animation, code));
    return {};
}

Result<void> reparent_timeline(const GeometryRemaps& remaps, json::Value& timeline, LayerKind layer,
                               const std::set<std::int64_t>& deleted_groups, LayoutPair current,
                               bool first) {
    // Taken before anything is erased, since the old content end tells below whether the stored
    // duration was following the content.
    const std::int64_t before = timeline_content_end(timeline, current, first);
    json::Value* entries = timeline.find("respAnims");
    if (entries != nullptr && entries->is_array())
        for (json::Value& entry : entries->as_array()) {
            json::Value* animations = entry.find("animations");
            if (animations == nullptr || !animations->is_array())
                continue;
            const LayoutPair layout = layout_ids(entry);
            json::Array& list = animations->as_array();
            erase_if(list, [&](const json::Value& animation) {
                const std::optional<std::int64_t> id = animated_id(animation, layer);
                return belongs_to_layer(animation, layer) && id && deleted_groups.contains(*id);
            });
            for (json::Value& animation : list) {
                if (!belongs_to_layer(animation, layer))
                    continue;
                const std::optional<std::int64_t> id = animated_id(animation, layer);
                if (!id)
                    continue;
                // The lookup needs the exact pair of id and layout. An entry whose layout has no
                // records is left as it is, even if the base layout has some.
                const auto records = remaps.find({*id, layout});
                if (records == remaps.end())
                    continue;
                const auto base = remaps.find({*id, LayoutPair{}});
                // Stands in for absent base records without a copy; every remapped channel then
                // counts as differing from the base.
                static const std::vector<GeometryRemap> none;
                KESMO_TRY(remap_animation(animation, records->second,
                                          base == remaps.end() ? none : base->second,
                                          layout.is_base()));
            }
        }
    const std::int64_t after = timeline_content_end(timeline, current, first);
    if (after != before) {
        json::Value* duration = timeline.find("duration");
        const std::optional<std::int64_t> stored = duration ? duration->as_integer() : std::nullopt;
        // A duration equal to the old end follows the content both ways; any other is only raised
        // when too short. When the end goes from 5000 to 3000, a stored 5000 becomes 3000 and a
        // stored 8000 stays.
        if (stored == before || stored.value_or(0) < after)
            timeline.as_object().set("duration", json::Value::integer(after));
    }
    return {};
}

} // namespace

Result<void> reparent_keyframes(const GeometryRemaps& remaps, json::Value& document,
                                std::size_t scene_index, LayerKind layer,
                                const std::set<std::int64_t>& deleted_groups, LayoutPair current) {
    json::Value* scenes = document.find("scenes");
    if (scenes == nullptr || !scenes->is_array())
        return {};
    json::Array& list = scenes->as_array();
    for (std::size_t s = 0; s < list.size(); ++s) {
        // On the main layer only the scene at scene_index is touched, while an across-scene
        // element can be animated in any scene, so all of them are walked.
        if (layer == LayerKind::Main && s != scene_index)
            continue;
        json::Value* timelines = list[s].at_pointer("/timelines/timelines");
        if (timelines == nullptr || !timelines->is_array())
            continue;
        json::Array& entries = timelines->as_array();
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].is_object())
                KESMO_TRY(
                    reparent_timeline(remaps, entries[i], layer, deleted_groups, current, i == 0));
    }
    return {};
}

} // namespace kesmo::project
