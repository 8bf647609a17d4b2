#pragma once

// "Restore Original Size": selected images and videos take the pixel size
// of their media, the picture size in an image file's header or a video's
// recorded or probed frame size, in the layouts the responsive rules reach,
// and are keyed at the playhead as any size change is.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/model/resources/media_facts.hpp>
#include <kesmo/project/records/selection.hpp>

namespace kesmo::project {

// Reads the bytes of an image file of the project.
using ImageFileReader = std::function<Result<std::string>(std::string_view file_name)>;

struct OriginalSizeRequest {
    std::int64_t scene_id = 0;
    std::int64_t timeline_id = 0;
    std::uint32_t time_ms = 0; // the playhead
    std::span<const SelectedEntry> selection;
    const MediaProber* prober = nullptr; // for videos without a recorded size
    // Reads image files; read_image_file on the project's container when
    // empty.
    ImageFileReader read_image;
};

struct OriginalSizeReport {
    // Selected images and videos whose media size could not be read, in
    // selection order; they were left as they were.
    std::vector<SelectedEntry> skipped;
};

// Gives each selected image (type 0) and video (type 2) its media size;
// other elements are passed over. Each resource is measured once per call.
// Messages: the container's ("Missing project filename", the system's),
// "Unknown scene", "Missing selected element", "Missing parent group",
// "Cannot restore size in the current coordinate system", those of the
// changes at the playhead, "Invalid inheritance flags", and "The original
// size of the selected media could not be read" when an image or video was
// skipped and nothing changed.
[[nodiscard]] Result<EditOutcome<OriginalSizeReport>>
restore_original_size(const Project& project, const OriginalSizeRequest& request);

} // namespace kesmo::project
