/*
 * Removes animation overrides so that layouts follow the base layout again, for one channel, one
 * effect, playback, or all that an element or scene overrides. A code in an `inherit` list marks
 * something the layout keeps as its own, so going back means dropping that code.
 * remove_animation_override first restores tracks and presets in the non-base layouts that the
 * current one reaches, then adjusts the stored values beneath them: plain values, box corner,
 * units and group kinds. The second pass works from the inheritance noted before the first, which
 * changes it.
 */
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/model/animation/animation_overrides.hpp>
#include <kesmo/project/model/animation/animation_records.hpp>
#include <kesmo/project/model/animation/text_effects.hpp>
#include <kesmo/project/model/animation/timeline_content_end.hpp>
#include <kesmo/project/model/elements/box_geometry.hpp>
#include <kesmo/project/model/elements/container_sizes.hpp>
#include <kesmo/project/model/geometry/element_pixel_size.hpp>
#include <kesmo/project/model/geometry/element_rect.hpp>
#include <kesmo/project/model/scenes/behaviour_lookups.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/properties/override_removal.hpp>
#include <kesmo/project/records/breakpoints.hpp>
#include <kesmo/project/records/catalogue.hpp>
#include <kesmo/project/records/layout_reach.hpp>
#include <kesmo/project/timelines/animation_override_removal.hpp>
#include <kesmo/project/timelines/bulk_key_edit.hpp>

