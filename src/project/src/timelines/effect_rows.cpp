/*
 * Renames an effect, or moves selected effects out of their row into a new row directly above or
 * below it. The request is checked first: scene, timeline, owner, selection and command are
 * resolved before the loop over layout entries writes to the document. A rename touches the effect
 * in each layout entry that has it, while a move is limited to the layouts reached from the
 * current one. A row is the set of effects in one animation that share an effectLayer value, and
 * their array order decides what lies above. The effect must exist in the current layout for the
 * call to succeed.
 */
#include <algorithm>
#include <optional>
#include <set>
#include <vector>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/model/animation/animation_records.hpp>
#include <kesmo/project/model/geometry/element_pixel_size.hpp>
#include <kesmo/project/model/scenes/behaviour_lookups.hpp>
#include <kesmo/project/records/breakpoints.hpp>
#include <kesmo/project/records/layout_reach.hpp>
#include <kesmo/project/records/overrides.hpp>
#include <kesmo/project/timelines/effect_rows.hpp>

namespace kesmo::project {

namespace {

bool selected(const json::Value& effect, const std::set<std::int64_t>& selection) {
    std::optional<std::int64_t> id = json::integer_at(effect, "effectId");
    return id && selection.contains(*id);
}

// Returns a copy, with a default value for an effect that has no effectLayer, so such effects
// compare equal and form one row together.
json::Value row_of(const json::Value& effect) {
    const json::Value* row = effect.find("effectLayer");
    return row != nullptr ? *row : json::Value();
}

enum class Moved { Yes, NotOneRow };

// Takes the selected effects of the row out and puts them back as one new
// row right above ("up") or below it.
Moved move_out_of_row(json::Value& animation, json::Array& effects, const json::Value& row,
                      const std::set<std::int64_t>& selection, bool up) {
    const auto in_row = [&](const json::Value& effect) { return row_of(effect) == row; };
    const auto count = std::count_if(effects.begin(), effects.end(), [&](const json::Value& e) {
        return selected(e, selection) && in_row(e);
    });
    // The selection is a set of distinct ids, so equal counts mean that the selected effects sit
    // in this row. This is tested before anything is changed, so NotOneRow leaves the animation as
    // it was.
    if (static_cast<std::size_t>(count) != selection.size())
        return Moved::NotOneRow;

    // The new row number must be unused: it is one past the highest layer present, or the stored
    // counter if that is larger. Layers 0, 3 and 1 with a counter of 2 give row 4, and the counter
    // is then saved as 5.
    std::int64_t next = 0;
    for (const json::Value& effect : effects)
        if (std::optional<std::int64_t> layer = json::integer_at(effect, "effectLayer"))
            next = std::max(next, *layer + 1);
    next = std::max(next, json::integer_at(animation, "next_layer_id").value_or(0));

    // Taken before the split, because afterwards the row may have no effects left to find. Effects
    // ahead of this index are outside the row and are kept, so the index still fits the kept
    // array.
    const std::size_t first_of_row = static_cast<std::size_t>(
        std::find_if(effects.begin(), effects.end(), in_row) - effects.begin());
    json::Array taken;
    json::Array kept;
    for (json::Value& effect : effects) {
        // The row test has to come before the layer is overwritten and the effect is moved from.
        // Both output arrays keep the original relative order.
        if (selected(effect, selection) && in_row(effect)) {
            effect.as_object().set("effectLayer", json::Value::integer(next));
            taken.push_back(std::move(effect));
        } else {
            kept.push_back(std::move(effect));
        }
    }
    // If the whole row was selected, the group goes back to where the row began and only its row
    // number changes.
    std::size_t at = std::min(first_of_row, kept.size());
    auto rest = std::find_if(kept.begin(), kept.end(), in_row);
    if (rest != kept.end()) {
        if (up) {
            auto last = std::find_if(kept.rbegin(), kept.rend(), in_row);
            // Later in the array means higher up, so "up" inserts just past the last remaining
            // effect of the row. The distance from a reverse iterator to rend is already one past
            // its index: a last match at index 2 gives 3. For "down" the group goes before the
            // first remaining one.
            at = static_cast<std::size_t>(kept.rend() - last);
        } else {
            at = static_cast<std::size_t>(rest - kept.begin());
        }
    }
    kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(at),
                std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));
    // Replaces the array's contents, so iterators the caller holds into it must not be used
    // afterwards.
    effects = std::move(kept);
    animation.as_object().set("next_layer_id", json::Value::integer(next + 1));
    return Moved::Yes;
}

} // namespace

