#pragma once

// Typed views of a manifest text.
//
// A view names only the members the system interprets, reads each in one
// fixed form and skips every other member after a full syntax check. Members
// kept as raw JSON are spans of the manifest text, so a view must not
// outlive that text. Every view reports the reader's errors
// with line and column; besides them it fails with "missing field `k`" for a
// required member, "duplicate field `k`" for a named member given twice and,
// for `docVersion`, "Invalid project version".

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::project {

// The format generation of a `docVersion` value: digits only below 2^32, or
// the string "1.0" (version 1). Anything else fails with "Invalid project
// version".
[[nodiscard]] Result<std::uint32_t> read_doc_version(const json::Value& value);

// One element of an element's or scene's `respProps`, as far as positions
// need it.
struct Geometry {
    json::Span l; // left, as its number text
    json::Span t; // top
    std::int32_t unit_x = 0;
    std::int32_t unit_y = 0;
    std::int32_t coordinate_type = 0;
};

struct Values {
    std::optional<Geometry> path; // null reads as absent
    std::vector<std::int64_t> inherit;

    [[nodiscard]] bool inherits(std::int64_t slot) const;
};

struct Layout {
    std::int64_t h_layout_id = 0;
    std::int64_t v_layout_id = 0;
    Values values;
};

// One element of `scenes` or `acrossScenes`.
struct StoredScene {
    std::int64_t id = 0;
    bool auto_advance = true;
    bool is_aspect_ratio_locked = false;
    std::int64_t ts_type = 0;
    std::int64_t ts_duration = 0;
    std::int64_t ts_easing = 0;
    std::int64_t ts_direction = 0;
    json::Value resp_props = json::Array(); // an array of JSON trees
    json::Span name;                        // any JSON value
    bool expanded_elementpane = true;
    bool expanded_timeline = true;
    std::optional<json::Span> events;    // null reads as absent
    std::vector<json::Span> children;    // each element raw
    std::optional<json::Span> timelines; // null reads as absent
    std::optional<std::int64_t> next_child_id;
};

// The value of `document`.
struct Document {
    std::uint32_t doc_version = 0;
    json::Value layout_breakpoints; // null when missing
    bool auto_keyframe_mode = false;
    bool auto_keyframe_range = false;
    std::vector<StoredScene> scenes;
    std::vector<StoredScene> across_scenes;
};

// The top-level object of a manifest; its other members are not read.
struct Manifest {
    Document document;
};

// The whole text as a manifest; whitespace around the object is allowed.
[[nodiscard]] Result<Manifest> read_manifest_view(std::string_view text);

// A list of `Layout` records at the cursor.
[[nodiscard]] Result<std::vector<Layout>> read_layout_list(json::Cursor& cursor);

// One node of the element pane: an element with the flags the pane shows.
struct PaneEntry {
    std::vector<PaneEntry> children; // last child of the document first
    std::int64_t id = 0;
    std::int64_t type = 0;
    bool expanded_timeline = true;
    bool expanded_keyframe = true;
    bool is_locked = false;
    bool is_visible = true;
    bool expanded_elementpane = true;
    bool has_events = false;

    friend bool operator==(const PaneEntry&, const PaneEntry&) = default;
};

// Element id to element name.
using ElementNameMap = std::map<std::int64_t, std::string>;

// The pane entries of raw children (spans of `text`), last child first. A
// child that does not read as an element is left out with its subtree;
// nothing fails. Names of every entry read go into `names` (a later item
// with an id already seen overwrites its name).
[[nodiscard]] std::vector<PaneEntry> collect_pane_entries(std::string_view text,
                                                          std::span<const json::Span> children,
                                                          ElementNameMap& names);

// One pane entry, or nothing when the raw value does not read as an element.
[[nodiscard]] std::optional<PaneEntry> read_pane_entry(std::string_view text, json::Span raw,
                                                       ElementNameMap& names);

// A non-empty array.
[[nodiscard]] bool has_array_entries(std::string_view text, std::optional<json::Span> value);

namespace detail {

// Shared by the views here and the element view of the manifest parse.
[[nodiscard]] Result<std::optional<json::Span>> read_optional_raw(json::Cursor& cursor);
[[nodiscard]] Result<std::vector<json::Span>> read_raw_list(json::Cursor& cursor);

// What reads the `children` and `timelines` of the scenes of `scenes` while
// the manifest view passes them, so that their text is read once. Each call
// is at the member's value (a timelines value that is not null) and reads
// it as the view would (read_raw_list, a skip), giving what the view keeps
// and failing with the view's error; `scene` counts the scenes from 0.
class SceneValues {
public:
    virtual ~SceneValues() = default;
    [[nodiscard]] virtual Result<std::vector<json::Span>> read_children(json::Cursor& cursor,
                                                                        std::size_t scene) = 0;
    [[nodiscard]] virtual Result<json::Span> read_timelines(json::Cursor& cursor,
                                                            std::size_t scene) = 0;
};

// read_manifest_view with the scenes' trees read by `scenes`.
[[nodiscard]] Result<Manifest> read_manifest_view(std::string_view text, SceneValues& scenes);

// One element of `scenes` at the cursor, read as read_manifest_view reads
// the scene at `index`.
[[nodiscard]] Result<StoredScene> read_stored_scene(json::Cursor& cursor, SceneValues& scenes,
                                                    std::size_t index);

} // namespace detail

} // namespace kesmo::project
