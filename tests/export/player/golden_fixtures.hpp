#pragma once

// The hand-made documents of tests/fixtures/export/player, which the golden
// test converts and other tests read as realistic input.

#include <filesystem>
#include <string>
#include <vector>

#include <kesmo/export/records.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::html_export::testing {

struct GoldenCase {
    std::string name;
    std::filesystem::path folder;

    [[nodiscard]] json::Value document() const;
    [[nodiscard]] ImageSizeTable image_sizes() const;
};

// The fixture folders, by name.
[[nodiscard]] std::vector<GoldenCase> golden_cases();

// The whole file as text; empty when it cannot be read.
[[nodiscard]] std::string read_text(const std::filesystem::path& path);

} // namespace kesmo::html_export::testing
