#pragma once

// What a backup of a project carries besides its manifest: the unsaved
// content of its related documents and text resources (the sidecar files),
// as a record appended to the manifest text, and the seal that binds the
// custom preloader's own backup to the project that owns it.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/files/project_lock.hpp>
#include <kesmo/project/model/resources/media_facts.hpp>

namespace kesmo::project {

// The member a backup's manifest text gains; reserved for it.
inline constexpr std::string_view related_recovery_member = "_nextKesmoRelatedRecovery1";
// Where the custom preloader's resource files are kept as sidecar keys.
inline constexpr std::string_view preloader_resource_prefix = "preloader/preloader_res/";

// The name of the resource-folder file that stands in a backup for a symbol
// document with unsaved changes: "kesmo-recovery-", the SHA-256 of the key,
// a 0 byte and the Base64 of the content, and ".kesmosym". The same content
// always gets the same name.
[[nodiscard]] std::string recovery_copy_name(std::string_view key, std::string_view content_base64);

// A copy of the project whose live symbols with unsaved document changes
// point at their recovery copies, which wait in `renamed_files`; nothing
// when no symbol changed. No undo step; the project given is not changed.
// Fails with "Missing document" or the edit driver's errors.
[[nodiscard]] Result<std::optional<Project>> related_resource_files(const Project& project);

// The manifest text a backup stores: the live manifest text, with every
// sidecar file's saved and current content appended as the last top-level
// member. The same project always gives the same bytes. Fails with "The
// project already contains reserved recovery data", "Invalid project" (no
// closing brace) or the readers' errors.
[[nodiscard]] Result<std::string> write_related_recovery(const ProjectState& project);

// The recovery copies a backup's text introduced, by name, with the bytes
// each should hold: one per record entry with a valid resource file name
// whose copy the backup's document refers to. Empty without a record; the
// readers' errors for a text or record that cannot be read.
[[nodiscard]] Result<std::map<std::string, std::string>>
recovery_copies_in_backup(std::string_view backup_text);

// The project as its recorded backup holds it: recovery copies pointing at
// their symbols' files again, and the sidecar files of the record, none of
// them unchanged. Fails with "No recovery file", "Invalid related recovery
// record", "Invalid recovery resource", "Unknown recovery sidecar", or the
// decoders', readers' and open steps' errors.
[[nodiscard]] Result<Project> read_related_recovery(const ProjectFileState& state);

// The project as last saved, from the saved manifest bytes, brought up to
// date as opening a file does.
[[nodiscard]] Result<Project> load_recovered_document(const ProjectFileState& state,
                                                      const MediaProber* prober = nullptr);

// The 64 hex digits of SHA-256 over (SHA-256 of the path's bytes, then the
// text), a quotation mark and a closing brace: what seals a preloader backup.
[[nodiscard]] std::string preloader_recovery_digest(const std::filesystem::path& project_path,
                                                    std::string_view text);

// The text of the custom preloader's backup: its manifest text (with its
// own record) up to its last closing brace, then the seal for the owning
// project. Fails with "Invalid project" for a text without a closing brace,
// and with "stream did not contain valid UTF-8" for one that is not UTF-8.
[[nodiscard]] Result<std::string> preloader_recovery_text(const std::filesystem::path& project_path,
                                                          std::string_view manifest_text);

// Whether a file at the preloader backup's place was written for this
// project; anything else belongs to someone else and is left alone.
[[nodiscard]] bool is_preloader_recovery_for(const std::filesystem::path& project_path,
                                             std::string_view bytes);

// After a related document is saved: the sidecar files at the top of the
// resource folder become files to create, and the project becomes the
// current project of `target` (see rebase_history_after_save).
void copy_top_level_files(Project& target, Project project);

} // namespace kesmo::project
