#pragma once

// A folder of web files (a page with its scripts, styles and images)
// packed into one temporary ZIP archive, to be added as an HTML package.

#include <filesystem>
#include <memory>

#include <kesmo/app/state/session.hpp>
#include <kesmo/error.hpp>

namespace kesmo::app {

// The archive "<folder name>.zip" in a temporary folder of its own, which
// goes when the last holder lets go.
struct HtmlFolderArchive {
    std::shared_ptr<TemporaryFolder> folder;
    std::filesystem::path archive;
};

// Every regular file under the folder (paths relative to it, "/" between
// folders; own files first in byte order of names, then subfolders from the
// greatest name), links and other kinds left out, as are ".DS_Store" and
// "._*" files. Fails with "Invalid folder name" (no last component, or one
// that is not UTF-8), "Invalid resource filename" (a relative path that is
// not UTF-8) or the system's or the ZIP writer's error; nothing is left then.
[[nodiscard]] Result<HtmlFolderArchive> zip_html_folder(const std::filesystem::path& folder);

} // namespace kesmo::app
