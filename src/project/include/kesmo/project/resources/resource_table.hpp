#pragma once

// Entries of a document's resource table (`document.resources`).

#include <string>

#include <kesmo/project/json.hpp>

namespace kesmo::project {

// The file of a resource entry: its `fileName` when that is a string, else
// the first item of `fileNames` when that is a string, else the empty text.
[[nodiscard]] std::string resource_file_name(const json::Value& entry);

} // namespace kesmo::project
