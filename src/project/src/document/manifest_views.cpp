/*
 * Reads manifest text into typed views through member tables, keeping values such as names,
 * children and timelines as spans of that text. Control passes from manifest to document to scene
 * list to scene on one cursor that each reader moves forward, and the first error ends the read.
 * An optional SceneValues hook travels down the same path, so a caller can read element trees and
 * timelines during that pass. The element pane half starts from child spans instead and descends
 * recursively, dropping an element that does not read rather than failing. Spans are plain
 * offsets, so they must be used with the text they were read from.
 */
#include <algorithm>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include <kesmo/project/document/manifest_views.hpp>

#include "document/item_view.hpp"

namespace kesmo::project {

using json::Cursor;
using json::Span;

// Accepts an unsigned integer that fits 32 bits, or exactly the string "1.0", which counts as
// version 1. A number such as 4294967296 fails the range test and falls through to the same error
// as a wrong kind of value; the strings "1" and "2.0" are refused too.
Result<std::uint32_t> read_doc_version(const json::Value& value) {
    if (value.is_number()) {
        auto version = json::unsigned_value(value.number_text());
        if (version && *version <= std::numeric_limits<std::uint32_t>::max())
            return static_cast<std::uint32_t>(*version);
    } else if (value.is_string() && value.as_string() == "1.0") {
        return 1;
    }
    return fail("Invalid project version");
}

// A linear search; with an empty `inherit` list no slot is inherited.
bool Values::inherits(std::int64_t slot) const {
    return std::find(inherit.begin(), inherit.end(), slot) != inherit.end();
}

namespace detail {

// Nothing for a null, which is consumed here so that the cursor stands after the value either way;
// otherwise the span of the undecoded value.
Result<std::optional<Span>> read_optional_raw(Cursor& cursor) {
    if (KESMO_TRY(cursor.take_null()))
        return std::optional<Span>();
    return std::optional<Span>(KESMO_TRY(cursor.skip_value()));
}

// Splits an array into one span per element, in text order, without decoding them. An empty array
// gives an empty list.
Result<std::vector<Span>> read_raw_list(Cursor& cursor) {
    std::vector<Span> elements;
    KESMO_TRY(cursor.read_array([&](Cursor& c) -> Result<void> {
        elements.push_back(KESMO_TRY(c.skip_value()));
        return {};
    }));
    return elements;
}

} // namespace detail

namespace {

using detail::read_optional_raw;
using detail::read_raw_list;

using json::Presence;
using json::ViewMember;

// `l` and `t` are kept as spans of their values, while the units are decoded at once. Without a
// "coordinateType" the field keeps the default of Geometry.
constexpr ViewMember<Geometry> geometry_members[] = {
    {"l", KESMO_VIEW_FIELD(Geometry, l, c.skip_value()), Presence::Required},
    {"t", KESMO_VIEW_FIELD(Geometry, t, c.skip_value()), Presence::Required},
    {"unitX", KESMO_VIEW_FIELD(Geometry, unit_x, c.read_small_integer()), Presence::Required},
    {"unitY", KESMO_VIEW_FIELD(Geometry, unit_y, c.read_small_integer()), Presence::Required},
    {"coordinateType", KESMO_VIEW_FIELD(Geometry, coordinate_type, c.read_small_integer())},
};

// A null is a valid geometry and reads as nothing; an object lacking one of the required members
// is an error, not an empty result.
Result<std::optional<Geometry>> read_geometry(Cursor& cursor) {
    if (KESMO_TRY(cursor.take_null()))
        return std::optional<Geometry>();
    Geometry geometry;
    KESMO_TRY(json::read_view<Geometry>(cursor, geometry_members, geometry));
    return std::optional<Geometry>(std::move(geometry));
}

constexpr ViewMember<Values> values_members[] = {
    {"path", KESMO_VIEW_FIELD(Values, path, read_geometry(c))},
    {"inherit",
     [](Cursor& c, Values& v) -> Result<void> {
         return c.read_array([&](Cursor& e) -> Result<void> {
             // Slots are appended as they come, so order and repeats in the text are kept.
             v.inherit.push_back(KESMO_TRY(e.read_integer()));
             return {};
         });
     }},
};

Result<Values> read_values(Cursor& cursor) {
    Values values;
    KESMO_TRY(json::read_view<Values>(cursor, values_members, values));
    return values;
}

constexpr ViewMember<Layout> layout_members[] = {
    {"hLayoutId", KESMO_VIEW_FIELD(Layout, h_layout_id, c.read_integer()), Presence::Required},
    {"vLayoutId", KESMO_VIEW_FIELD(Layout, v_layout_id, c.read_integer()), Presence::Required},
    {"values", KESMO_VIEW_FIELD(Layout, values, read_values(c)), Presence::Required},
};

Result<Layout> read_layout(Cursor& cursor) {
    Layout layout;
    KESMO_TRY(json::read_view<Layout>(cursor, layout_members, layout));
    return layout;
}

// The views of scenes, the document and the manifest read into these, so
// that the manifest parse can read the scenes' trees in the same pass.
struct SceneRead {
    StoredScene scene;
    detail::SceneValues* values = nullptr; // for the scenes of `scenes`
    // Position of the scene in its list. The hook files what it reads under this number, and the
    // caller later asks for it by the same number.
    std::size_t index = 0;
};

struct DocumentRead {
    Document document;
    detail::SceneValues* values = nullptr;
};

struct ManifestRead {
    Manifest manifest;
    detail::SceneValues* values = nullptr;
};

// Only "id" and "name" must be present. The name stays a span, quotes included, so that a rename
// can replace exactly those bytes.
constexpr ViewMember<SceneRead> scene_members[] = {
    {"id", KESMO_VIEW_FIELD(SceneRead, scene.id, c.read_integer()), Presence::Required},
    {"autoAdvance", KESMO_VIEW_FIELD(SceneRead, scene.auto_advance, c.read_flag())},
    {"isAspectRatioLocked",
     KESMO_VIEW_FIELD(SceneRead, scene.is_aspect_ratio_locked, c.read_flag())},
    {"tsType", KESMO_VIEW_FIELD(SceneRead, scene.ts_type, c.read_integer())},
    {"tsDuration", KESMO_VIEW_FIELD(SceneRead, scene.ts_duration, c.read_integer())},
    {"tsEasing", KESMO_VIEW_FIELD(SceneRead, scene.ts_easing, c.read_integer())},
    {"tsDirection", KESMO_VIEW_FIELD(SceneRead, scene.ts_direction, c.read_integer())},
    {"respProps",
     [](Cursor& c, SceneRead& read) -> Result<void> {
         // Collected element by element, so a "respProps" that is present ends up as a JSON array
         // value, even when it is empty.
         json::Array layouts;
         KESMO_TRY(c.read_array([&](Cursor& e) -> Result<void> {
             layouts.push_back(KESMO_TRY(e.read_value()));
             return {};
         }));
         read.scene.resp_props = json::Value(std::move(layouts));
         return {};
     }},
    {"name", KESMO_VIEW_FIELD(SceneRead, scene.name, c.skip_value()), Presence::Required},
    {"expanded_elementpane",
     KESMO_VIEW_FIELD(SceneRead, scene.expanded_elementpane, c.read_flag())},
    {"expanded_timeline", KESMO_VIEW_FIELD(SceneRead, scene.expanded_timeline, c.read_flag())},
    {"events", KESMO_VIEW_FIELD(SceneRead, scene.events, read_optional_raw(c))},
    {"children",
     [](Cursor& c, SceneRead& read) -> Result<void> {
         // Both ways return the span of each child. The hook must also leave the cursor after the
         // array, since the scene's remaining members are read from there.
         read.scene.children = read.values ? KESMO_TRY(read.values->read_children(c, read.index))
                                           : KESMO_TRY(read_raw_list(c));
         return {};
     }},
    {"timelines",
     [](Cursor& c, SceneRead& read) -> Result<void> {
         // A null is taken before the hook is asked, so the hook meets only real values and a null
         // leaves the scene without timelines in either branch.
         if (!read.values)
             read.scene.timelines = KESMO_TRY(read_optional_raw(c));
         else if (KESMO_TRY(c.take_null()))
             read.scene.timelines.reset();
         else
             read.scene.timelines = KESMO_TRY(read.values->read_timelines(c, read.index));
         return {};
     }},
    {"nextChildId",
     [](Cursor& c, SceneRead& read) -> Result<void> {
         // A null means no stored counter, which differs from a stored 0: the optional is empty
         // for the first and holds 0 for the second.
         if (KESMO_TRY(c.take_null()))
             read.scene.next_child_id.reset();
         else
             read.scene.next_child_id = KESMO_TRY(c.read_integer());
         return {};
     }},
};

Result<StoredScene> read_scene(Cursor& cursor, detail::SceneValues* values, std::size_t index) {
    SceneRead read{StoredScene(), values, index};
    KESMO_TRY(json::read_view<SceneRead>(cursor, scene_members, read));
    return std::move(read.scene);
}

Result<std::vector<StoredScene>> read_scene_list(Cursor& cursor, detail::SceneValues* values) {
    std::vector<StoredScene> scenes;
    KESMO_TRY(cursor.read_array([&](Cursor& c) -> Result<void> {
        // The size is taken before the new scene is appended, so it is the index of the scene
        // being read: two scenes are already stored when the third is read with index 2.
        scenes.push_back(KESMO_TRY(read_scene(c, values, scenes.size())));
        return {};
    }));
    return scenes;
}

// "acrossScenes" is read without the hook because its indexes also start at 0: its first layer
// would otherwise land in the slot of the first entry of "scenes".
constexpr ViewMember<DocumentRead> document_members[] = {
    {"docVersion",
     [](Cursor& c, DocumentRead& read) -> Result<void> {
         // Read as a general value first, since the version may be stored as a number or as a
         // string.
         json::Value stored = KESMO_TRY(c.read_value());
         auto version = read_doc_version(stored);
         // The version check knows only the value, so its message is passed through the cursor,
         // which knows the place in the text.
         if (!version)
             return fail(c.error_here(version.error().message));
         read.document.doc_version = *version;
         return {};
     },
     Presence::Required},
    {"layoutBreakpoints",
     KESMO_VIEW_FIELD(DocumentRead, document.layout_breakpoints, c.read_value())},
    {"autoKeyframeMode",
     KESMO_VIEW_FIELD(DocumentRead, document.auto_keyframe_mode, c.read_flag())},
    {"autoKeyframeRange",
     KESMO_VIEW_FIELD(DocumentRead, document.auto_keyframe_range, c.read_flag())},
    {"scenes",
     [](Cursor& c, DocumentRead& read) -> Result<void> {
         read.document.scenes = KESMO_TRY(read_scene_list(c, read.values));
         return {};
     },
     Presence::Required},
    {"acrossScenes",
     KESMO_VIEW_FIELD(DocumentRead, document.across_scenes, read_scene_list(c, nullptr))},
};

constexpr ViewMember<ManifestRead> manifest_members[] = {
    {"document",
     [](Cursor& c, ManifestRead& read) -> Result<void> {
         DocumentRead document{Document(), read.values};
         KESMO_TRY(json::read_view<DocumentRead>(c, document_members, document));
         read.manifest.document = std::move(document.document);
         return {};
     },
     Presence::Required},
};

Result<Manifest> read_manifest(std::string_view text, detail::SceneValues* values) {
    Cursor cursor(text);
    ManifestRead read{Manifest(), values};
    KESMO_TRY(json::read_view<ManifestRead>(cursor, manifest_members, read));
    // The manifest must be the whole text; anything but whitespace after it is an error.
    KESMO_TRY(cursor.finish());
    return std::move(read.manifest);
}

} // namespace

// Without a hook, children and timelines are left as spans and their contents are not turned into
// trees.
Result<Manifest> read_manifest_view(std::string_view text) {
    return read_manifest(text, nullptr);
}

Result<Manifest> detail::read_manifest_view(std::string_view text, SceneValues& scenes) {
    return read_manifest(text, &scenes);
}

// Reads one scene where the cursor stands. `index` must be the number the caller later uses to
// fetch from `scenes`, and checking that nothing follows the scene is left to the caller.
Result<StoredScene> detail::read_stored_scene(Cursor& cursor, SceneValues& scenes,
                                              std::size_t index) {
    return read_scene(cursor, &scenes, index);
}

Result<std::vector<Layout>> read_layout_list(Cursor& cursor) {
    std::vector<Layout> layouts;
    KESMO_TRY(cursor.read_array([&](Cursor& c) -> Result<void> {
        layouts.push_back(KESMO_TRY(read_layout(c)));
        return {};
    }));
    return layouts;
}

// ---------------------------------------------------------------------------
// Element pane

namespace detail {

namespace {

// Children are kept as spans, so this table reads one level of the tree; going deeper is up to
// whoever uses the item.
constexpr ViewMember<Item> item_members[] = {
    {"id", KESMO_VIEW_FIELD(Item, id, c.read_integer()), Presence::Required},
    {"type", KESMO_VIEW_FIELD(Item, type, c.read_integer())},
    {"name", KESMO_VIEW_FIELD(Item, name, c.read_string()), Presence::Required},
    {"expanded_timeline", KESMO_VIEW_FIELD(Item, expanded_timeline, c.read_flag())},
    {"expanded_keyframe", KESMO_VIEW_FIELD(Item, expanded_keyframe, c.read_flag())},
    {"isLocked", KESMO_VIEW_FIELD(Item, is_locked, c.read_flag())},
    {"isVisible", KESMO_VIEW_FIELD(Item, is_visible, c.read_flag())},
    {"expanded_elementpane", KESMO_VIEW_FIELD(Item, expanded_elementpane, c.read_flag())},
    {"events", KESMO_VIEW_FIELD(Item, events, read_optional_raw(c))},
    {"children", KESMO_VIEW_FIELD(Item, children, read_raw_list(c))},
};

} // namespace

std::span<const json::ViewMember<Item>> item_view_members() {
    return item_members;
}

// Leaves the name out as well: the pane reading puts names in a separate map. `text` must be the
// one the item was read from, because the events are looked at through their span.
PaneEntry pane_entry_of(std::string_view text, const Item& item) {
    PaneEntry entry;
    entry.id = item.id;
    entry.type = item.type;
    entry.expanded_timeline = item.expanded_timeline;
    entry.expanded_keyframe = item.expanded_keyframe;
    entry.is_locked = item.is_locked;
    entry.is_visible = item.is_visible;
    entry.expanded_elementpane = item.expanded_elementpane;
    entry.has_events = has_array_entries(text, item.events);
    return entry;
}

} // namespace detail

namespace {

// The cursor is confined to `raw`, and finishing it makes sure the span holds exactly one element.
Result<detail::Item> read_item(std::string_view text, Span raw) {
    Cursor cursor(text, raw);
    detail::Item item;
    KESMO_TRY(json::read_view(cursor, detail::item_view_members(), item));
    KESMO_TRY(cursor.finish());
    return item;
}

} // namespace

// Entries come in reverse text order: children A, B, C give C, B, A. A child that does not read is
// left out with its whole subtree, while its siblings stay.
std::vector<PaneEntry> collect_pane_entries(std::string_view text, std::span<const Span> children,
                                            ElementNameMap& names) {
    std::vector<PaneEntry> entries;
    entries.reserve(children.size());
    for (auto child = children.rbegin(); child != children.rend(); ++child)
        if (auto entry = read_pane_entry(text, *child, names))
            entries.push_back(std::move(*entry));
    return entries;
}

std::optional<PaneEntry> read_pane_entry(std::string_view text, Span raw, ElementNameMap& names) {
    auto item = read_item(text, raw);
    if (!item)
        return std::nullopt;
    // Names are entered as elements are visited and a later visit replaces an earlier one.
    // Siblings are visited last to first, so of two with the same id the one earlier in the text
    // keeps its name, unless a descendant visited later shares the id.
    names.insert_or_assign(item->id, std::move(item->name));
    PaneEntry entry = detail::pane_entry_of(text, *item);
    entry.children = collect_pane_entries(text, item->children, names);
    return entry;
}

// Looks only at the first bytes instead of parsing: "[ ]" gives false, "[ {}]" gives true, and an
// object or a missing value gives false.
bool has_array_entries(std::string_view text, std::optional<Span> value) {
    if (!value)
        return false;
    // The span was checked by the view that read it: an array whose first
    // byte after "[" (and any whitespace) is not "]" has an element.
    std::string_view raw = value->of(text);
    if (raw.empty() || raw.front() != '[')
        return false;
    auto next = raw.find_first_not_of(" \t\r\n", 1);
    return next != std::string_view::npos && raw[next] != ']';
}

} // namespace kesmo::project
