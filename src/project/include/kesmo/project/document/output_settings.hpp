#pragma once

// Machine-specific output settings a manifest carries beside `document`: the
// video export settings (`videoConfig`, at the top level, or inside
// `document` in manifests of an earlier layout) and remembered output
// locations (`locations`), with the comparable form of a manifest in which
// everything that changes without a real edit is normalised away.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/diff.hpp>
#include <kesmo/project/document/project.hpp>

namespace kesmo::project {

// An object read as member name to the exact JSON text of the member's
// value, ordered by the bytes of the names (a repeated name keeps its last
// value).
using MemberMap = std::map<std::string, std::string, std::less<>>;

// The text as an object of members; fails with the reader's error.
[[nodiscard]] Result<MemberMap> read_member_map(std::string_view object_text);

// "{", the members in name order as quoted name, ":" and the value's text
// copied verbatim, separated by ",", then "}".
[[nodiscard]] std::string write_member_map(const MemberMap& members);

// The splice that sets a top-level member of a manifest text (`top` read
// from it) to `value`, a JSON text: over the stored value, else added after
// the last member. Fails with "Invalid project" when the text is no object.
[[nodiscard]] Result<TextSplice> top_level_member_splice(std::string_view text,
                                                         const json::RawObject& top,
                                                         std::string_view name, std::string value);

// True for a complete video export record: `video_format` 0, 1 or 2; a
// non-empty `output_file`; a string `project_location`; the flags
// `keep_aspect_ratio` and `export_audio`; and non-negative integers (digits
// only) for the sizes, rates, quality and audio settings, with
// `audio_bitrate` required for format 0 and `audio_quality` for the others.
[[nodiscard]] bool is_valid_video_config(const json::Value& record);

enum class KeepExisting : bool { No, Yes };

// Moves a complete `videoConfig` out of the `document` member of a
// manifest's top-level members. With KeepExisting::Yes an existing top-level
// record wins and the inner one is dropped. Gives whether `top` changed; an
// incomplete record stays inside `document`. Fails with the reader's error
// (then `top` is unchanged). `top` must hold `document`.
[[nodiscard]] Result<bool> hoist_video_config(MemberMap& top, KeepExisting keep_existing);

// The remembered output locations: codes 1001 to 1020, each with its path
// (empty when missing or not a string).
using OutputLocations = std::map<std::uint16_t, std::string>;

// The output locations of a manifest text; nothing when it has no
// `locations` or that is not a non-empty object. Fails with the reader's
// error.
[[nodiscard]] Result<std::optional<OutputLocations>> read_output_locations(std::string_view text);

// The manifest as a tree with the volatile editor state, the editor's
// location members "1000" to "1020", deleted resources, the place of a
// complete `videoConfig` and missing timeline display defaults normalised
// away; nothing when the text is not JSON. Two manifests with equal
// comparable forms have no change worth saving between them.
[[nodiscard]] std::optional<json::Value> comparable_manifest(std::string_view text);

// The comparable forms of an earlier text and of the current one, from the
// trees the project keeps of both (edit_origin, edit_base) instead of their
// texts; nothing unless it keeps both. The trees share what the edits between
// the texts left alone, so comparing the forms costs what those changed.
struct ComparableManifests {
    json::Value earlier;
    json::Value current;
};
[[nodiscard]] std::optional<ComparableManifests> comparable_manifests(const ProjectState& project,
                                                                      const SharedText& earlier,
                                                                      std::string_view current);

// A kept tree of a text, with the text's comparable form made from it.
[[nodiscard]] std::shared_ptr<const TextTree> text_tree(const SharedText& text,
                                                        json::Span document_span, json::Value tree);

// For a project whose text was just saved: its last edit's tree becomes the
// one later texts are compared through.
void keep_saved_tree(ProjectState& project);

// The export settings a project remembers for its dialogs. While it is open
// a newer copy may be stored in the project (`pending_video_config`,
// `pending_html_export_config`); the stored copy wins and is written back
// with the next manifest text.

// The video settings of a manifest: a complete `document.videoConfig`, else
// the top-level `videoConfig` as it is (null when there is none).
[[nodiscard]] json::Value document_video_config(const json::Value& manifest);

// Stores new video settings in the project (not in the document, and
// without an undo step), unless they equal the current ones: the stored
// copy, else those of the manifest text.
[[nodiscard]] Result<void> video_output_settings(ProjectState& project,
                                                 const json::Value& settings);

// The HTML export settings: the stored copy, else the manifest's top-level
// `htmlExportConfig`; nothing when there is none or it does not read.
[[nodiscard]] std::optional<json::Value> html_export_settings(const ProjectState& project);

} // namespace kesmo::project