namespace kesmo::project {

namespace {

constexpr std::int64_t text_channel = 61;

// What to put back. `code` is a channel code, an effect id or playback_override_item, depending on
// `kind`. For All it is 0, which is also a channel code, so `kind` has to be tested first.
struct Target {
    enum class Kind { Channel, Effect, Playback, All } kind = Kind::All;
    std::int64_t code = 0;
};

// Takes the first form present, in the order property, effect, playback, all. A property that is
// not a string or names no known channel fails at once, so a misspelt name cannot fall through and
// become a removal of everything.
Result<Target> read_target(const json::Value& arguments) {
    const json::Value* target = arguments.find("target");
    if (target != nullptr && target->is_object()) {
        if (const json::Value* property = target->find("property")) {
            const Channel* channel =
                property->is_string() ? channel_by_name(property->as_string()) : nullptr;
            if (channel == nullptr)
                return fail("Unknown keyframe channel");
            return Target{Target::Kind::Channel, channel->code};
        }
        if (std::optional<std::int64_t> effect = json::integer_at(*target, "effect"))
            return Target{Target::Kind::Effect, *effect};
        // `playback` and `all` count only when they are true; another value is treated as if the
        // member were absent.
        if (const json::Value* playback = target->find("playback");
            playback != nullptr && playback->is_true())
            return Target{Target::Kind::Playback, playback_override_item};
        if (const json::Value* all = target->find("all"); all != nullptr && all->is_true())
            return Target{Target::Kind::All, 0};
    }
    return fail("Choose the animation override to remove");
}

// Removes each occurrence of the code. An animation without the list is left as it is.
void drop_from_inherit(json::Value& animation, std::int64_t code) {
    json::Array* inherit = json::array_at(&animation, "inherit");
    if (inherit == nullptr)
        return;
    erase_if(*inherit, [&](const json::Value& slot) { return slot.as_integer() == code; });
}

// Overwrites the counts stored in a preset; a preset that is not an object is left alone.
void set_counts(json::Value& preset, const TextUnits& counts) {
    if (!preset.is_object())
        return;
    preset.as_object().set("wordCount",
                           json::Value::integer(static_cast<std::int64_t>(counts.words)));
    preset.as_object().set("letterCount",
                           json::Value::integer(static_cast<std::int64_t>(counts.letters)));
}

// Finds one layout's stored values, to be changed in place. Only the first matching entry is
// looked at: if its `values` is missing or not an object the result is null, even if a later entry
// matches too.
json::Value* layout_values(json::Value* element, LayoutPair layout) {
    json::Array* entries = json::array_at(element, "respProps");
    if (entries == nullptr)
        return nullptr;
    for (json::Value& entry : *entries)
        if (layout_ids(entry) == layout) {
            json::Value* values = entry.find("values");
            return values != nullptr && values->is_object() ? values : nullptr;
        }
    return nullptr;
}

// Tells whether the layout keeps its own stored value for this slot.
bool lists_slot(const json::Value& values, std::int64_t slot) {
    for (const json::Value& item : json::array_at_key(&values, "inherit"))
        if (item.as_integer() == slot)
            return true;
    return false;
}

// A channel that no layout animates shows its stored value: that value
// returns to the base layout's, unless the layout keeps its own.
void restore_static_value(json::Value& values, const json::Value& base, std::int64_t code) {
    const Channel* channel = channel_by_code(code);
    if (channel == nullptr)
        return;
    struct Box {
        std::int64_t slot;
        const char* key;
        const char* unit;
    };
    // Indexed by channel code. Code 3, for example, copies path.t with unitY, and is held back
    // when the layout lists slot 2, the slot it shares with code 2.
    static constexpr Box boxes[] = {
        {0, "l", "unitX"}, {0, "l", "unitX"}, {2, "t", "unitY"},
        {2, "t", "unitY"}, {4, "w", "unitW"}, {5, "h", "unitH"},
    };
    if (code >= 0 && code <= 5) {
        const Box& box = boxes[code];
        if (!lists_slot(values, box.slot))
            copy_override_keys(values, base, "path", box.key, box.unit);
        return;
    }
    const PropertyPath path = split_property_path(channel->name);
    // Other channels find their member through the property's document key; a channel without one
    // has nothing to copy.
    const PropertySpec* spec = property_document_key(path.group, path.name);
    if (spec == nullptr || lists_slot(values, spec->channel_type))
        return;
    // The unit goes along with the value, since a number copied alone would be read in the
    // layout's old unit.
    copy_override_keys(values, base, spec->container, spec->key, spec->unit_key);
}

// The lengths that carry a unit (px 0, relative 1), by channel code, and
// what a relative length is a fraction of.
enum class Reference { ParentWidth, ParentHeight, Smaller, Width, Height, Mean, ImageX, ImageY };

// A code outside these cases gives nullopt, which makes match_base_units pass over it.
std::optional<Reference> unit_reference(std::int64_t code) {
    switch (code) {
    case 0:
    case 1:
    case 4:
        return Reference::ParentWidth;
    case 2:
    case 3:
    case 5:
        return Reference::ParentHeight;
    case 30:
        return Reference::ImageX;
    case 31:
        return Reference::ImageY;
    case 32:
    case 64:
    case 66:
    case 67:
        return Reference::Width;
    case 33:
    case 63:
    case 65:
    case 68:
        return Reference::Height;
    case 69:
        return Reference::Mean;
    default:
        return code >= 35 && code <= 38 ? std::optional(Reference::Smaller) : std::nullopt;
    }
}

// Where a length and its unit sit inside a layout's values. An empty container means the values
// object itself, which is how member_in reads it.
struct LengthMember {
    std::string_view container;
    std::string_view key;
    std::string_view unit;
};

// The two codes of a side pair lead to the same member: 0 and 1 give path.l, 2 and 3 give path.t.
// Other channels count as lengths only if their property has a unit key.
std::optional<LengthMember> length_member(std::int64_t code) {
    static constexpr LengthMember box[] = {{"path", "l", "unitX"}, {"path", "l", "unitX"},
                                           {"path", "t", "unitY"}, {"path", "t", "unitY"},
                                           {"path", "w", "unitW"}, {"path", "h", "unitH"}};
    if (code >= 0 && code <= 5)
        return box[code];
    const Channel* channel = channel_by_code(code);
    if (channel == nullptr)
        return std::nullopt;
    const PropertyPath path = split_property_path(channel->name);
    const PropertySpec* spec = property_document_key(path.group, path.name);
    if (spec == nullptr || spec->unit_key.empty())
        return std::nullopt;
    return LengthMember{spec->container, spec->key, spec->unit_key};
}

// Does not create the container. Null means that it is missing or not an object, and
// match_base_units then skips the length.
json::Value* member_in(json::Value& values, std::string_view container) {
    if (container.empty())
        return &values;
    json::Value* inner = values.find(container);
    return inner != nullptr && inner->is_object() ? inner : nullptr;
}

const json::Value* member_in(const json::Value& values, std::string_view container) {
    if (container.empty())
        return &values;
    const json::Value* inner = values.find(container);
    return inner != nullptr && inner->is_object() ? inner : nullptr;
}

// Gives the number of pixels that a relative length of 1 stands for. The element's own box is
// worked out from its path within the parent, using an empty value when there is no path.
double reference_length(Reference reference, const json::Value& values, PixelSize parent) {
    static const json::Value no_path;
    const json::Value* path = values.find("path");
    const PixelRect own = element_rect_pixels(path != nullptr ? *path : no_path, parent);
    // The image's size in pixels: with unit 1 the stored number is a fraction of the box side,
    // otherwise it is taken as it stands. A missing number counts as 0.
    auto image = [&](std::string_view size, std::string_view unit, double side) {
        const double stored = json::number_at(&values, size).value_or(0);
        return json::integer_at(values, unit) == 1 ? stored * side : stored;
    };
    switch (reference) {
    case Reference::ParentWidth:
        return parent.width;
    case Reference::ParentHeight:
        return parent.height;
    case Reference::Smaller:
        return std::min(own.width, own.height);
    case Reference::Width:
        return own.width;
    case Reference::Height:
        return own.height;
    case Reference::Mean:
        return (own.width + own.height) / 2;
    // The fraction is of the room the image leaves in the box. A box 400 wide with bgImgWidth 0.25
    // in unit 1 gives 400 - 100 = 300. An image wider than the box gives a negative length.
    case Reference::ImageX:
        return own.width - image("bgImgWidth", "bgImgWUnit", own.width);
    case Reference::ImageY:
        return own.height - image("bgImgHeight", "bgImgHUnit", own.height);
    }
    return 0;
}

// An animated length that the base measures in the other unit is expressed
// again in the base's unit, so the restored keys mean what they say.
Result<void> match_base_units(json::Value& values, const json::Value& base,
                              const std::set<std::int64_t>& codes, PixelSize parent) {
    // Members already visited: codes 0 and 1 both lead to path.l, which needs a single visit.
    std::set<std::pair<std::string_view, std::string_view>> done;
    for (std::int64_t code : codes) {
        const std::optional<Reference> reference = unit_reference(code);
        const std::optional<LengthMember> member = length_member(code);
        if (!reference || !member || !done.insert({member->container, member->key}).second)
            continue;
        json::Value* own = member_in(values, member->container);
        const json::Value* theirs = member_in(base, member->container);
        if (own == nullptr || theirs == nullptr)
            continue;
        // A missing unit counts as 0, pixels. Only a change between 0 and 1 is converted; equal
        // units or unknown ones leave the member as it is.
        const std::int64_t own_unit = json::integer_at(*own, member->unit).value_or(0);
        const std::int64_t base_unit = json::integer_at(*theirs, member->unit).value_or(0);
        if (own_unit == base_unit || (own_unit != 0 && own_unit != 1) ||
            (base_unit != 0 && base_unit != 1))
            continue;
        // Measured from the layout's values before this member changes. In a parent 800 wide, 200
        // px becomes 200 / 800 = 0.25, and the other way 0.25 becomes 0.25 * 800 = 200 px.
        const double length = reference_length(*reference, values, parent);
        if (const json::Value* number = own->find(member->key); number && number->is_number()) {
            const double value = *number->as_double();
            // A fraction of nothing has no value; writing 0 would lose it.
            if (base_unit == 1 && length == 0)
                return fail("Parent has zero size");
            own->as_object().set(
                member->key,
                KESMO_TRY(keyframe_number(base_unit == 1 ? value / length : value * length)));
        }
        // The unit is switched even when there is no number to convert, because the base's keys
        // will be read in this unit either way.
        own->as_object().set(member->unit, json::Value::integer(base_unit));
    }
    return {};
}

// A missing member gives a default value, so two groups that both lack it compare as equal. The
// result is a copy and is not affected by later changes to the object.
json::Value member_value(const json::Value* object, std::string_view key) {
    const json::Value* member = json::member_at(object, key);
    return member != nullptr ? *member : json::Value();
}

// Copies members of a group object (`border`, `clip`, `shadow`) from the
// base, creating the layout's group when it has none.
void copy_group_members(json::Value& values, const json::Value& base, std::string_view group,
                        std::initializer_list<std::string_view> keys) {
    const json::Value* from = base.find(group);
    json::Object& to = json::object_member(values, group);
    // A listed member that the base lacks is erased, not kept, so the layout matches the base in
    // these keys. Members that are not listed stay untouched.
    for (std::string_view key : keys) {
        if (const json::Value* member = json::member_at(from, key))
            to.set(key, *member);
        else
            to.erase(key);
    }
}

// Groups whose members only mean something for their kind (a fill, a
// border style, a clip shape, a shadow style) go back to the base's kind
// with the restored channels. Gives the channels a restored background
// leaves without meaning.
std::set<std::int64_t> restore_group_kinds(json::Value& values, const json::Value& base,
                                           const std::set<std::int64_t>& codes) {
    // Tells whether one of the restored codes lies in the range, both ends included.
    auto any_of = [&](std::int64_t first, std::int64_t last) {
        return std::any_of(codes.begin(), codes.end(),
                           [&](std::int64_t code) { return code >= first && code <= last; });
    };
    std::set<std::int64_t> meaningless;
    const json::Value* own_background = values.find("background");
    const json::Value* base_background = base.find("background");
    // If the fill style or the gradient type differs, the whole background comes back, since the
    // restored channels would otherwise act on another kind of fill. If both agree, the layout's
    // background stays as it is.
    if (any_of(18, 21) &&
        (member_value(own_background, "fillStyle") != member_value(base_background, "fillStyle") ||
         member_value(own_background, "gradientType") !=
             member_value(base_background, "gradientType"))) {
        copy_or_remove_member(values, base, "background");
        drop_inherit_flag(values, 50);
        // Looked up again, because the copy may have replaced or removed the object that
        // own_background points to.
        const json::Value* restored = values.find("background");
        const std::optional<std::int64_t> fill = json::integer_at(restored, "fillStyle");
        // Fill 1 leaves meaning to channel 18 alone. With fill 2, gradient 0 leaves 19 and
        // gradient 1 leaves 20 and 21. Any other fill or gradient makes all four meaningless.
        if (fill == 1) {
            meaningless = {19, 20, 21};
        } else if (fill == 2) {
            const std::optional<std::int64_t> gradient = json::integer_at(restored, "gradientType");
            meaningless = gradient == 0   ? std::set<std::int64_t>{18, 20, 21}
                          : gradient == 1 ? std::set<std::int64_t>{18, 19}
                                          : std::set<std::int64_t>{18, 19, 20, 21};
        } else {
            meaningless = {18, 19, 20, 21};
        }
    }
    const std::optional<std::int64_t> own_border =
        json::integer_at(json::member_at(&values, "border"), "style");
    const std::optional<std::int64_t> base_border =
        json::integer_at(json::member_at(&base, "border"), "style");
    // The base's style is taken over only by a layout whose own is 0 or missing; a layout with
    // another style keeps it. Width and colour come along just for the channels being restored, 16
    // and 17.
    if (any_of(16, 17) && own_border.value_or(0) == 0 && base_border.value_or(0) != 0) {
        copy_group_members(values, base, "border", {"style"});
        if (codes.contains(16))
            copy_group_members(values, base, "border", {"width"});
        if (codes.contains(17))
            copy_group_members(values, base, "border", {"color"});
        drop_inherit_flag(values, 45);
    }
    static constexpr std::string_view clip_members[] = {"rt", "rr", "rb", "rl", "ov", "oc", "cc"};
    static constexpr std::string_view shadow_members[] = {"br", "ag", "dt", "cl"};
    struct Kind {
        std::int64_t first;
        std::string_view group;
        std::string_view kind;
        int slot;
        std::span<const std::string_view> members;
    };
    // Members stand in code order, counted from `first`: clip runs from 63 (rt) to 69 (cc), shadow
    // from 71 (br) to 74 (cl). Reordering a list would tie its members to the wrong channels.
    static constexpr Kind kinds[] = {{63, "clip", "s", 62, clip_members},
                                     {71, "shadow", "st", 70, shadow_members}};
    for (const Kind& kind : kinds) {
        const std::int64_t last = kind.first + static_cast<std::int64_t>(kind.members.size()) - 1;
        // Skips a group when none of its channels is restored or when both sides already have the
        // same kind.
        if (!any_of(kind.first, last) ||
            member_value(json::member_at(&values, kind.group), kind.kind) ==
                member_value(json::member_at(&base, kind.group), kind.kind))
            continue;
        copy_group_members(values, base, kind.group, {kind.kind});
        std::int64_t code = kind.first;
        // The code advances for every member, restored or not, to keep step with the list. With
        // clip and codes {64}, only rr is copied besides the kind.
        for (std::string_view member : kind.members)
            if (codes.contains(code++))
                copy_group_members(values, base, kind.group, {member});
        drop_inherit_flag(values, kind.slot);
    }
    return meaningless;
}

// Corners run clockwise from the top left: 0 top left, 1 top right, 2 bottom right, 3 bottom left.
// A missing corner counts as 0.
std::int64_t corner_of(const json::Value& values) {
    const std::optional<std::int64_t> corner =
        json::integer_at(json::member_at(&values, "path"), "coordinateType");
    return corner.value_or(0);
}

// The corner a box is measured from moves to the base's side on the axes
// that go back to the base's animation; the position on such an axis is
// then measured from the new corner.
void match_base_corner(json::Value& values, const json::Value& base, bool x, bool y,
                       PixelSize parent) {
    json::Value* path = values.find("path");
    if (path == nullptr || !path->is_object())
        return;
    const std::int64_t base_corner = corner_of(base);
    std::int64_t corner = corner_of(values);
    if (corner == base_corner)
        return;
    auto right = [](std::int64_t c) { return c == 1 || c == 2; };
    auto bottom = [](std::int64_t c) { return c == 2 || c == 3; };
    // Each table flips one axis and keeps the other: swap_sides turns 0 into 1 and 3 into 2,
    // swap_ends turns 0 into 3 and 1 into 2.
    static constexpr std::int64_t swap_sides[] = {1, 0, 3, 2};
    static constexpr std::int64_t swap_ends[] = {3, 2, 1, 0};
    // The range test guards the table lookup, so a corner outside 0 to 3 is not swapped. With
    // layout corner 0 and base corner 2, x alone gives 1; x and y together give 1 and then 2.
    const bool swap_x = x && right(corner) != right(base_corner) && corner >= 0 && corner <= 3;
    if (swap_x)
        corner = swap_sides[corner];
    const bool swap_y = y && bottom(corner) != bottom(base_corner) && corner >= 0 && corner <= 3;
    if (swap_y)
        corner = swap_ends[corner];
    if (!swap_x && !swap_y)
        return;
    struct Axis {
        bool swapped;
        int index;
        const char* key;
        const char* unit;
        double extent;
    };
    const Axis axes[] = {{swap_x, 0, "l", "unitX", parent.width},
                         {swap_y, 1, "t", "unitY", parent.height}};
    // Measured from the far side before the corner is stored.
    double offsets[2] = {path_box_offset(values, parent, 0), path_box_offset(values, parent, 1)};
    for (const Axis& axis : axes) {
        if (!axis.swapped)
            continue;
        double offset = offsets[axis.index];
        // The offset is in pixels, and a relative position is stored as a fraction again: 200 in a
        // parent 800 wide becomes 0.25. The negated comparison also turns away an extent that is
        // NaN.
        if (json::integer_at(*path, axis.unit) == 1) {
            if (!(axis.extent > 0))
                continue;
            offset /= axis.extent;
        }
        if (std::isfinite(offset))
            path->as_object().set(axis.key, json::Value::from_double(offset));
    }
    path->as_object().set("coordinateType", json::Value::integer(corner));
    // If only one axis moved and the corner still differs from the base's, it remains the layout's
    // own and flag 40 stays.
    if (corner == base_corner)
        drop_inherit_flag(values, 40);
}

} // namespace

// Changes the document in place for the owner that `scene_id`, `element_id` and `layer` name. The
// result's `changed` tells whether the document differs afterwards; `items` and `keys` are always
// empty.
Result<json::Value> remove_animation_override(json::Value& document, const json::Value& arguments) {
    // 1 and 2. The scene and the owner.
    const std::int64_t scene_id = KESMO_TRY(json::integer_at_key(arguments, "scene_id"));
    const std::int64_t timeline_id = KESMO_TRY(json::integer_at_key(arguments, "timeline_id"));
    const std::int64_t element_id = KESMO_TRY(json::integer_at_key(arguments, "element_id"));
    // A layer that is missing or not a string counts as main.
    const json::Value* layer_member = arguments.find("layer");
    const std::string layer =
        layer_member != nullptr && layer_member->is_string() ? layer_member->as_string() : "main";
    const std::size_t scene_index =
        KESMO_TRY(index_of_id(member_or_null(&document, "scenes"), scene_id));
    json::Value& scene = document.find("scenes")->as_array()[scene_index];
    // Stays null for the scene layer, where the scene itself owns the animation and element_id
    // must repeat scene_id. scene_owner is derived from this.
    json::Value* container = nullptr;
    if (layer == "scene") {
        if (element_id != scene_id)
            return fail("Invalid timeline layer");
    } else if (layer == "main") {
        container = &scene;
    } else if (layer == "across") {
        json::Array* across = json::array_at(&document, "acrossScenes");
        if (across == nullptr || across->empty())
            return fail("A selected element no longer exists");
        // Elements shared across scenes are looked up in the first acrossScenes entry, while the
        // timeline still comes from the scene given by scene_id.
        container = &across->front();
    } else {
        return fail("Invalid timeline layer");
    }
    if (container != nullptr)
        KESMO_TRY(check_key_element(*container, element_id));
    const bool scene_owner = container == nullptr;
    const TimelineKeyRef ref{layer, element_id, "", 0};
    const json::Value owner = key_owner_id(ref);

    // 3 and 4. What goes back, where.
    const Target target = KESMO_TRY(read_target(arguments));
    const LayoutPair current = document_current_layout(document.find("layoutBreakpoints"));
    json::Value* holder = scene.find("timelines");
    const std::size_t timeline_index =
        KESMO_TRY(index_of_id(member_or_null(holder, "timelines"), timeline_id));
    json::Value& timeline = holder->find("timelines")->as_array()[timeline_index];
    json::Value* element = nullptr;
    std::map<LayoutPair, TextUnits> counts;
    // The parent's size in each layout. It stays empty for a scene owner, whose lengths are then
    // measured against the stage.
    ContainerSizes sizes;
    const PixelSize stage{json::number_at(&document, "width").value_or(0),
                          json::number_at(&document, "height").value_or(0)};
    if (!scene_owner) {
        element = find_element_by_id(*container, element_id);
        const std::optional<std::int64_t> group = find_parent_group(*container, element_id);
        if (!group)
            return fail("Missing parent");
        sizes = KESMO_TRY(element_rect_in_container(*container, *group, stage));
        // Only layouts with text counts get an entry here, so later lookups have to allow for a
        // missing one.
        for (const json::Value& entry : json::array_at_key(element, "respProps")) {
            const LayoutTextCounts text = layout_text_counts(entry);
            if (text.counts)
                counts.emplace(text.layout, *text.counts);
        }
    }

    // 5 to 7. The base animation and the layouts that go back to it.
    json::Array* layouts = json::array_at(&timeline, "respAnims");
    if (layouts == nullptr)
        return fail("Missing animation layouts");
    // A copy, or an empty object when the base layout has no animation for this owner. The
    // restoring code can therefore read it without a null test while the layouts change.
    json::Value base_animation = json::Object{};
    for (const json::Value& entry : *layouts)
        if (layout_ids(entry) == LayoutPair{})
            if (const json::Value* found = element_animation_entry(entry, scene_owner, owner)) {
                base_animation = *found;
                break;
            }
    const std::set<std::int64_t> base_channels =
        track_channel_set(member_or_null(&base_animation, "keyframes"));
    // A full copy for the comparison at the end; it has to be taken before the first change.
    const json::Value before = document;

    // A layout to restore. `entry` points into the respAnims array, so that array must not gain or
    // lose elements while these records are in use.
    struct Affected {
        LayoutPair layout;
        TrackInheritance noted; // before the change
        json::Value* entry = nullptr;
    };
    std::vector<Affected> affected;
    for (json::Value& entry : *layouts) {
        const LayoutPair pair = layout_ids(entry);
        if (pair.is_base() || !LayoutReach::from_current(current).reaches(pair))
            continue;
        // Recorded before the animation is touched, because the second pass asks what the layout
        // overrode at the start. A layout without an animation for this owner is recorded as well.
        affected.push_back({pair, track_inheritance(entry, scene_owner, owner), &entry});
        json::Value* animation = element_animation_entry(entry, scene_owner, owner);
        if (animation == nullptr || !animation->is_object())
            continue;

        // 8. The animation.
        const auto own_counts = counts.find(pair);
        const std::optional<TextUnits> layout_counts =
            own_counts != counts.end() ? std::optional(own_counts->second) : std::nullopt;
        if (target.kind == Target::Kind::All) {
            // Starts from what the layout overrides and adds the effects of both sides. The ids
            // are collected before preset_anims is replaced, since the layout's own presets are
            // gone after that.
            std::set<std::int64_t> codes = affected.back().noted.inherit;
            for (std::int64_t id :
                 collect_effect_ids(json::array_at_key(animation, "preset_anims"),
                                    json::array_at_key(&base_animation, "preset_anims")))
                codes.insert(id);
            const json::Value* base_presets = base_animation.find("preset_anims");
            animation->as_object().set("preset_anims",
                                       base_presets != nullptr && base_presets->is_array()
                                           ? *base_presets
                                           : json::Value(json::Array{}));
            for (std::int64_t code : codes) {
                // Codes from first_preset_id upwards belong to presets, which were just copied as
                // a whole, so only their mark in `inherit` is left to clear.
                if (code < first_preset_id)
                    restore_animation_override(*animation, base_animation, code);
                else
                    drop_from_inherit(*animation, code);
            }
        } else {
            restore_animation_override(*animation, base_animation, target.code, layout_counts);
            // With the text channel back on the base, each preset in this layout takes the word
            // and letter counts of the base's text. If the base has no counts, the presets keep
            // theirs.
            if (target.kind == Target::Kind::Channel && target.code == text_channel)
                if (auto base_counts = counts.find(LayoutPair{}); base_counts != counts.end())
                    if (json::Array* presets = json::array_at(animation, "preset_anims"))
                        for (json::Value& preset : *presets)
                            set_counts(preset, base_counts->second);
        }
    }

    // 9. Stored values of restored channels that nothing animates.
    const bool statics = target.kind == Target::Kind::All ||
                         (target.kind != Target::Kind::Effect && target.code < first_preset_id);
    // Null for an effect target, and also when the base layout stores no values; the loop below
    // then stops at once. A scene owner uses the scene's own respProps instead of an element's.
    json::Value* base_values =
        statics && element != nullptr
            ? layout_values(element, LayoutPair{})
            : (statics && scene_owner ? layout_values(&scene, LayoutPair{}) : nullptr);
    const bool length_target_axis = target.kind == Target::Kind::Channel && target.code <= 3;
    for (const Affected& layout : affected) {
        if (base_values == nullptr)
            break;
        const TrackInheritance& noted = layout.noted;
        json::Value* values = layout_values(scene_owner ? &scene : element, layout.layout);
        if (values == nullptr)
            continue;
        std::set<std::int64_t> codes;
        if (target.kind == Target::Kind::All) {
            // Preset ids have no stored value beneath them, so only channel codes go on.
            for (std::int64_t code : noted.inherit)
                if (code < first_preset_id)
                    codes.insert(code);
        } else if (target.code <= 3) {
            // Clearing and setting the lowest bit gives both sides of the pair: target 3 yields
            // {2, 3} and target 0 yields {0, 1}.
            codes = {target.code & ~std::int64_t{1}, target.code | 1};
        } else {
            codes = {target.code};
        }
        for (std::int64_t code : codes) {
            // A code that the layout did not override already follows the base, so its stored
            // value is not touched.
            if (!noted.inherit.contains(code) || channel_by_code(code) == nullptr)
                continue;
            // What the layout animates once its tracks went back. Left and
            // right (top and bottom) are one stored position: animating
            // either keeps it out of this.
            const std::set<std::int64_t> animated =
                track_inheritance(*layout.entry, scene_owner, owner).channels;
            // The base's tracks count as well as the layout's, because a layout that went back to
            // the base is animated by them and its stored value does not show.
            auto animates = [&](std::int64_t channel) {
                if (channel <= 3)
                    return base_channels.contains(channel & ~std::int64_t{1}) ||
                           base_channels.contains(channel | 1) ||
                           animated.contains(channel & ~std::int64_t{1}) ||
                           animated.contains(channel | 1);
                return base_channels.contains(channel) || animated.contains(channel);
            };
            if (animates(code))
                continue;
            restore_static_value(*values, *base_values, code);
        }
        // 9b. The corner the box is measured from.
        auto restores_axis = [&](std::int64_t first) {
            if (length_target_axis && !codes.contains(first) && !codes.contains(first + 1))
                return false;
            // An axis goes back when one of its two sides was overridden here and the base
            // animates that same side.
            for (std::int64_t code : {first, first + 1})
                if (codes.contains(code) && noted.inherit.contains(code) &&
                    base_channels.contains(code))
                    return true;
            return false;
        };
        // Takes the parent's size in this layout, else its size in the base layout, else the
        // stage.
        PixelSize parent = stage;
        if (auto own = sizes.find(layout.layout); own != sizes.end())
            parent = own->second;
        else if (auto base = sizes.find(LayoutPair{}); base != sizes.end())
            parent = base->second;
        // Has to run before match_base_units: it rewrites the position in the unit the layout
        // still has, and the conversion then turns that number into the base's unit.
        match_base_corner(*values, *base_values, restores_axis(0), restores_axis(2), parent);

        // 9c. Lengths the base animates, in the base's units.
        std::set<std::int64_t> lengths;
        const bool length_target =
            target.kind == Target::Kind::Channel && unit_reference(target.code).has_value();
        // Collects lengths that the layout overrode and the base animates. A length target narrows
        // this to its own codes, so target 0 considers 0 and 1 and leaves the width, code 4,
        // alone.
        for (std::int64_t code : noted.inherit)
            if (unit_reference(code) && base_channels.contains(code) &&
                (!length_target || codes.contains(code)))
                lengths.insert(code);
        KESMO_TRY(match_base_units(*values, *base_values, lengths, parent));

        // 9d, 9e and 10. Kinds of groups, and the channels a restored fill
        // leaves without meaning.
        std::set<std::int64_t> kinds;
        // Only channels that this layout did override can bring a group's kind back; without one,
        // its groups stay as they are.
        for (std::int64_t code : codes)
            if (noted.inherit.contains(code) && channel_by_code(code) != nullptr)
                kinds.insert(code);
        std::set<std::int64_t> dropped = restore_group_kinds(*values, *base_values, kinds);
        // The channel that was asked for has just been restored, so its tracks stay even if the
        // restored fill gives them no meaning.
        if (target.kind == Target::Kind::Channel)
            dropped.erase(target.code);
        json::Value* animation =
            dropped.empty() ? nullptr : element_animation_entry(*layout.entry, scene_owner, owner);
        if (animation == nullptr || !animation->is_object())
            continue;
        for (std::int64_t code : dropped) {
            // With All, the overridden channels have already gone back, so clearing the marks is
            // enough. A single target leaves other channels' tracks in place, and those without
            // meaning under the restored fill are deleted here.
            if (target.kind != Target::Kind::All)
                if (json::Array* tracks = json::array_at(animation, "keyframes"))
                    erase_if(*tracks, [&](const json::Value& track) {
                        return json::integer_at(track, "type") == code;
                    });
            drop_from_inherit(*animation, code);
        }
    }

    // 11. The duration grows with restored content, never shrinks.
    const bool changed = !(document == before);
    // The duration is looked at only after a real change, so a call that restores nothing leaves
    // the timeline as it was, even if its content runs past the stored duration.
    if (changed) {
        const std::int64_t end = timeline_content_end(timeline, current, timeline_index == 0);
        const std::int64_t duration = json::integer_at(timeline, "duration").value_or(0);
        if (end > duration)
            timeline.as_object().set("duration", json::Value::integer(end));
    }
    return json::Value(
        json::Object{{"changed", changed}, {"items", json::Array{}}, {"keys", json::Array{}}});
}

} // namespace kesmo::project
