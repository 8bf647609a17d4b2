#pragma once

// Fonts of the web-font service are font resources that carry the service's
// descriptor of their family (`googlefont`, at least its text `family`).
// A new choice of families removes the resources of families no longer
// chosen and adds the newly chosen ones from the files the web-font
// operations downloaded beforehand, as one change.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/file_bytes.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/editing/edit.hpp>

namespace kesmo::project {

// The web-font resources (type 4, live, a `googlefont` object with a text
// `family`) in table order: each descriptor's members with `resource_id`
// and `file_name` set. Fails with the manifest's errors or "Missing
// resource table".
[[nodiscard]] Result<json::Array> list_web_font_resources(const Project& project);

// A downloaded family: its font file and the service's descriptor.
struct FontDownload {
    std::string file_name;
    FileBytes bytes;
    std::optional<json::Value> descriptor;
};

// Applies a new choice: `previous` (the families the page showed, as a set)
// must still be the project's, `selected` distinct and non-empty; families
// no longer selected lose their resources in one edit (their files stay),
// new ones are added in the selected order with add_resource, taking their
// downloads out of `downloads`. The outcome is one change against the
// given project, or none. Fails with "The project fonts changed", "Invalid
// font selection", "Invalid resources", "Missing downloaded font",
// "Downloaded font family changed" (a descriptor's family not exactly the
// selected one) or add_resource's messages; the given project never
// changes.
[[nodiscard]] Result<EditOutcome<NoResult>>
apply_font_selection(const Project& project, const std::filesystem::path& project_path,
                     const std::vector<std::string>& previous,
                     const std::vector<std::string>& selected,
                     std::map<std::string, FontDownload>& downloads);

} // namespace kesmo::project
