#pragma once

// The resource table as the rest of the program wants to see it: one
// snake_case record per resource, so element insertion, source changes, the
// resources pane and the tools need not know the stored keys. Members:
//   all: `resource_id`, `name`, `type`, `file_name` (or `url` for a linked
//     script or style sheet), `data_size`;
//   `type` one of image, audio, video, symbol, font, javascript, css, html,
//     html_package, misc;
//   image: `width`, `height` of its file;
//   audio, video: `duration_ms` (0 unless probed), `width` and `height`
//     (stored `mediaW`, `mediaH`, or the probed picture);
//   symbol: `is_current`, and `width`, `height`, `scene_count` of its
//     document; font: `family`; javascript, css: `included`, `order` (among
//     the live entries of its kind); html_package: `entry_points`, its pages.
//
// Facts of files come through FileFactsCache (file_facts.hpp); a fact that
// can't be read leaves its members out and never fails the description (a
// package then has no pages).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/model/resources/media_facts.hpp>

namespace kesmo::project {

struct ResourceQuery {
    // A kind name; "html_widget" for anything a widget can show (html,
    // html_package, SVG images); none for all.
    std::optional<std::string> kind = std::nullopt;
    // The symbol being edited, marked `is_current`.
    std::optional<std::int64_t> current_symbol = std::nullopt;
    // Only the resource with this id.
    std::optional<std::int64_t> only_id = std::nullopt;
    // Read media details from the resource files, with this prober.
    bool media_details = false;
    const MediaProber* prober = nullptr;
};

// Records of the live (not deleted) resources matching `query`, sorted by
// sort_by_resource_id. Resource files are read relative to `project_path`,
// the project file, the project's unsaved files first. Fails with "Missing
// resource table" (`resources` absent or no array) or "Invalid resource
// type" (a live entry, `only_id`'s when given, whose `type` is no integer
// in 0-9), whatever the kind filter.
[[nodiscard]] Result<json::Value> describe_resources(const Project& project,
                                                     const std::filesystem::path& project_path,
                                                     const json::Value& document,
                                                     const ResourceQuery& query);

// Orders records by their `resource_id`, an integer; records without one
// come first; equal keys keep their order.
void sort_by_resource_id(json::Array& records);

} // namespace kesmo::project
