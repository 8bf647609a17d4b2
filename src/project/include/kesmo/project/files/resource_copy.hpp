#pragma once

// The copy plan of a save: which files go into the new container, where
// their bytes come from and in which order.
//
// Order: the manifest's resource files by name (byte order), then, if there
// is a custom preloader, its manifest ("preloader/preloader.kesmo") and its
// files ("preloader/preloader_res/<name>"). Bytes come from `file_set`, else
// `renamed_files` (project files only), else the source, streamed so a large
// file never sits in memory. A package source is checked before anything is
// copied, so that saving out of it cannot silently drop what it holds. Both
// writers run the same plan and differ only in the sink.
//
// Messages (kind other unless told): "Resource conflicts with preloader
// directory", "Resource outside project", "Missing package entry <name>"
// (not found), "Cannot read preloader resources.", "Nested custom preloaders
// are unsupported", "The package contains unrecognized files. Saving would
// discard their contents.", "Missing package members", "The project manifest
// is too large", "Canceled" (interrupted: a progress callback said stop);
// the stored-document reader's, the archive's and the system's errors pass
// unchanged.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/storage/containers.hpp>
#include <kesmo/project/storage/file_system.hpp>
#include <kesmo/project/storage/zip_archive.hpp>
#include <kesmo/project/storage/zip_writer.hpp>

namespace kesmo::project {

// Progress of a package save: bytes copied so far and the total measured
// before; false cancels the save.
using PackageProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;
// Progress of a loose save: the bytes just written; false cancels the save.
using WriteProgress = std::function<bool(std::uint64_t written)>;

// The error of a save its progress callback stopped.
[[nodiscard]] Error save_canceled();

// The open package with its progress state. The preloader's manifest is
// copied but not counted.
struct PackageSink {
    ZipWriter& writer;
    const PackageProgress* progress = nullptr; // none: nothing reported
    std::uint64_t done = 0;
    std::uint64_t total = 0;
};

// What a loose save created, in creation order, so that a failed save can
// remove it again.
struct FolderJournal {
    std::vector<std::filesystem::path> created_folders; // the resource folder first
    std::vector<std::filesystem::path> created_files;
};

// The new resource folder of a loose save. Each file is created exclusively
// (rw-rw-rw- before the umask), filled, synced and closed; a folder it needs
// is created (rwxrwxrwx before the umask, not recursively) unless this save
// created it already. Every chunk written, of at most 65,536 bytes, is
// reported.
struct FolderSink {
    std::filesystem::path resource_folder;
    FolderJournal& journal;
    FileSystem& files;
    const WriteProgress* progress = nullptr;
};

// Copies the files of the manifest text's resources (and of its custom
// preloader) into package entries "kesmo-studio_res/<name>".
[[nodiscard]] Result<void> write_package_resources(ResourceSource& source,
                                                   std::string_view manifest_text,
                                                   const ProjectState& project, PackageSink& sink);

// Copies the same files into the new resource folder.
[[nodiscard]] Result<void> write_folder_resources(ResourceSource& source,
                                                  std::string_view manifest_text,
                                                  const ProjectState& project, FolderSink& sink);

// The bytes write_package_resources will count: every file of the plan but
// the preloader's manifest, saturating at the largest 64-bit value. Refuses
// what the copy would refuse, before anything is written.
[[nodiscard]] Result<std::uint64_t> measure_package_resources(ResourceSource& source,
                                                              std::string_view manifest_text,
                                                              const ProjectState& project);

// Checks that a package holds its manifest, the files its document (and its
// custom preloader's document) name, under the document's names or the
// stored names of old containers, and nothing else; directory entries are
// ignored.
[[nodiscard]] Result<void> check_source_package(ZipArchive& archive);

struct ResourceFileCheck {
    bool file_missing = false;   // a file of a live resource is not there
    bool symbol_invalid = false; // a symbol file can't be read or has no `scenes` array
};

// Whether any file of a resource not marked deleted is missing, and whether
// any symbol file is unreadable. Fails when the manifest text can't be
// written or read as JSON, or the project's container can't be opened.
[[nodiscard]] Result<ResourceFileCheck> check_resource_files(const ProjectState& project,
                                                             const std::filesystem::path& path);

} // namespace kesmo::project
