#pragma once

// ZIP archives made by the export tests with the model's own writer.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kesmo::html_export::testing {

using ZipEntries = std::vector<std::pair<std::string, std::string>>;

// The entries' bytes as an archive in memory.
[[nodiscard]] std::string zip_bytes(const ZipEntries& entries);

void write_zip(const std::filesystem::path& path, const ZipEntries& entries);

} // namespace kesmo::html_export::testing
