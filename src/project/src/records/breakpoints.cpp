/*
 * Reads a document's breakpoint lists and current layout, fits the container size to a breakpoint,
 * and rebuilds per-layout entries when the set of layout pairs changes. `layout_pairs` supplies
 * the sorted, unique pairs that `remap_layout_overrides` needs for its binary searches.
 * `write_breakpoint_state` stores the mode, the current ids and the fitted sizes, but uses the
 * lists only for fitting and does not write them.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/records/breakpoints.hpp>
#include <kesmo/project/records/saturating.hpp>

namespace kesmo::project {

namespace {

using Wide = __int128;

std::string_view size_key(BreakpointAxis axis) {
    return axis == BreakpointAxis::Horizontal ? "width" : "height";
}

// The position of a pair by id, or the list's size.
std::size_t index_of(std::span<const Breakpoint> list, std::int64_t id) {
    auto found = std::find_if(list.begin(), list.end(),
                              [&](const Breakpoint& breakpoint) { return breakpoint.id == id; });
    return static_cast<std::size_t>(found - list.begin());
}

std::vector<std::int64_t> axis_ids(std::span<const Breakpoint> list) {
    std::vector<std::int64_t> ids;
    for (const Breakpoint& breakpoint : list)
        ids.push_back(breakpoint.id);
    // An axis without breakpoints still offers id 0; otherwise the other axis would form no pairs
    // at all.
    if (ids.empty())
        ids.push_back(0);
    return ids;
}

// Makes a full copy and changes only its two ids. The entry must be an object, which `find_model`
// ensures.
json::Value layout_entry_copy(const json::Value& entry, LayoutPair pair) {
    json::Value copy = entry;
    copy.as_object().set("hLayoutId", json::Value::integer(pair.horizontal));
    copy.as_object().set("vLayoutId", json::Value::integer(pair.vertical));
    return copy;
}

} // namespace

bool is_responsive_mode(const json::Value* layout_breakpoints) {
    const json::Value* mode =
        layout_breakpoints ? layout_breakpoints->find("responsiveMode") : nullptr;
    return mode && mode->is_true();
}

// Reads the stored ids whatever the mode is; a missing or non-integer id becomes 0.
// `document_current_layout` is the variant that ignores them outside responsive mode.
LayoutPair read_layout_ids(const json::Value& layout_breakpoints) {
    auto id_of = [&](std::string_view key) -> std::int64_t {
        const json::Value* member = layout_breakpoints.find(key);
        return member ? member->as_integer().value_or(0) : 0;
    };
    return LayoutPair{id_of("hCurrentId"), id_of("vCurrentId")};
}

LayoutPair document_current_layout(const json::Value* layout_breakpoints) {
    return is_responsive_mode(layout_breakpoints) ? read_layout_ids(*layout_breakpoints)
                                                  : LayoutPair{};
}

// An absent or null list is empty, while one malformed `[id, value]` pair refuses the whole list.
// The order is kept and not checked, though `breakpoint_container_size` takes the next entry as
// the upper bound of a range.
Result<std::vector<Breakpoint>> read_breakpoint_list(const json::Value* list) {
    std::vector<Breakpoint> breakpoints;
    if (!list || list->is_null())
        return breakpoints;
    if (!list->is_array())
        return fail("Invalid breakpoint list");
    breakpoints.reserve(list->as_array().size());
    for (const json::Value& pair : list->as_array()) {
        if (!pair.is_array() || pair.as_array().size() != 2)
            return fail("Invalid breakpoint list");
        auto id = pair.as_array()[0].as_integer();
        auto value = pair.as_array()[1].as_integer();
        if (!id || !value)
            return fail("Invalid breakpoint list");
        breakpoints.push_back(Breakpoint{*id, *value});
    }
    return breakpoints;
}

Result<BreakpointState> read_breakpoint_state(const json::Value& document) {
    // Static so that `record` can point to it; an absent record then reads as empty lists, zero
    // ids and responsive mode off.
    static const json::Value empty_record = json::Object{};
    const json::Value* record = json::present_at(&document, "layoutBreakpoints");
    if (record == nullptr)
        record = &empty_record;
    // A damaged record is refused rather than replaced by an edit.
    if (!record->is_object())
        return fail("Invalid breakpoint list");
    BreakpointState state;
    state.h = KESMO_TRY(read_breakpoint_list(record->find("h")));
    state.v = KESMO_TRY(read_breakpoint_list(record->find("v")));
    state.current = read_layout_ids(*record);
    state.responsive = is_responsive_mode(record);
    return state;
}

std::vector<LayoutPair> layout_pairs(std::span<const Breakpoint> h, std::span<const Breakpoint> v) {
    // The default pair is put in first, so it is present whatever the lists hold. Horizontal ids 1
    // and 2 with an empty vertical list give (1,0) and (2,0) besides it.
    std::vector<LayoutPair> pairs{LayoutPair{}};
    for (std::int64_t x : axis_ids(h))
        for (std::int64_t y : axis_ids(v))
            pairs.push_back(LayoutPair{x, y});
    // Sorting has to come first, since `unique` removes only neighbours; two empty lists, for
    // instance, produce the default pair twice.
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    return pairs;
}

// Picks the highest value that does not exceed `size`, and 0 if there is none. With values 0, 600
// and 900, a size of 700 selects the 600 one; among equal values the later entry wins.
std::int64_t breakpoint_covering(std::span<const Breakpoint> list, std::int64_t size) {
    const Breakpoint* best = nullptr;
    for (const Breakpoint& breakpoint : list)
        if (breakpoint.value <= size && (!best || breakpoint.value >= best->value))
            best = &breakpoint;
    return best ? best->id : 0;
}

std::int64_t breakpoint_container_size(std::span<const Breakpoint> list, std::int64_t id,
                                       std::int64_t current, LeavingResponsive leaving) {
    // Leaving responsive mode needs room beyond the last breakpoint: with a last value of 1200, a
    // size of 1000 grows to 1300, while 1500 stays. The id plays no part here.
    if (leaving == LeavingResponsive::Yes)
        return list.empty() ? current : std::max(current, saturating::add(list.back().value, 100));
    const std::size_t i = index_of(list, id);
    if (i == list.size())
        return current;
    // Held in 128 bits so that neither `c + 100` nor `c + d` can overflow before the result is
    // narrowed.
    const Wide c = list[i].value;
    // The last breakpoint has no upper bound, so a size at or above it stays. A smaller one
    // becomes `c + 100`, but at least 300: a breakpoint at 100 gives 300, not 200.
    if (i + 1 == list.size())
        return current >= c ? current : saturating::narrowed(std::max<Wide>(c + 100, 300));
    const Wide d = list[i + 1].value;
    // The range includes `c` and excludes `d`. Outside it the larger of the midpoint and `d - 100`
    // is taken: 600 and 900 give max(750, 800) = 800, and 600 and 700 give max(650, 600) = 650.
    if (c <= current && current < d)
        return current;
    // Wide division truncates toward zero, as the rule asks.
    return saturating::narrowed(std::max<Wide>((c + d) / 2, d - 100));
}

std::optional<std::int64_t> document_container_size(const json::Value& document,
                                                    BreakpointAxis axis) {
    std::optional<double> size = json::number_at(&document, size_key(axis));
    if (!size || !std::isfinite(*size))
        return std::nullopt;
    return saturating::truncated(*size);
}

void write_document_container_size(json::Value& document, BreakpointAxis axis, std::int64_t size) {
    const std::int64_t clamped = std::clamp(size, min_container_size, max_container_size);
    // Compares numerically, so a stored 800.0 is not rewritten as 800. An absent size never equals
    // the number and is written.
    if (json::number_at(&document, size_key(axis)) == static_cast<double>(clamped))
        return;
    document.as_object().set(size_key(axis), json::Value::integer(clamped));
}

void fit_document_container_size(json::Value& document, BreakpointAxis axis,
                                 std::span<const Breakpoint> list, std::int64_t id,
                                 LeavingResponsive leaving) {
    // An absent or unreadable size stays as it is: there is nothing to keep
    // in range.
    std::optional<std::int64_t> current = document_container_size(document, axis);
    if (!current)
        return;
    const std::int64_t size = breakpoint_container_size(list, id, *current, leaving);
    // A size the breakpoint already accepts is not passed on, so it is neither rewritten nor
    // clamped.
    if (size != *current)
        write_document_container_size(document, axis, size);
}

void write_breakpoint_state(json::Value& document, const BreakpointState& lists, LayoutPair ids,
                            bool responsive) {
    // Depends on the requested mode alone, so saving with responsive mode off applies the leaving
    // rule even if it was off before.
    const LeavingResponsive leaving = responsive ? LeavingResponsive::No : LeavingResponsive::Yes;
    fit_document_container_size(document, BreakpointAxis::Horizontal, lists.h, ids.horizontal,
                                leaving);
    fit_document_container_size(document, BreakpointAxis::Vertical, lists.v, ids.vertical, leaving);
    json::Object& record = json::object_member(document, "layoutBreakpoints");
    record.set("responsiveMode", responsive);
    // With the mode off, the ids already in the record stay there, where `read_layout_ids` can
    // still find them.
    if (responsive) {
        record.set("hCurrentId", json::Value::integer(ids.horizontal));
        record.set("vCurrentId", json::Value::integer(ids.vertical));
    }
}

// Drops entries whose pair is not in `pairs`, adds a copy for pairs that have none, and sorts the
// result. `pairs` must be sorted. A pair that finds no model gets no entry, so an empty list stays
// empty.
void remap_layout_entries(json::Array& entries, std::span<const LayoutPair> pairs,
                          LayoutPair source, BreakpointAxis axis) {
    auto in_set = [&](LayoutPair pair) {
        return std::binary_search(pairs.begin(), pairs.end(), pair);
    };
    // The entries of pairs that are gone move aside: they may still be the
    // model of a new pair. Entries of one pair are all kept or all moved, so
    // the first of a pair is found among the kept ones, else the moved ones.
    json::Array removed;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!in_set(layout_ids(entries[i])))
            removed.push_back(std::move(entries[i]));
        else if (kept++ != i)
            entries[kept - 1] = std::move(entries[i]);
    }
    entries.resize(kept);

    // Searches the kept entries before the removed ones and skips non-objects, which could not be
    // given new ids. The pointer leads into one of those arrays.
    auto find_model = [&](LayoutPair pair) -> const json::Value* {
        for (const json::Array* list : {&entries, &removed})
            for (std::size_t i = 0; i < (list == &entries ? kept : list->size()); ++i)
                if ((*list)[i].is_object() && layout_ids((*list)[i]) == pair)
                    return &(*list)[i];
        return nullptr;
    };
    std::vector<LayoutPair> present;
    for (std::size_t i = 0; i < kept; ++i)
        present.push_back(layout_ids(entries[i]));
    std::sort(present.begin(), present.end());
    // Copies gather here because appending to `entries` during the loop could move the models
    // being searched, and would let a new copy serve as a model for a later pair.
    json::Array added;
    for (LayoutPair pair : pairs) {
        if (std::binary_search(present.begin(), present.end(), pair))
            continue;
        // From the closest model to the most general. For a horizontal change with source (1,5)
        // and new pair (3,2), the order is (1,2), (1,5), (0,2), (3,0), (0,0).
        const LayoutPair preferences[] = {
            axis == BreakpointAxis::Horizontal ? LayoutPair{source.horizontal, pair.vertical}
                                               : LayoutPair{pair.horizontal, source.vertical},
            source,
            LayoutPair{0, pair.vertical},
            LayoutPair{pair.horizontal, 0},
            LayoutPair{},
        };
        for (LayoutPair preference : preferences)
            if (const json::Value* model = find_model(preference)) {
                added.push_back(layout_entry_copy(*model, pair));
                break;
            }
    }
    for (json::Value& entry : added)
        entries.push_back(std::move(entry));
    // Stable, so several entries of one pair keep their order and the first of them remains the
    // one found as a model.
    std::stable_sort(
        entries.begin(), entries.end(),
        [](const json::Value& a, const json::Value& b) { return layout_ids(a) < layout_ids(b); });
}

// Remaps this record's own `respProps`, then its children recursively, then the `respAnims` of its
// timelines, with the same pairs and source throughout. Lists that are absent are skipped and not
// created.
void remap_layout_overrides(json::Value& record, std::span<const LayoutPair> pairs,
                            LayoutPair source, BreakpointAxis axis) {
    if (json::Array* entries = json::array_at(&record, "respProps"))
        remap_layout_entries(*entries, pairs, source, axis);
    if (json::Array* children = json::array_at(&record, "children"))
        for (json::Value& child : *children)
            remap_layout_overrides(child, pairs, source, axis);
    if (json::Value* timelines = record.at_pointer("/timelines/timelines");
        timelines && timelines->is_array())
        for (json::Value& timeline : timelines->as_array())
            if (json::Array* entries = json::array_at(&timeline, "respAnims"))
                remap_layout_entries(*entries, pairs, source, axis);
}

// Outside responsive mode both ids are reported as 0, even if others are stored. Sizes are copied
// as they stand, and a missing one appears as null.
json::Value describe_breakpoints(const json::Value& document) {
    const json::Value* record = document.find("layoutBreakpoints");
    const bool responsive = is_responsive_mode(record);
    const LayoutPair current = document_current_layout(record);
    auto copy = [&](std::string_view key) {
        const json::Value* member = document.find(key);
        return member ? *member : json::Value();
    };
    return json::Object{
        {"current", json::Object{{"horizontal_id", json::Value::integer(current.horizontal)},
                                 {"vertical_id", json::Value::integer(current.vertical)}}},
        {"height", copy("height")},
        {"responsive_mode", responsive},
        {"width", copy("width")},
    };
}

} // namespace kesmo::project
