#pragma once

// The resource table as the rest of the program wants to see it: one
// snake_case record per resource, so element insertion, source changes, the
// resources pane and the tools need not know the stored keys. Members:
//   all: `resource_id`, `name`, `type`, `file_name` (or `url` for a linked
//     script or style sheet), `data_size`;
//   `type` one of image, audio, video, symbol, font, javascript, css, html,
//     html_package, misc;
//   audio, video: `duration_ms`, `width` and `height` when stored;
//   symbol: `is_current`; font: `family`; javascript, css: `included`,
//     `order`; html_package: `entry_points`.
//
// Only the table is read. What would need the resource's file (image and
// symbol sizes, probed media facts, a package's pages) is missing, just as
// for an unreadable file: no image `width` / `height`, media `duration_ms`
// 0, no `entry_points`.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>

namespace kesmo::project {

struct ResourceQuery {
    // A kind name; "html_widget" for anything a widget can show (html,
    // html_package, SVG images); none for all.
    std::optional<std::string> kind = std::nullopt;
    // The symbol being edited, marked `is_current`.
    std::optional<std::int64_t> current_symbol = std::nullopt;
    // Only the resource with this id.
    std::optional<std::int64_t> only_id = std::nullopt;
    // Read media details from the resource files.
    bool media_details = false;
};

// Records of the live (not deleted) resources matching `query`, sorted by
// `resource_id`; records with no integer id come first, ties keep table
// order. Resource files are read relative to `project_path`, the project
// file. Fails with "Missing resource table" (`resources` absent or no array)
// or "Invalid resource type" (a live entry, `only_id`'s when given, whose
// `type` is no integer in 0-9).
[[nodiscard]] Result<json::Value> describe_resources(const Project& project,
                                                     const std::filesystem::path& project_path,
                                                     const json::Value& document,
                                                     const ResourceQuery& query);

} // namespace kesmo::project
