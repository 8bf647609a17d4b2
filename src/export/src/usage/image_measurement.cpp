/*
 * Works out how far each image can be shrunk without falling below twice the largest size at which
 * the document shows it. measure_image_sizes reads the natural sizes, groups the animation tracks
 * by element and lets a Measurement walk the scenes from parent to child, multiplying scales on
 * the way. Each use of an image records a scale or marks the image unmeasurable, and one such mark
 * outweighs all its other uses. A final sweep marks images whose references the walk didn't reach.
 * Doubt therefore leaves an image out of the table, and doubt about the whole document gives an
 * empty table.
 */
#include <cmath>
#include <map>
#include <set>
#include <utility>

#include <kesmo/export/images/image_reduction.hpp>
#include <kesmo/export/player/scan_helpers.hpp>
#include <kesmo/export/resources/resource_kinds.hpp>
#include <kesmo/export/usage/usage_scan.hpp>
#include <kesmo/json/json_members.hpp>
#include <kesmo/project/records/element_record.hpp>
#include <kesmo/project/records/resource_table.hpp>

namespace kesmo::html_export {

namespace {

using Tracks = std::vector<const json::Value*>;
using TracksByElement = std::map<std::int64_t, Tracks>;

// Track types, as the keyframe tracks store them.
constexpr std::int64_t width_track = 4;
constexpr std::int64_t height_track = 5;
constexpr std::int64_t scale_x_track = 7;
constexpr std::int64_t scale_y_track = 8;
// For these types the values matter: a track that stays at 0 throughout is harmless, and anything
// else makes the element unmeasurable.
constexpr std::int64_t turning_tracks[] = {9, 10, 83, 86, 87, 88};
// For these types the mere presence of a track counts; its keys are not read.
constexpr std::int64_t background_tracks[] = {30, 31, 32, 33};

// A member as a number: missing or null gives the default, a finite number
// its value, anything else nothing.
std::optional<double> number_or(const json::Value* object, std::string_view key, double fallback) {
    const json::Value* member = json::member_at(object, key);
    if (member == nullptr || member->is_null())
        return fallback;
    std::optional<double> value = member->as_double();
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

bool is_zero_or_absent(const json::Value* object, std::string_view key) {
    const json::Value* member = json::member_at(object, key);
    if (member == nullptr || member->is_null())
        return true;
    std::optional<double> value = member->as_double();
    // A value that can't be read as a number counts as not zero, so the caller gives up on the
    // element and doesn't assume a flat one.
    return value && *value == 0;
}

const json::Value* member_or_alias(const json::Value& object, std::string_view key,
                                   std::string_view alias) {
    // The first spelling wins whenever it is present, even if its value is null.
    if (const json::Value* member = object.find(key))
        return member;
    return object.find(alias);
}

// How far past its keys an easing can swing, as a share of the jump.
std::optional<double> overshoot(std::int64_t code) {
    switch (code) {
    case 29:
    case 30:
        return 0.38;
    case 31:
        return 0.12;
    case 33:
    case 34:
    case 35:
        return 0.11;
    default:
        // The other codes in this range stay between their keys. A code outside it gives nothing,
        // which makes the whole track's extent unknown.
        if (code >= -1 && code <= 40)
            return 0.0;
        return std::nullopt;
    }
}

// The largest absolute value a track can reach, or nothing when it can't be
// told.
std::optional<double> track_extent(const json::Value& track, std::optional<std::string_view> unit) {
    // Lengths in another unit can't be compared with the sizes the caller holds, so a missing or
    // different unit ends the attempt.
    if (unit) {
        const json::Value* own = track.find("unit");
        if (own == nullptr || !own->is_string() || own->as_string() != *unit)
            return std::nullopt;
    }
    const json::Array* keys = json::array_at(&track, "keyValues");
    if (keys == nullptr)
        return std::nullopt;
    const KeyValuePairs numbers = key_value_pairs(*keys);
    if (numbers.failed)
        return std::nullopt;
    // An empty key list gives an extent of 0. Both numbers of each pair count, as the track may
    // jump from one to the other at a key.
    double extent = 0;
    for (const auto& [value, before] : numbers.pairs)
        extent = std::max({extent, std::abs(value), std::abs(before)});
    const json::Array& segments = json::array_at_key(&track, "keyframeSegments");
    // Comparing k + 1 with the size avoids a subtraction that would wrap around when there are no
    // pairs. Gaps without a stored segment add nothing beyond their keys.
    for (std::size_t k = 0; k + 1 < numbers.pairs.size() && k < segments.size(); ++k) {
        const json::Value& segment = segments[k];
        // Without a transition there is no easing to swing past the keys, so the extent found
        // above already covers this gap.
        const json::Value* transition = member_or_alias(segment, "hasTransition", "has_transition");
        if (transition == nullptr || !transition->is_true())
            continue;
        const json::Value* easing = member_or_alias(segment, "easingCurve", "easing_curve");
        // A missing or null easing is read as code 0, which adds no overshoot.
        std::int64_t code = 0;
        if (easing != nullptr && !easing->is_null()) {
            std::optional<std::int64_t> read = easing->as_integer();
            if (!read)
                return std::nullopt;
            code = *read;
        }
        const std::optional<double> factor = overshoot(code);
        if (!factor)
            return std::nullopt;
        const auto [a, b] = numbers.pairs[k];
        const auto [c, d] = numbers.pairs[k + 1];
        // The jump is the widest step between a number of this key and one of the next. Keys at 0
        // and 100 with easing 29 give a jump of 100 and a reach of 100, so the extent becomes 0.38
        // * 100 + 100 = 138.
        const double jump =
            std::max({std::abs(a - c), std::abs(a - d), std::abs(b - c), std::abs(b - d)});
        const double reach = std::max({std::abs(a), std::abs(b), std::abs(c), std::abs(d)});
        extent = std::max(extent, *factor * jump + reach);
    }
    return extent;
}

// Collects pointers into the document and no copies, so the document must stay alive and unchanged
// while the tracks are in use. Tracks of presets count the same as the animation's own.
void append_tracks(const json::Value& animation, Tracks& tracks) {
    for (const json::Value& track : json::array_at_key(&animation, "keyframes"))
        tracks.push_back(&track);
    for (const json::Value& preset : json::array_at_key(&animation, "preset_anims"))
        for (const json::Value& track : json::array_at_key(&preset, "keyframes"))
            tracks.push_back(&track);
}

template <class F>
void for_each_animation_layout(const json::Value& scene, F&& visit) {
    for (const json::Value& timeline :
         json::array_at_key(scene.at_pointer("/timelines"), "timelines"))
        for (const json::Value& layout : json::array_at_key(&timeline, "respAnims"))
            visit(layout);
}

// Carries the findings of one document. Call measure_scene for all scenes first, then
// collect_unmeasured_references, then target_sizes; the sweep would otherwise condemn references
// that the walk had yet to reach.
class Measurement {
public:
    Measurement(const std::map<std::int64_t, ImageSize>& natural, const TracksByElement& tracks)
        : m_natural(natural), m_tracks(tracks) {}

    void measure_scene(const json::Value& scene) {
        Tracks own;
        for_each_animation_layout(scene, [&](const json::Value& layout) {
            if (const json::Value* animation = layout.find("scene_animation"))
                append_tracks(*animation, own);
        });
        // The scene is measured as the outermost element, with a scale of 1 above it. Its own
        // tracks come from `scene_animation` and not from the table by element id.
        measure_element(scene, own, true, 1.0);
    }

    // Every image reference the walk did not account for.
    void collect_unmeasured_references(const json::Value& value) {
        if (value.is_array()) {
            for (const json::Value& item : value.as_array())
                collect_unmeasured_references(item);
            return;
        }
        if (!value.is_object())
            return;
        for (const auto& [key, member] : value.as_object()) {
            // A reference is known by the address of the object holding it and by which of the two
            // keys it is. Images used inside `symbolData` end up here, because the walk covers
            // only the document's own scenes and layers, and so they keep their size.
            if (key == "resourceId" || key == "imageResourceId")
                if (std::optional<std::int64_t> id = member.as_integer();
                    id && !m_measured.contains({&value, key == "resourceId"}))
                    m_unmeasurable.insert(*id);
            collect_unmeasured_references(member);
        }
    }

    ImageSizeTable target_sizes(const std::set<std::int64_t>& named_in_text) const {
        ImageSizeTable sizes;
        for (const auto& [id, scale] : m_scales) {
            const auto natural = m_natural.find(id);
            // Twice the scale must stay below 1, or there is nothing to gain. A largest scale of 0
            // gives no target either, and neither does an image that is named in text.
            if (m_unmeasurable.contains(id) || natural == m_natural.end() ||
                named_in_text.contains(id) || !(scale > 0 && 2 * scale < 1.0))
                continue;
            // A scale of 0.25 turns 4000 by 3000 into 2000 by 1500. Rounding up keeps at least the
            // doubled size, and the clamp prevents a side of 0 and a value too large for the
            // 32-bit result.
            auto side = [&](std::uint32_t length) {
                const double target = std::ceil(double(length) * 2 * scale);
                return static_cast<std::uint32_t>(std::clamp(target, 1.0, 4294967295.0));
            };
            sizes[id] = {side(natural->second.width), side(natural->second.height)};
        }
        return sizes;
    }

private:
    struct Size {
        double width = 0;
        double height = 0;
    };

    void record_image_scale(std::int64_t id, bool ok, double value) {
        // One failed use is enough to exclude the image for good, whatever other uses record
        // before or after it.
        if (!ok || value < 0 || !std::isfinite(value)) {
            m_unmeasurable.insert(id);
            return;
        }
        // A new entry starts at 0, so the maximum works for the first use as well.
        double& kept = m_scales[id];
        kept = std::max(kept, value);
    }

    const ImageSize* natural_size(std::int64_t id) const {
        const auto found = m_natural.find(id);
        // An image with a zero side is treated as unknown, because the callers divide by both
        // sides.
        return found != m_natural.end() && found->second.width != 0 && found->second.height != 0
                   ? &found->second
                   : nullptr;
    }

    void measure_element(const json::Value& element, const Tracks& tracks, bool parent_ok,
                         double parent_scale) {
        // `ok` tells whether the scale can be trusted and is passed on to the children. `size` is
        // this element's own box: losing it spoils only the images shown here, since a child has a
        // box of its own.
        bool ok = parent_ok;
        std::optional<Size> size;
        double element_scale = 0;
        const json::Array* layouts = json::array_at(&element, "respProps");
        if (layouts == nullptr || layouts->empty()) {
            ok = false;
        } else {
            // Width and height grow separately over the layouts, so 300 by 200 and 200 by 400 give
            // 300 by 400. Once a layout has an unreadable size, the `size &&` test keeps the box
            // empty for the layouts after it.
            size = Size{};
            for (const json::Value& layout : *layouts) {
                const json::Value* values = layout.find("values");
                const json::Value* path = json::member_at(values, "path");
                const std::optional<double> w = json::number_at(path, "w");
                const std::optional<double> h = json::number_at(path, "h");
                if (size && json::integer_at(path, "unitW") == 0 &&
                    json::integer_at(path, "unitH") == 0 && w && h && std::isfinite(*w) &&
                    std::isfinite(*h))
                    size = Size{std::max(size->width, std::abs(*w)),
                                std::max(size->height, std::abs(*h))};
                else
                    size.reset();
                const json::Value* transform = json::member_at(values, "transform");
                // `transform2d` is read only when `transform` is absent; the two are not merged.
                if (transform == nullptr)
                    transform = json::member_at(values, "transform2d");
                // With one of these set, the displayed size no longer follows from width, height
                // and scale alone.
                for (std::string_view key :
                     {"skewX", "skewY", "rotateX", "rotateY", "translateZ", "originZ"})
                    if (!is_zero_or_absent(transform, key))
                        ok = false;
                const std::optional<double> sx = number_or(transform, "scaleX", 1.0);
                const std::optional<double> sy = number_or(transform, "scaleY", 1.0);
                if (!sx || !sy)
                    ok = false;
                else
                    element_scale = std::max({element_scale, std::abs(*sx), std::abs(*sy)});
            }
        }

        bool background_animated = false;
        for (const json::Value* track : tracks) {
            const std::optional<std::int64_t> type = json::integer_at(*track, "type");
            if (!type) {
                // A track of unknown type could change the scale, so this element and everything
                // below it become unmeasurable.
                ok = false;
                continue;
            }
            if (*type == width_track || *type == height_track) {
                // A box that is already lost stays lost, whatever a later track says.
                if (!size)
                    continue;
                if (std::optional<double> extent = track_extent(*track, "px")) {
                    double& side = *type == width_track ? size->width : size->height;
                    // A track can only enlarge the box, never shrink it, because the stored size
                    // may also be shown.
                    side = std::max(side, *extent);
                } else {
                    size.reset();
                }
            } else if (*type == scale_x_track || *type == scale_y_track) {
                if (std::optional<double> extent = track_extent(*track, "%"))
                    element_scale = std::max(element_scale, *extent);
                else
                    ok = false;
            } else if (std::find(std::begin(turning_tracks), std::end(turning_tracks), *type) !=
                       std::end(turning_tracks)) {
                // An unknown extent is an empty optional, which also compares unequal to 0.0, so a
                // track that can't be read counts as turning.
                if (track_extent(*track, std::nullopt) != 0.0)
                    ok = false;
            } else if (std::find(std::begin(background_tracks), std::end(background_tracks),
                                 *type) != std::end(background_tracks)) {
                background_animated = true;
            }
        }
        // Largest scales multiply down the tree: 0.5 on the parent and 0.4 here give 0.2. The
        // peaks need not occur at the same moment, so the product may overstate the size, which
        // only makes the reduced image larger.
        const double scale = parent_scale * element_scale;

        if (project::element_type_of(element) == project::ElementType::Image)
            if (std::optional<std::int64_t> id = json::integer_at(element, "resourceId")) {
                // Marked before measuring, since measure_image records a result on each of its
                // paths, and the sweep must not count a measured reference against the image.
                m_measured.insert({&element, true});
                measure_image(element, *layouts_or_none(layouts), *id, ok, size, scale,
                              background_animated);
            }
        // Applies to elements of every kind, so an image element can show a second image as its
        // background.
        if (layouts != nullptr)
            for (const json::Value& layout : *layouts)
                measure_fill(json::member_at(layout.find("values"), "background"), ok, size, scale);

        for (const json::Value& child : json::array_at_key(&element, "children")) {
            const std::optional<std::int64_t> id = json::integer_at(child, "id");
            // A child without an id, or with no tracks listed under it, is measured from its
            // stored layouts alone.
            const auto listed = id ? m_tracks.find(*id) : m_tracks.end();
            static const Tracks none;
            measure_element(child, listed != m_tracks.end() ? listed->second : none, ok, scale);
        }
    }

    static const json::Array* layouts_or_none(const json::Array* layouts) {
        static const json::Array none;
        return layouts != nullptr ? layouts : &none;
    }

    void measure_image(const json::Value& element, const json::Array& layouts, std::int64_t id,
                       bool ok, const std::optional<Size>& size, double scale,
                       bool background_animated) {
        const ImageSize* natural = natural_size(id);
        if (!ok || !size || natural == nullptr) {
            record_image_scale(id, false, 0);
            return;
        }
        const json::Value* kind = element.find("imageType");
        // A missing or null `imageType` is read as 0. A value that isn't an integer leaves the
        // optional empty and ends in the unmeasurable case below.
        const std::optional<std::int64_t> image_type = kind == nullptr || kind->is_null()
                                                           ? std::optional<std::int64_t>(0)
                                                           : kind->as_integer();
        // The axis with the larger ratio decides. A box of 300 by 200 for an image of 1200 by 1000
        // gives 0.25 and 0.2, so 0.25 is recorded, times the scale.
        if (image_type == 1) {
            record_image_scale(
                id, true,
                std::max(size->width / natural->width, size->height / natural->height) * scale);
            return;
        }
        if (image_type != 0 || background_animated) {
            record_image_scale(id, false, 0);
            return;
        }
        // The background image's own size, in each layout.
        double width = 0;
        double height = 0;
        // The list can't be empty at this point: measure_element clears `ok` for an element
        // without layouts, and that case has returned already.
        for (const json::Value& layout : layouts) {
            const json::Value* values = layout.find("values");
            const std::optional<double> w =
                background_side(values, "bgImgWidth", "bgImgWUnit", size->width);
            const std::optional<double> h =
                background_side(values, "bgImgHeight", "bgImgHUnit", size->height);
            if (!w || !h) {
                record_image_scale(id, false, 0);
                return;
            }
            width = std::max(width, *w);
            height = std::max(height, *h);
        }
        record_image_scale(id, true,
                           std::max(width / natural->width, height / natural->height) * scale);
    }

    static std::optional<double> background_side(const json::Value* values, std::string_view key,
                                                 std::string_view unit_key, double side) {
        const json::Value* length = json::member_at(values, key);
        // Without a stored length the box's own side is used. Unit 0 takes the number as it stands
        // and unit 1 as a share of the side, so 0.5 on a side of 400 gives 200. Another unit, or
        // none, can't be measured.
        if (length == nullptr)
            return side;
        const std::optional<double> number = length->as_double();
        if (!number || !std::isfinite(*number))
            return std::nullopt;
        const std::optional<std::int64_t> unit = json::integer_at(values, unit_key);
        if (unit == 0)
            return std::abs(*number);
        if (unit == 1)
            return std::abs(*number) * side;
        return std::nullopt;
    }

    void measure_fill(const json::Value* background, bool ok, const std::optional<Size>& size,
                      double scale) {
        const std::optional<std::int64_t> id = json::integer_at(background, "imageResourceId");
        if (!id)
            return;
        // Comes before the checks below, so a background whose image isn't used as a fill does not
        // keep that image from being reduced.
        m_measured.insert({background, false});
        if (json::integer_at(background, "fillStyle") != 3 || *id < 0)
            return;
        const ImageSize* natural = natural_size(*id);
        if (!ok || !size || natural == nullptr) {
            record_image_scale(*id, false, 0);
            return;
        }
        // For a box of 400 by 100 and an image of 800 by 800 the ratios are 0.5 and 0.125. Fill
        // types 0 and 4 record the larger, type 2 the smaller, and the others make the image
        // unmeasurable.
        const double rw = size->width / natural->width;
        const double rh = size->height / natural->height;
        const std::optional<std::int64_t> fill = json::integer_at(background, "imageFillType");
        if (fill == 0 || fill == 4)
            record_image_scale(*id, true, std::max(rw, rh) * scale);
        else if (fill == 2)
            record_image_scale(*id, true, std::min(rw, rh) * scale);
        else
            record_image_scale(*id, false, 0);
    }

    // Both tables are held by reference and must outlive the Measurement.
    const std::map<std::int64_t, ImageSize>& m_natural;
    const TracksByElement& m_tracks;
    // The largest scale recorded per image id. An id may be in m_unmeasurable as well, and
    // target_sizes lets that set win.
    std::map<std::int64_t, double> m_scales;
    std::set<std::int64_t> m_unmeasurable;
    // (object, true for `resourceId` / false for `imageResourceId`).
    std::set<std::pair<const json::Value*, bool>> m_measured;
};

// The tracks of every element's animations, gathered once for all scenes;
// nothing when an animation names its element in a way that can't be read.
std::optional<TracksByElement> tracks_by_element(const json::Value& document) {
    TracksByElement tracks;
    for (std::string_view layer : {"scenes", "acrossScenes"})
        for (const json::Value& scene : json::array_at_key(&document, layer)) {
            // The visitor can't return from the outer function, so it sets this flag, and the
            // check after the scene gives up. One unreadable id is enough, because its tracks
            // could belong to any element.
            bool readable = true;
            for_each_animation_layout(scene, [&](const json::Value& layout) {
                for (const json::Value& animation : json::array_at_key(&layout, "animations")) {
                    const json::Value* element = animation.find("element_id");
                    std::optional<std::int64_t> id;
                    // Of a list of ids only the first is used, and an empty list counts as
                    // unreadable.
                    if (element != nullptr && element->is_array())
                        id = element->as_array().empty() ? std::nullopt
                                                         : element->as_array().front().as_integer();
                    else if (element != nullptr)
                        id = element->as_integer();
                    if (!id) {
                        readable = false;
                        continue;
                    }
                    // Elements with the same id in different scenes share one entry. That can only
                    // raise an extent or make an image unmeasurable, so it never leads to too
                    // small a target.
                    append_tracks(animation, tracks[*id]);
                }
            });
            if (!readable)
                return std::nullopt;
        }
    return tracks;
}

} // namespace

Result<ImageSizeTable> measure_image_sizes(const json::Value& document, ResourceReader& reader,
                                           const std::set<std::int64_t>& named_in_text) {
    // 1. The natural size of every live image.
    std::map<std::int64_t, ImageSize> natural;
    bool symbol_without_data = false;
    for (const json::Value& entry : json::array_at_key(&document, "resources")) {
        if (project::is_deleted_resource(entry))
            continue;
        const std::optional<std::int64_t> type = json::integer_at(entry, "type");
        if (type == resource_kind::symbol) {
            const json::Value* data = entry.find("symbolData");
            // The flag stays set once one live symbol lacks its data, since images used in it
            // would go unseen by the sweep.
            symbol_without_data |= data == nullptr || !data->is_object();
            continue;
        }
        const std::optional<std::int64_t> id = json::integer_at(entry, "id");
        const json::Value* file = entry.find("fileName");
        if (type != resource_kind::image || !id || file == nullptr || !file->is_string())
            continue;
        // A file that can't be read fails the whole call, even for a document that would get an
        // empty table below.
        const std::string bytes = KESMO_TRY(reader.read(file->as_string()));
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
        // An image whose size can't be told has no entry in `natural`, so its uses become
        // unmeasurable and it gets no target.
        if (std::optional<ImageSize> size = probe_image_size({data, bytes.size()}))
            natural[*id] = *size;
    }

    // 2. and 3. Nothing to measure with certainty.
    if (json::member_at(&document, "autofit") != nullptr && document.find("autofit")->is_true())
        return ImageSizeTable{};
    if (symbol_without_data)
        return ImageSizeTable{};
    const std::optional<TracksByElement> tracks = tracks_by_element(document);
    if (!tracks)
        return ImageSizeTable{};

    // 4. to 6.
    Measurement measurement(natural, *tracks);
    for (std::string_view layer : {"scenes", "acrossScenes"})
        for (const json::Value& scene : json::array_at_key(&document, layer))
            measurement.measure_scene(scene);
    // Sweeps the whole document, resources included, and relies on all scenes having been measured
    // by now.
    measurement.collect_unmeasured_references(document);
    return measurement.target_sizes(named_in_text);
}

} // namespace kesmo::html_export
