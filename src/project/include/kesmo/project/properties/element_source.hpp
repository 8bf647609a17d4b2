#pragma once

// Element sources: the resource part of a property change. The members
// "resource_id", "image_type" and "entry_point" point an Image, Audio,
// Video, HTML_Widget or Symbol element at a resource of its kind and set
// what goes with it: an HTML widget's entry point and source mode, a media
// element's duration, an image's display mode ("background", "img",
// "inline_svg"). The rest of the change goes on to create_element_properties.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>

namespace kesmo::project {

// The resource descriptions that an element of one kind may take, from the
// project's current manifest: of every kind without one; marked `is_current`
// for the current symbol; only the resource `only_id` when given. Fails with
// the manifest writer's or reader's error, or those of describe_resources.
[[nodiscard]] Result<json::Value> list_element_resources(const Project& project,
                                                         const std::filesystem::path& project_path,
                                                         std::optional<std::string_view> kind,
                                                         std::optional<std::int64_t> current_symbol,
                                                         std::optional<std::int64_t> only_id);

// The entry point an HTML widget shows of a resource description: the empty
// text for a resource that is no package (nothing else may be asked), else
// the entry asked for or the package's first. Fails with "This resource does
// not have an HTML entry point", "Unknown HTML entry point" or "The package
// has no HTML entries".
[[nodiscard]] Result<json::Value> html_entry_point(const json::Value& resource,
                                                   const json::Value* asked);

// Lists the descriptions of a kind, only the one resource when an id is given.
using ElementResourceList =
    std::function<Result<json::Value>(std::string_view kind, std::optional<std::int64_t> only_id)>;

// Applies the resource members of a change to an element, in place; the three
// members leave the change whatever follows. Messages: "This element does
// not take image_type" / "... entry_point", "This element does not take a
// resource", "Choose one HTML widget source", "Missing resource ID", "Missing
// or incompatible resource", "Expected one of background, img, inline_svg",
// "Inline SVG requires an SVG image", those of html_entry_point and of the
// list. Nothing of the element changes before every check has passed.
[[nodiscard]] Result<void> update_element_source(const Project& project,
                                                 const std::filesystem::path& project_path,
                                                 json::Value& element, json::Value& change);

// The same with the resources listed by `list`.
[[nodiscard]] Result<void> update_element_source(json::Value& element, json::Value& change,
                                                 const ElementResourceList& list);

} // namespace kesmo::project
