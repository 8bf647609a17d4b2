#pragma once

// A symbol of an open project written as a symbol file of its own: a
// package whose manifest holds the symbol's document as a whole project and
// whose files are only those the symbol uses, resources and script
// functions renumbered from 1 as a paste into an empty project numbers them.

#include <cstdint>
#include <filesystem>

#include <kesmo/error.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/storage/file_system.hpp>

namespace kesmo::project {

// Writes the symbol resource `symbol_id` of `parent` (whose file is
// `parent_path`; its unsaved files count) as a package at `output`, which
// must not exist yet. The work happens in a private temporary folder that
// is removed whatever the outcome; the parent is not changed and nothing is
// written at `output` unless the whole export succeeds. Two exports of one
// symbol give the same bytes. Fails with "Related document no longer
// exists" when the parent has no live symbol of that id, "Invalid symbol
// document", "Invalid symbol", the messages of the asset plan ("Missing
// referenced resource <id>", "Unresolved clipboard reference", ...), of the
// working copy and of the package writer.
[[nodiscard]] Result<void> build_symbol_export(const Project& parent,
                                               const std::filesystem::path& parent_path,
                                               std::int64_t symbol_id,
                                               const std::filesystem::path& output,
                                               FileSystem& files = system_file_system());

} // namespace kesmo::project
