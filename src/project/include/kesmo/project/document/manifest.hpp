#pragma once

// Manifest text to Project and back.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/manifest_views.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/records/overrides.hpp>

namespace kesmo::project {

// A Project from manifest text: the text kept as it is, the document read
// through the typed views, and the scene index, editable positions, opacity
// keys and id floors built from it. History, pending members and side maps
// are empty. Nothing partial is ever returned. Fails with "recursion limit
// exceeded" for nesting deeper than 127 arrays and objects, "Duplicate scene
// ID", or the reader's message, positioned by line and column (malformed
// JSON, trailing characters, a member of the wrong form, a duplicate or
// missing member, invalid UTF-8, a number out of range).
[[nodiscard]] Result<Project> parse_manifest(std::string text);

// parse_manifest of `text`, which `splices` made from `base`, the text of
// `old`: where every splice falls inside one scene of `scenes` and `old`
// holds no change in place that is not written, only those scenes are read
// again and the rest of `old`'s index is kept with its spans moved. Its id
// floors are `old`'s with the re-read scenes' counters set, so it equals
// the parse once carry_over_project_state has merged `old`'s floors (or a
// project's holding them). Otherwise, or where anything reads otherwise,
// it is parse_manifest(text), errors included.
[[nodiscard]] Result<Project> reparse_manifest(const ProjectState& old, const SharedText& base,
                                               std::string text,
                                               std::span<const TextSplice> splices);

namespace detail {
// Tests compare the two roads: with true, reparse_manifest always parses
// the whole text.
void reparse_whole_manifests(bool whole);
} // namespace detail

// The project's current manifest text: the stored text with renamed scenes,
// moved positions, changed opacity keys and pending top-level members
// written into it; every other byte is kept. Fails with the reader's error
// when a stored span no longer reads, "Invalid project" when a pending
// member has nowhere to go, or an error of moving `videoConfig` out of the
// document. The project is not changed.
[[nodiscard]] Result<std::string> write_manifest_text(const ProjectState& project);

// The same text, shared with the project when nothing has to be written
// into the stored one (no copy of it is made then). Fails as
// write_manifest_text does.
[[nodiscard]] Result<SharedText> current_manifest_text(const ProjectState& project);

// That text read as JSON. Fails as write_manifest_text does, or with the
// reader's message.
[[nodiscard]] Result<json::Value> read_manifest(const ProjectState& project);

// A copy of the `document` member of that text, for operations that only
// read. Fails as write_manifest_text does, with the reader's message, or
// with "Missing document".
[[nodiscard]] Result<json::Value> read_manifest_document(const ProjectState& project);

// The `document` member of that text without its `scenes`, for reads of the
// project's settings: only the other members are built, the scenes are
// passed over in the text. Null when the text has no `document` object.
// Fails as write_manifest_text does, or with the reader's message.
[[nodiscard]] Result<json::Value> read_document_settings(const ProjectState& project);

// The position records of a scene's raw `children` (spans of `text`),
// descendants before their element. An element has one when its entry for
// the current layout has a pixel box (`unitX`, `unitY` and `coordinateType`
// 0); with the base layout current, it also covers the layouts that take
// their position from the base. Fails with the reader's message when an
// element does not fit the element view.
[[nodiscard]] Result<std::vector<PositionRecord>>
collect_position_records(std::string_view text, std::int64_t scene_id,
                         std::span<const json::Span> children, LayoutPair current_layout);

// The index entry of a scene read by the scene view. Fails with the reader's
// message when its `name` is not a string.
[[nodiscard]] Result<SceneEntry> build_scene_entry(std::string_view text, const StoredScene& scene,
                                                   LayoutPair current_layout, bool responsive_mode);

// Where in `text` the member `name` of the object at `object` lies (the last
// one if repeated); nothing when there is no such object or member.
[[nodiscard]] std::optional<json::Span> raw_member(std::string_view text, json::Span object,
                                                   std::string_view name);

// The spans of an array member's items; empty for no member or no array.
[[nodiscard]] std::vector<json::Span> raw_array_member(std::string_view text, json::Span object,
                                                       std::string_view name);

} // namespace kesmo::project
