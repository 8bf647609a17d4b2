#pragma once

// An SVG image imported from a file on disk remembers that file, so that
// the resources pane can tell whether the image was edited since and put
// the original back.

#include <cstdint>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/editing/edit.hpp>

namespace kesmo::project {

// For an absolute path of an .svg file (any other path changes nothing):
// the entry with the id gets `originalResource` (the path) and
// `resourceType` 5, and `svg_originals` records the path with `digest` (of
// the file's normalised text, script_file_digest), replacing an earlier
// record. The project changes in place, as one step with whatever change it
// is part of: on an outcome not yet committed (an unchanged one records
// nothing), its splices keep leading from its base. Fails with "Resource not found" or the driver's
// errors.
[[nodiscard]] Result<void> record_original_svg_resource(EditOutcome<json::Value>& outcome,
                                                        std::int64_t resource_id,
                                                        std::string_view path,
                                                        std::string_view digest);
[[nodiscard]] Result<void> record_original_svg_resource(Project& project, std::int64_t resource_id,
                                                        std::string_view path,
                                                        std::string_view digest);

} // namespace kesmo::project
