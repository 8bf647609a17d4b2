#pragma once

// A symbol file (a package holding a symbol's document as a whole project)
// added to another project as a new symbol resource, with every resource and
// script function its document uses at any depth, renumbered into the
// destination as a paste of copied content renumbers them.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/editing/edit.hpp>

namespace kesmo::project {

// Told the bytes read from the symbol file's resources so far; false stops.
using SymbolReadProgress = std::function<bool(std::uint64_t read)>;

// Adds the symbol file at `path` (named `file_name`) to `project`, whose
// file is `project_path`, under `name` (text), or the name the file gives
// (null). The outcome is relative to `project`; none when the progress
// stopped it. Fails with "Missing referenced resource <id>", "Missing
// referenced function <id>", "Missing package entry <entry>", "Invalid
// symbol document", "Unresolved clipboard reference" and the messages of
// opening the file, of the asset plan and of adding the resource.
[[nodiscard]] Result<std::optional<EditOutcome<json::Value>>>
import_symbol_file(const Project& project, const std::filesystem::path& project_path,
                   const std::filesystem::path& path, std::string_view file_name,
                   const json::Value& name, const SymbolReadProgress& progress);

} // namespace kesmo::project
