#pragma once

// Taking a related editor's changes back into the parent. The shared
// resource table and script functions go into the parent's manifest; the
// related document's own content becomes the parent's sidecar file under
// its path; the working project's new resource files become pending files
// of the parent (a symbol's) or sidecar files under
// "preloader/preloader_res/" (the preloader's). Nothing is written to disk.
//
// A symbol's working document carries four members that belong to the
// parent (`scripts`, `resources`, `docVersion`, `hasCustomLoader`); they
// never reach the symbol's stored document. Whenever a merge changes the
// symbol's content, its resource gets a new `uuid` derived from that
// content, so that equal content has the same identity in every document.

#include <cstdint>
#include <string>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/related/related_documents.hpp>

namespace kesmo::project {

// Whether the project differs from a saved manifest text: its manifest text
// differs in any byte, or a sidecar file is not unchanged. Fails with the
// manifest writer's error.
[[nodiscard]] Result<bool> differs_from_saved_manifest(std::string_view saved_text,
                                                       const ProjectState& project);

// Whether a sidecar file has changes of the user's (is not unchanged).
[[nodiscard]] bool has_modified_files(const ProjectState& project);

// Merges the working project of an open related document into its parent;
// nothing happens when the working project still equals its baseline. All
// or nothing: on failure the parent is as it was; the working project and
// the link are never changed. No undo step is made (the caller commits the
// merge as one). Messages, checked in this order: the manifest writer's and
// JSON reader's; "The parent resource changed while its editor was open"
// (the document is no longer listed under the same kind, id, name and
// path); those of merge_shared_resources; "Shared functions changed in both
// editors"; "Invalid symbol"; "Missing edited symbol resource"; "Invalid
// project resource filename" (a new file's name, or a preloader sidecar key
// with folders); "The project and the symbol both have a new resource file
// named <name>. Undo adding the resource in one of them, then try again."
// (unless the working project received that file from the parent).
[[nodiscard]] Result<void> merge_related_document(Project& parent, const RelatedLink& link,
                                                  const ProjectState& working);

// Takes a symbol editor's resource table `edited` into the parent, given the
// table the editor started from (`snapshot`): resources may be added, and a
// shared symbol resource may change its `uuid` only. Fails with "Invalid
// parent resource table", "Invalid source resource table", "Invalid edited
// resource table" (not arrays, in that order), "An existing shared resource
// was changed in the symbol editor", "The symbol and parent allocated the
// same resource ID", or the errors of set_document_member.
[[nodiscard]] Result<void> merge_shared_resources(Project& parent, const json::Value& snapshot,
                                                  const json::Value& edited);

// Sets a member of the manifest's `document` to a value (written compact),
// in place of its value or inserted before the closing brace, then parses
// the text again; history and side state stay and no undo step is made.
// Fails with "Missing document" or the writer's or reader's errors; the
// project is unchanged then.
[[nodiscard]] Result<void> set_document_member(Project& project, std::string_view name,
                                               const json::Value& value);

// Gives the first resource whose `id` is the integer `id` the `uuid` text.
// Fails with "Missing edited symbol resource" or set_document_member's errors.
[[nodiscard]] Result<void> set_symbol_uuid(Project& parent, std::int64_t id, std::string_view uuid);

// A document without its shared members and its editor state
// (strip_editor_state): what a symbol's identity is computed from.
[[nodiscard]] json::Value symbol_content_of(const json::Value& document);

// The identity of symbol content that had the identity `previous` (empty
// when it had none): SHA-256 over `previous` followed by the content's
// compact JSON, its first 16 bytes made a version 8, variant 10 UUID,
// written braced in lower case (38 characters).
[[nodiscard]] std::string symbol_identity_text(std::string_view previous,
                                               const json::Value& content);

} // namespace kesmo::project
