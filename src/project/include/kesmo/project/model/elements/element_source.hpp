#pragma once

// Pointing an element at a resource. "resource_id", "image_type" and
// "entry_point" need the project's resource table, which the plain property
// writers never see, so they are taken out of a change here first; the rest
// goes on to create_element_properties. Choosing a resource also sets what
// depends on it: a widget's entry point and source mode, a media duration,
// an image's display mode ("background", "img", "inline_svg").

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>

namespace kesmo::project {

// Descriptions of the resources an element of `kind` can use (all kinds
// when none), read from the live manifest; `current_symbol` gets
// `is_current`, `only_id` narrows the list to one. Fails with the manifest
// writer's or reader's error, or describe_resources's.
[[nodiscard]] Result<json::Value> list_element_resources(const Project& project,
                                                         const std::filesystem::path& project_path,
                                                         std::optional<std::string_view> kind,
                                                         std::optional<std::int64_t> current_symbol,
                                                         std::optional<std::int64_t> only_id);

// Which HTML file of a resource a widget opens: "" for a single file (where
// `asked` must be absent or ""), else `asked` or the package's first. Fails
// with "This resource does not have an HTML entry point", "Unknown HTML entry
// point" or "The package has no HTML entries".
[[nodiscard]] Result<json::Value> html_entry_point(const json::Value& resource,
                                                   const json::Value* asked);

// Lists the descriptions of a kind, only the one resource when an id is given.
using ElementResourceList =
    std::function<Result<json::Value>(std::string_view kind, std::optional<std::int64_t> only_id)>;

// Applies and removes the three resource members of `change` (removed even
// on failure); the element changes only once every check passed. Messages:
// "This element does not take image_type" / "... entry_point", "This element
// does not take a resource", "Choose one HTML widget source", "Missing
// resource ID", "Missing or incompatible resource", "Expected one of
// background, img, inline_svg", "Inline SVG requires an SVG image",
// html_entry_point's and the list's.
[[nodiscard]] Result<void> update_element_source(const Project& project,
                                                 const std::filesystem::path& project_path,
                                                 json::Value& element, json::Value& change);

// The same with the resources listed by `list`.
[[nodiscard]] Result<void> update_element_source(json::Value& element, json::Value& change,
                                                 const ElementResourceList& list);

} // namespace kesmo::project
