/*
 * Adds, removes, moves and selects breakpoints on a project document's horizontal and vertical
 * axes. An operation works from a BreakpointState passed in beside the document, checks the JSON
 * arguments against it, and writes to the document only after its checks have passed, so a refused
 * call changes nothing. Adding, removing and moving edit a copy of one axis's list and end in
 * finish_breakpoint_change. The two selecting operations share read_selection and leave the lists
 * alone.
 */
#include <algorithm>
#include <string>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/layouts/breakpoint_operations.hpp>

namespace kesmo::project {

namespace {

// Inclusive. It bounds the values callers give and is also the ceiling for moving the last
// breakpoint of an axis.
constexpr std::int64_t highest_breakpoint_value = 10000;
// With 2147483645 stored and an empty list, an addition takes 2147483645 and 2147483646 and stores
// 2147483647, the largest signed 32-bit number. The next addition is then refused.
constexpr std::int64_t highest_next_breakpoint_id = 2147483645; // one addition may take two ids
// The default for arguments that name no breakpoint. add_breakpoint hands out ids from 1 up, so
// index_of does not find -1 among them.
constexpr std::int64_t no_breakpoint = -1;

// The axis picks the list to work on; the text is echoed unchanged in the result.
struct Direction {
    BreakpointAxis axis;
    std::string text;
};

Result<Direction> read_direction(const json::Value& arguments) {
    const json::Value* direction = arguments.find("direction");
    if (!direction || !direction->is_string())
        return fail("Missing breakpoint direction");
    if (direction->as_string() == "horizontal")
        return Direction{BreakpointAxis::Horizontal, direction->as_string()};
    if (direction->as_string() == "vertical")
        return Direction{BreakpointAxis::Vertical, direction->as_string()};
    return fail("Invalid breakpoint direction");
}

// Responsive mode can be off while breakpoints still exist, so the two failures differ: the first
// asks for a selection, the second for a first breakpoint.
Result<void> require_responsive(std::string_view operation, const BreakpointState& state) {
    if (state.responsive)
        return {};
    if (!state.h.empty() || !state.v.empty())
        return fail(std::string(operation) +
                    " failed: the base layout is selected. Call set_current_breakpoint with a "
                    "breakpoint first.");
    return fail(std::string(operation) +
                " failed: the project has no breakpoints. Call add_breakpoint first.");
}

// A value that cannot be read as an integer becomes 0 and fails the same range check. Callers
// cannot ask for 0 itself, because that value belongs to the first pair of a list.
Result<std::int64_t> breakpoint_value(const json::Value* holder) {
    const std::int64_t value = json::integer_at(holder, "value").value_or(0);
    if (value < 1 || value > highest_breakpoint_value)
        return fail("Invalid breakpoint value");
    return value;
}

// Gives -1 for an id that is not in the list; callers must test for it before indexing.
std::ptrdiff_t index_of(const std::vector<Breakpoint>& list, std::int64_t id) {
    auto found = std::find_if(list.begin(), list.end(),
                              [&](const Breakpoint& breakpoint) { return breakpoint.id == id; });
    return found == list.end() ? -1 : found - list.begin();
}

// `changed` is left out of the result when not given, as after an addition; update_breakpoint
// passes false when the value stays where it was.
json::Value breakpoint_result(const Direction& direction, std::int64_t id, std::int64_t value,
                              std::optional<bool> changed) {
    json::Value result = json::Object{{"breakpoint_id", json::Value::integer(id)},
                                      {"direction", direction.text},
                                      {"value", json::Value::integer(value)}};
    if (changed)
        result.as_object().set("changed", *changed);
    return result;
}

enum class Remap : bool { No, Yes };

// The common end of adding, removing and moving a breakpoint: the list is
// stored, the per-layout entries follow the new pairs (after an addition or
// a removal) and the axis selects `current_id`.
void finish_breakpoint_change(json::Value& document, const BreakpointState& state,
                              BreakpointAxis axis, std::vector<Breakpoint> list,
                              std::int64_t current_id, Remap remap) {
    // `state` keeps describing the document before the change, which the copy source and the
    // selection below still need; `after` differs from it in one list only.
    BreakpointState after = state;
    (axis == BreakpointAxis::Horizontal ? after.h : after.v) = std::move(list);
    const std::vector<Breakpoint>& changed = after.list(axis);

    // 1. The list.
    json::Object& record = json::object_member(document, "layoutBreakpoints");
    const std::string_view key = axis == BreakpointAxis::Horizontal ? "h" : "v";
    // An axis without breakpoints has no key at all, which read_breakpoint_list reads back as an
    // empty list.
    if (changed.empty()) {
        record.erase(key);
    } else {
        // Stored as [id, value] pairs in list order, for example [[1, 0], [2, 600]], the shape
        // read_breakpoint_list accepts.
        json::Array pairs;
        for (const Breakpoint& breakpoint : changed)
            pairs.push_back(json::Array{json::Value::integer(breakpoint.id),
                                        json::Value::integer(breakpoint.value)});
        record.set(key, std::move(pairs));
    }

    // 2, 3. The entries of every scene and of the across-scene layer, copied
    // from the layout that was current.
    if (remap == Remap::Yes) {
        const std::vector<LayoutPair> pairs = layout_pairs(after.h, after.v);
        // With responsive mode off the stored selection is not in effect, so entries are copied
        // from the default pair instead. Only add_breakpoint can get here in that mode, when
        // breakpoints already exist.
        const LayoutPair source = state.responsive ? state.current : LayoutPair{};
        for (std::string_view records : {"scenes", "acrossScenes"})
            if (json::Array* list_of_records = json::array_at(&document, records))
                for (json::Value& owner : *list_of_records)
                    remap_layout_overrides(owner, pairs, source, axis);
    }

    // 4. The selection.
    LayoutPair ids = state.current;
    (axis == BreakpointAxis::Horizontal ? ids.horizontal : ids.vertical) = current_id;
    // The other axis keeps its current id. Responsive mode ends up on, even if an addition started
    // with it off.
    write_breakpoint_state(document, after, ids, true);
}

// Steps shared by set_current_breakpoint and select_editor_breakpoint: the
// pair to select and the responsive mode it leaves, or nothing when the
// selection stays as it is.
struct Selection {
    // The ids for both axes, including the one the caller did not mention; `responsive` is false
    // only when the base pair is picked while breakpoints exist.
    LayoutPair pair;
    bool responsive = true;
};

// An axis the arguments leave out keeps its current id, so naming one axis still gives a full
// pair. The failure, the empty optional and the selection are three distinct outcomes: refuse,
// write nothing, write this.
Result<std::optional<Selection>> read_selection(const BreakpointState& state,
                                                const json::Value& arguments) {
    // 1.
    if (state.h.empty() && state.v.empty() && !state.responsive)
        return fail("Project has no breakpoints");
    // 2.
    const std::int64_t x = KESMO_TRY(resolve_breakpoint_id(
        state.h, arguments, "horizontal_id", "horizontal_value", state.current.horizontal));
    const std::int64_t y = KESMO_TRY(resolve_breakpoint_id(
        state.v, arguments, "vertical_id", "vertical_value", state.current.vertical));
    const LayoutPair pair{x, y};
    // 3. The base pair leaves responsive mode.
    if (pair.is_base() && (!state.h.empty() || !state.v.empty())) {
        // With responsive mode off the base layout is already the selected one, so there is
        // nothing to write.
        if (!state.responsive)
            return std::optional<Selection>();
        return std::optional<Selection>(Selection{pair, false});
    }
    // 4.
    const std::vector<LayoutPair> pairs = layout_pairs(state.h, state.v);
    // The binary search relies on layout_pairs returning its pairs in LayoutPair order. A 0 on an
    // axis that has breakpoints is refused here: with breakpoints on both axes, (1, 0) names no
    // layout.
    if (!std::binary_search(pairs.begin(), pairs.end(), pair)) {
        // The horizontal axis is named first when its id is the 0 one; otherwise the message is
        // about the vertical axis.
        const bool horizontal = x == 0 && !state.h.empty();
        const std::string axis = horizontal ? "horizontal" : "vertical";
        const std::string key = horizontal ? "horizontal_id" : "vertical_id";
        return fail("set_current_breakpoint failed: the project has " + axis + " breakpoints, so " +
                    key + " 0 names no layout. Give a " + axis +
                    " breakpoint from get_project_info, or 0 for both axes to select the base "
                    "layout.");
    }
    // 5.
    if (state.responsive && pair == state.current)
        return std::optional<Selection>();
    return std::optional<Selection>(Selection{pair, true});
}

} // namespace

// An id wins over a value, but if both are given they must belong to the same entry. For [[1, 0],
// [2, 600]], id 2 or value 600 gives 2, id 1 with value 600 fails, and neither gives `default_id`
// without looking it up.
Result<std::int64_t> resolve_breakpoint_id(std::span<const Breakpoint> list,
                                           const json::Value& arguments, std::string_view id_key,
                                           std::optional<std::string_view> value_key,
                                           std::int64_t default_id) {
    auto has_id = [&](std::int64_t id) {
        return std::any_of(list.begin(), list.end(),
                           [&](const Breakpoint& breakpoint) { return breakpoint.id == id; });
    };
    // add_breakpoint and update_breakpoint pass no `value_key`. In an addition "value" is the
    // position of the new breakpoint, so it must not be used to look up an existing one.
    const std::optional<std::int64_t> value =
        value_key ? json::integer_at(&arguments, *value_key) : std::nullopt;
    if (std::optional<std::int64_t> id = json::integer_at(&arguments, id_key)) {
        // Id 0 passes without being in the list, since it stands for no breakpoint on the axis.
        // Operations that need a real entry check again with index_of.
        if (*id != 0 && !has_id(*id))
            return fail("Unknown breakpoint");
        if (value && std::none_of(list.begin(), list.end(), [&](const Breakpoint& breakpoint) {
                return breakpoint.id == *id && breakpoint.value == *value;
            }))
            return fail("Breakpoint ID and value do not match");
        return *id;
    }
    if (value) {
        auto found = std::find_if(list.begin(), list.end(), [&](const Breakpoint& breakpoint) {
            return breakpoint.value == *value;
        });
        if (found == list.end())
            return fail("Unknown breakpoint");
        return found->id;
    }
    return default_id;
}

// Adding 600 to an empty axis with nextId 1 stores [[1, 0], [2, 600]] and nextId 3, and returns id
// 2. The id of the extra pair at 0 is not reported.
Result<json::Value> add_breakpoint(json::Value& document, const BreakpointState& state,
                                   const json::Value& arguments) {
    const Direction direction = KESMO_TRY(read_direction(arguments));
    // Only a project without breakpoints is refused here. Where some exist, adding one with
    // responsive mode off is allowed and turns the mode on.
    if (!state.responsive && state.h.empty() && state.v.empty())
        return fail("add_breakpoint failed: responsive mode is off. Call update_project with "
                    "changes {\"responsive_mode\": true} first.");
    std::vector<Breakpoint> list = state.list(direction.axis);

    // 1-3.
    (void)KESMO_TRY(
        resolve_breakpoint_id(list, arguments, "breakpoint_id", std::nullopt, no_breakpoint));
    const std::int64_t value = KESMO_TRY(breakpoint_value(&arguments));
    if (std::any_of(list.begin(), list.end(),
                    [&](const Breakpoint& breakpoint) { return breakpoint.value == value; }))
        return fail("Breakpoint already exists");

    // 4, 5. A first breakpoint brings the pair that covers the sizes below it.
    std::int64_t id =
        json::integer_at(json::member_at(&document, "layoutBreakpoints"), "nextId").value_or(1);
    // A missing nextId starts at 1, but a stored number out of range is an error. The check comes
    // before the increments, so neither of them can overflow.
    if (id < 1 || id > highest_next_breakpoint_id)
        return fail("Invalid next breakpoint ID");
    if (list.empty())
        list.push_back(Breakpoint{id++, 0});
    list.push_back(Breakpoint{id, value});
    // The new value is at least 1 and not a duplicate, so a pair at 0 stays in front.
    // update_breakpoint relies on this ascending order to find neighbours.
    std::stable_sort(list.begin(), list.end(),
                     [](const Breakpoint& a, const Breakpoint& b) { return a.value < b.value; });

    // 6.
    json::object_member(document, "layoutBreakpoints").set("nextId", json::Value::integer(id + 1));
    // An unreadable container size counts as 0, which falls to the first pair.
    const std::int64_t size = document_container_size(document, direction.axis).value_or(0);
    // Worked out in its own statement because the next call moves `list` away. With [[1, 0], [2,
    // 600]], a size of 500 selects id 1 and 700 selects id 2.
    const std::int64_t covering = breakpoint_covering(list, size);
    finish_breakpoint_change(document, state, direction.axis, std::move(list), covering,
                             Remap::Yes);
    return breakpoint_result(direction, id, value, std::nullopt);
}

Result<json::Value> remove_breakpoint(json::Value& document, const BreakpointState& state,
                                      const json::Value& arguments) {
    const Direction direction = KESMO_TRY(read_direction(arguments));
    KESMO_TRY(require_responsive("remove_breakpoint", state));
    std::vector<Breakpoint> list = state.list(direction.axis);

    // 1.
    const std::int64_t id =
        KESMO_TRY(resolve_breakpoint_id(list, arguments, "breakpoint_id", "value", no_breakpoint));
    // Catches arguments that name nothing (-1) as well as id 0, which resolve_breakpoint_id lets
    // through.
    const std::ptrdiff_t index = index_of(list, id);
    if (index < 0)
        return fail("Unknown breakpoint");

    // 2. The first remaining pair covers the sizes from 0 again.
    const std::int64_t removed_value = list[static_cast<std::size_t>(index)].value;
    // The value had to be read before this erase, as both the new selection and the result use it.
    list.erase(list.begin() + index);
    // A single pair would cover every size and divide nothing, so the axis goes back to having no
    // breakpoints: removing 2 from [[1, 0], [2, 600]] empties it. Removing 1 from [[1, 0], [2,
    // 600], [3, 900]] leaves [[2, 0], [3, 900]].
    if (list.size() == 1)
        list.clear();
    else if (!list.empty())
        list.front().value = 0;

    // 3.
    const std::int64_t covering = breakpoint_covering(list, removed_value);
    // The selection goes to the pair that now covers the removed position, whichever breakpoint
    // was current before.
    finish_breakpoint_change(document, state, direction.axis, std::move(list), covering,
                             Remap::Yes);
    return breakpoint_result(direction, id, removed_value, true);
}

Result<json::Value> update_breakpoint(json::Value& document, const BreakpointState& state,
                                      const json::Value& arguments) {
    const Direction direction = KESMO_TRY(read_direction(arguments));
    KESMO_TRY(require_responsive("update_breakpoint", state));
    std::vector<Breakpoint> list = state.list(direction.axis);

    // 1.
    const std::int64_t id = KESMO_TRY(
        resolve_breakpoint_id(list, arguments, "breakpoint_id", std::nullopt, no_breakpoint));
    // The new value sits in the nested "changes" object, while the id is at the top level of the
    // arguments.
    std::int64_t value = KESMO_TRY(breakpoint_value(json::member_at(&arguments, "changes")));
    const std::ptrdiff_t index = index_of(list, id);
    if (index < 0)
        return fail("Unknown breakpoint");
    // The first pair covers every size below the next one: moving it off 0
    // would leave small containers without a layout.
    if (index == 0)
        return fail("Invalid breakpoint value");

    // 2. Between the neighbours.
    const std::size_t i = static_cast<std::size_t>(index);
    // Stored neighbours can be any 64-bit integers, since reading the list does not limit them;
    // the wider type keeps the + 1 and - 1 from overflowing.
    const __int128 low = __int128(list[i - 1].value) + 1;
    const __int128 high =
        i + 1 < list.size() ? __int128(list[i + 1].value) - 1 : highest_breakpoint_value;
    // std::clamp needs low <= high, so this test must come first.
    if (high < low)
        return fail("No space between breakpoints");
    // A value beyond a neighbour is pulled in rather than refused: in [[1, 0], [2, 600], [3,
    // 900]], moving 2 to 1000 gives 899. The order of the list therefore holds without sorting.
    // The comparison below uses the clamped value, and an equal one returns before the selection
    // is touched.
    value = static_cast<std::int64_t>(std::clamp<__int128>(value, low, high));

    // 3, 4.
    if (value == list[i].value)
        return breakpoint_result(direction, id, value, false);
    list[i].value = value;
    // Moving changes no id, so the layout pairs stay the same and no entries need remapping. The
    // moved breakpoint becomes current whatever the container size.
    finish_breakpoint_change(document, state, direction.axis, std::move(list), id, Remap::No);
    return breakpoint_result(direction, id, value, true);
}

Result<json::Value> set_current_breakpoint(json::Value& document, const BreakpointState& state,
                                           const json::Value& arguments) {
    // An empty selection leaves the document untouched; the caller still gets the description.
    const std::optional<Selection> selection = KESMO_TRY(read_selection(state, arguments));
    if (selection)
        write_breakpoint_state(document, state, selection->pair, selection->responsive);
    return describe_breakpoints(document);
}

Result<json::Value> select_editor_breakpoint(json::Value& document, const BreakpointState& state,
                                             const json::Value& arguments) {
    const std::optional<Selection> selection = KESMO_TRY(read_selection(state, arguments));
    // This return comes before the axis check, so arguments naming both axes or neither are not
    // refused when the selection stays as it is.
    if (!selection)
        return describe_breakpoints(document);
    const bool horizontal = arguments.find("horizontal_id") != nullptr;
    // The two sides are equal when both id keys are present or both are missing. Value keys do not
    // count here.
    if (horizontal == (arguments.find("vertical_id") != nullptr))
        return fail("Select one breakpoint axis");
    // Only the chosen axis's size follows; responsive mode is on afterwards,
    // also for the base pair.
    const BreakpointAxis axis = horizontal ? BreakpointAxis::Horizontal : BreakpointAxis::Vertical;
    fit_document_container_size(document, axis, state.list(axis),
                                horizontal ? selection->pair.horizontal : selection->pair.vertical,
                                LeavingResponsive::No);
    // Both ids are stored although only one axis was chosen; the other comes from the current
    // selection. `selection->responsive` is deliberately not used, as it is false for the base
    // pair.
    json::Object& record = json::object_member(document, "layoutBreakpoints");
    record.set("responsiveMode", true);
    record.set("hCurrentId", json::Value::integer(selection->pair.horizontal));
    record.set("vCurrentId", json::Value::integer(selection->pair.vertical));
    return describe_breakpoints(document);
}

} // namespace kesmo::project
