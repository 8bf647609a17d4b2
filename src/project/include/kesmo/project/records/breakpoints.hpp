#pragma once

// The responsive breakpoints of a document (`layoutBreakpoints`): two lists
// of [id, value] pairs, one per axis, and the selected layout pair.
//
// `h` holds container widths, `v` container heights, each sorted by value
// with distinct values and the first at 0 (it covers every size up to the
// next one); an empty list is not stored. Every element, scene and timeline
// keeps one per-layout entry (`respProps`, `respAnims`) for each layout
// pair the two lists make.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/records/overrides.hpp>

namespace kesmo::project {

// Whether a `layoutBreakpoints` record (nullptr when missing) has
// `responsiveMode` true: only then is a layout other than the base current.
[[nodiscard]] bool is_responsive_mode(const json::Value* layout_breakpoints);

// `hCurrentId` and `vCurrentId` of a `layoutBreakpoints` record, each 0 when
// missing or not an integer; the responsive mode is not consulted.
[[nodiscard]] LayoutPair read_layout_ids(const json::Value& layout_breakpoints);

// The layout edits address: read_layout_ids when the record (nullptr when
// missing) is in responsive mode, else the base layout (0, 0). The one
// reading of the current layout from a document.
[[nodiscard]] LayoutPair document_current_layout(const json::Value* layout_breakpoints);

struct Breakpoint {
    std::int64_t id = 0;
    std::int64_t value = 0; // container pixels

    friend bool operator==(const Breakpoint&, const Breakpoint&) = default;
};

// One axis list (`h` or `v`): missing (nullptr) or null reads as empty; any
// other value must be an array of two-integer arrays, else the read fails
// with "Invalid breakpoint list".
[[nodiscard]] Result<std::vector<Breakpoint>> read_breakpoint_list(const json::Value* list);

enum class BreakpointAxis : bool {
    Horizontal, // list `h`, the document's `width`, `hCurrentId`
    Vertical,   // list `v`, the document's `height`, `vCurrentId`
};

// What every breakpoint operation reads first.
struct BreakpointState {
    std::vector<Breakpoint> h;
    std::vector<Breakpoint> v;
    LayoutPair current; // read_layout_ids, whatever the mode
    bool responsive = false;

    [[nodiscard]] const std::vector<Breakpoint>& list(BreakpointAxis axis) const {
        return axis == BreakpointAxis::Horizontal ? h : v;
    }
};

// The breakpoints of a document. A missing or null `layoutBreakpoints` is
// an empty record; one that is no object, or a list that does not decode,
// fails with "Invalid breakpoint list".
[[nodiscard]] Result<BreakpointState> read_breakpoint_state(const json::Value& document);

// Every layout pair of two lists: (x, y) for each id x of `h` (0 alone when
// it is empty) and each id y of `v` (likewise), and (0, 0); ascending by
// horizontal, then vertical id, each once.
[[nodiscard]] std::vector<LayoutPair> layout_pairs(std::span<const Breakpoint> h,
                                                   std::span<const Breakpoint> v);

// The id of the breakpoint a container size selects: the pair with the
// largest value at most the size (the later one of equal values); 0 when
// there is none.
[[nodiscard]] std::int64_t breakpoint_covering(std::span<const Breakpoint> list, std::int64_t size);

enum class LeavingResponsive : bool { No, Yes };

// The container size that shows a breakpoint's layout, given the current
// size. Leaving responsive mode, the size grows to the last value + 100 (an
// empty list keeps it). Otherwise a size inside the breakpoint's range stays;
// outside, it becomes the middle of the range but at least 100 below its
// end, or for the last breakpoint its value + 100 but at least 300. An id
// the list lacks keeps the size. Sums saturate.
[[nodiscard]] std::int64_t breakpoint_container_size(std::span<const Breakpoint> list,
                                                     std::int64_t id, std::int64_t current,
                                                     LeavingResponsive leaving);

// Container sizes the layout operations write lie in 1 to 10000.
inline constexpr std::int64_t min_container_size = 1;
inline constexpr std::int64_t max_container_size = 10000;

// The document's `width` (horizontal) or `height` in whole pixels: a finite
// number truncated toward zero (1024.0 is 1024); nothing when the member is
// missing or no finite number.
[[nodiscard]] std::optional<std::int64_t> document_container_size(const json::Value& document,
                                                                  BreakpointAxis axis);

// Stores the size, clamped to 1 to 10000, as the document's `width` or
// `height`, unless the member already holds that number (so 1024.0 stays
// as it is written).
void write_document_container_size(json::Value& document, BreakpointAxis axis, std::int64_t size);

// Brings the document's size on an axis to breakpoint_container_size of the
// breakpoint, writing it (clamped) only when it differs from the stored
// size; a missing or unreadable size stays as it is.
void fit_document_container_size(json::Value& document, BreakpointAxis axis,
                                 std::span<const Breakpoint> list, std::int64_t id,
                                 LeavingResponsive leaving);

// Writes the breakpoint selection: both sizes fitted to the selected
// breakpoints (leaving when `responsive` is false), then `responsiveMode`
// and, when responsive, `hCurrentId` and `vCurrentId`. The document must be
// an object.
void write_breakpoint_state(json::Value& document, const BreakpointState& lists, LayoutPair ids,
                            bool responsive);

// Brings one list of per-layout entries (`respProps` or `respAnims`) in line
// with a new set of layout pairs: entries of other pairs go; a pair without
// an entry gets a copy of the first entry as it was of, in this order,
// (source h, y) after a horizontal change or (x, source v) after a vertical
// one, the source pair, (0, y), (x, 0) and (0, 0), when there is one; then
// the entries are sorted by their pair (stable).
void remap_layout_entries(json::Array& entries, std::span<const LayoutPair> pairs,
                          LayoutPair source, BreakpointAxis axis);

// remap_layout_entries over a scene or across-scene layer record: its
// `respProps`, those of every element below it, and the `respAnims` of
// every timeline at /timelines/timelines.
void remap_layout_overrides(json::Value& record, std::span<const LayoutPair> pairs,
                            LayoutPair source, BreakpointAxis axis);

// The layout view {current: {horizontal_id, vertical_id}, height,
// responsive_mode, width}: the current ids when responsive mode is on, else
// 0 and 0; copies of the document's `width` and `height` (null when
// missing).
[[nodiscard]] json::Value describe_breakpoints(const json::Value& document);

} // namespace kesmo::project