// Returns preset_id on success. The command is "up", "down" or "rename", and "rename" also needs a
// non-empty name.
Result<json::Value> edit_effect_row(json::Value& document, const json::Value& arguments) {
    // 1. The scene, the timeline and the owner.
    const std::int64_t scene_id = KESMO_TRY(json::integer_at_key(arguments, "scene_id"));
    const std::int64_t timeline_id = KESMO_TRY(json::integer_at_key(arguments, "timeline_id"));
    const std::size_t scene_index =
        KESMO_TRY(index_of_id(member_or_null(&document, "scenes"), scene_id));
    json::Value& scene = document.find("scenes")->as_array()[scene_index];
    json::Value* holder = scene.find("timelines");
    const std::size_t timeline_index =
        KESMO_TRY(index_of_id(member_or_null(holder, "timelines"), timeline_id));
    json::Value& timeline = holder->find("timelines")->as_array()[timeline_index];
    const std::int64_t element_id = KESMO_TRY(json::integer_at_key(arguments, "element_id"));

    // 2. Elements are not looked up: an owner without animations has no effects.
    const json::Value* layer_member = arguments.find("layer");
    // A missing or non-string layer counts as "main".
    const std::string layer =
        layer_member != nullptr && layer_member->is_string() ? layer_member->as_string() : "main";
    json::Value owner = json::Value::integer(element_id);
    const bool scene_owner = layer == "scene";
    if (layer == "across") {
        // An "across" owner is the id wrapped in an array, so element 5 is looked up as [5] and is
        // distinct from the plain owner 5.
        owner = json::Array{json::Value::integer(element_id)};
    } else if (scene_owner) {
        const json::Value* locked = scene.find("isLocked");
        // For the scene layer the element id must be the scene's own id, and a locked scene is
        // refused.
        if (element_id != scene_id || (locked != nullptr && locked->is_true()))
            return fail("Invalid layer");
    } else if (layer != "main") {
        return fail("Invalid layer");
    }

    // 3. The effect and the selection.
    const std::int64_t preset_id = KESMO_TRY(json::integer_at_key(arguments, "preset_id"));
    std::set<std::int64_t> selection{preset_id};
    if (const json::Value* ids = json::present_at(&arguments, "preset_ids")) {
        if (!ids->is_array())
            return fail("Invalid preset selection");
        // A given list replaces the default selection, so it must name preset_id itself, whose row
        // is the one being split. The set drops repeats: 4, 4, 7 counts as two, which the count in
        // move_out_of_row relies on.
        selection.clear();
        for (const json::Value& id : ids->as_array()) {
            std::optional<std::int64_t> value = id.as_integer();
            if (!value)
                return fail("Invalid preset selection");
            selection.insert(*value);
        }
        if (!selection.contains(preset_id))
            return fail("The selected effect changed");
    }

    // 4. The layout and the command.
    const LayoutPair current = document_current_layout(document.find("layoutBreakpoints"));
    const std::string command = KESMO_TRY(json::string_at_key(arguments, "command"));
    const bool moving = command == "up" || command == "down";
    std::string name;
    if (command == "rename") {
        name = KESMO_TRY(json::string_at_key(arguments, "name"));
        if (name.empty())
            return fail("The effect name cannot be empty.");
    } else if (!moving) {
        return fail("Invalid effect operation");
    }

    // 5 to 7. Every layout the command reaches.
    bool found_in_current = false;
    json::Array no_layouts;
    json::Array* layouts = json::array_at(&timeline, "respAnims");
    for (json::Value& entry : layouts != nullptr ? *layouts : no_layouts) {
        const LayoutPair layout = layout_ids(entry);
        const bool is_current = layout == current;
        // A rename reaches every layout.
        if (moving && !LayoutReach::from_current(current).reaches(layout))
            continue;
        json::Value* animation = element_animation_entry(entry, scene_owner, owner);
        json::Array* effects = json::array_at(animation, "preset_anims");
        if (effects == nullptr)
            continue;
        auto effect = std::find_if(effects->begin(), effects->end(), [&](const json::Value& e) {
            return json::integer_at(e, "effectId") == preset_id;
        });
        if (effect == effects->end() || !effect->is_object())
            continue;
        if (is_current)
            found_in_current = true;
        if (!moving) {
            effect->as_object().set("effectName", name);
            continue;
        }
        // This must be a copy, because the move rewrites effectLayer and relocates the very effect
        // the value came from.
        const json::Value row = row_of(*effect);
        // A selection that spans rows is an error only in the current layout. In another layout
        // that entry is left unchanged and the loop goes on.
        if (move_out_of_row(*animation, *effects, row, selection, command == "up") ==
                Moved::NotOneRow &&
            is_current)
            return fail("Select effects in the same row");
    }
    if (!found_in_current)
        return fail("The selected effect changed");
    return json::Value::integer(preset_id);
}

} // namespace kesmo::project
