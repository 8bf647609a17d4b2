#pragma once

// Resource descriptions: the snake_case records of the document's resource
// table that element insertion, element source updates, the resources pane
// and the assistant tools work with. Each holds `resource_id`, `name`,
// `type` (the kind name: image, audio, video, symbol, font, javascript, css,
// html, html_package, misc), `file_name` (`url` instead for a script or
// style sheet linked by address), `data_size`, and by kind: audio and video
// `duration_ms` and, when stored, `width` and `height`; symbols
// `is_current`; fonts `family`; scripts and style sheets `included` and
// `order`; HTML packages `entry_points`.
//
// This edition describes resources from the table alone. Facts that only a
// resource's file can tell (image sizes, media probes, symbol sizes, package
// entry pages) are left out, as they are for a file that cannot be read: an
// image then has no `width` and `height`, media keep `duration_ms` 0 and a
// package lists no `entry_points`.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>

namespace kesmo::project {

struct ResourceQuery {
    // A kind name, or "html_widget" for what an HTML widget may show (html and
    // html_package resources and SVG images); nothing for every kind.
    std::optional<std::string> kind = std::nullopt;
    // The symbol being edited, marked `is_current`.
    std::optional<std::int64_t> current_symbol = std::nullopt;
    // Only the resource with this id.
    std::optional<std::int64_t> only_id = std::nullopt;
    // Read media details from the resource files.
    bool media_details = false;
};

// The descriptions of the document's resources that are not deleted and fit
// the query, ordered by `resource_id` (records without an integer id first,
// equal ids in table order). `project_path` is the project's file, from
// which resource files are read. Fails with "Missing resource table" when the
// document has no `resources` array and with "Invalid resource type" for a
// listed entry whose `type` is not an integer from 0 to 9.
[[nodiscard]] Result<json::Value> describe_resources(const Project& project,
                                                     const std::filesystem::path& project_path,
                                                     const json::Value& document,
                                                     const ResourceQuery& query);

} // namespace kesmo::project
