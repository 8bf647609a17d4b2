#pragma once

// Image files of the project read whole for their headers or their bytes:
// one cap for every way a file is served, so that a huge sheet is refused
// before it fills memory.

#include <cstdint>
#include <string>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/storage/containers.hpp>

namespace kesmo::project {

inline constexpr std::uint64_t image_file_cap = 64ull * 1024 * 1024;

// read_project_file held to image_file_cap, also for a copy waiting in the
// file set: "Resource file is too large", or read_project_file's messages.
[[nodiscard]] Result<std::string>
read_image_file(const ProjectState& project, ResourceSource& source, std::string_view file_name);

} // namespace kesmo::project
