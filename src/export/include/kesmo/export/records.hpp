#pragma once

// Plain data passed between the stages of a publish: the kind of output,
// progress and report, the usage scan's findings.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace kesmo::html_export {

// What a publish run makes.
namespace publish_kind {
struct Html {};
// Video export of the whole document.
struct Video {};
// Video export or scene capture of one scene.
struct VideoScene {
    std::uint64_t scene_id = 0;
};
// The editor's export preview of the document, or of one scene.
struct Preview {
    std::optional<std::uint64_t> scene_id;
};
// Previewing a symbol in the editor: all of it, or just `scene_id`.
struct SymbolPreview {
    std::uint64_t symbol_id = 0;
    bool one_scene = false;
    std::uint64_t scene_id = 0;
};
} // namespace publish_kind

using PublishKind = std::variant<publish_kind::Html, publish_kind::Video, publish_kind::VideoScene,
                                 publish_kind::Preview, publish_kind::SymbolPreview>;

[[nodiscard]] bool is_video_kind(const PublishKind& kind);
[[nodiscard]] bool is_preview_kind(const PublishKind& kind);

// Pixel width and height of an image.
struct ImageSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const ImageSize&, const ImageSize&) = default;
};

// Image resource ids to the pixel size of the image published for them.
using ImageSizeTable = std::map<std::int64_t, ImageSize>;

// An image that the reduction changed.
struct ImageReportEntry {
    std::string path;
    std::uint64_t before = 0;
    std::uint64_t after = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t new_width = 0;
    std::uint32_t new_height = 0;
    bool recompressed = false;

    friend bool operator==(const ImageReportEntry&, const ImageReportEntry&) = default;
};

// An image the reduction tried and left as it was.
struct KeptImage {
    std::string path;
    std::uint64_t bytes = 0;

    friend bool operator==(const KeptImage&, const KeptImage&) = default;
};

// A WebP version written beside an image.
struct WebpReportEntry {
    std::string path;
    std::uint64_t source_bytes = 0;
    std::uint64_t webp_bytes = 0;

    friend bool operator==(const WebpReportEntry&, const WebpReportEntry&) = default;
};

// The rules of the export checks, in the order of their codes.
enum class CheckRule : std::uint8_t {
    zip_size,
    extracted_size,
    file_count,
    external_url,
    file_name,
    file_type,
    click_tag,
    click_tag_unused,
    google_ads_exit,
    storage,
    duration,
    unknown_duration,
    responsive,
};

// One finding of an export check; an error unless `warning` is set.
struct CheckFinding {
    CheckRule rule = CheckRule::zip_size;
    bool warning = false;
    std::optional<std::uint64_t> limit;
    std::optional<std::uint64_t> actual;
    std::vector<std::string> items;

    friend bool operator==(const CheckFinding&, const CheckFinding&) = default;
};

// Called with a whole percentage from 0 to 100; answers false to cancel.
using ProgressCallback = std::function<bool(std::uint32_t percent)>;

// The progress and report state of one run.
struct PublishContext {
    // Where the run writes before publishing; report paths start here.
    std::filesystem::path export_folder;
    std::vector<ImageReportEntry> images;
    std::vector<KeptImage> kept;
    std::vector<WebpReportEntry> webp;
    ProgressCallback progress;
    // Image files processed so far.
    std::uint64_t processed = 0;
    // Image resources to process, the preloader's included.
    std::uint64_t total = 0;
};

// What a run tells its caller, built up stage by stage.
struct PublishReport {
    // Resources left out as unused; sorted by bytes, without repeats, once
    // both usage scans have run.
    std::vector<std::string> excluded_names;
    // The document fits itself to the window, so downscaling was not applied.
    bool autofit_off_downscale = false;
    std::vector<ImageReportEntry> images;
    std::vector<KeptImage> kept;
    std::vector<WebpReportEntry> webp;
    std::vector<CheckFinding> checks;
};

// What the image reduction is to do with the images of one document.
struct ImagePlan {
    bool optimize_png = false;
    bool recompress_jpeg = false;
    std::uint8_t jpeg_quality = 85;
    // Resource id to the pixel size it is reduced to.
    ImageSizeTable image_sizes;
};

// The usage scan's result for one document.
struct ExportUsage {
    // None: images keep their size (WebP copies are a separate choice).
    std::optional<ImagePlan> image_plan;
    // Resources some document text refers to; no WebP copy is made of them.
    std::set<std::int64_t> named_in_text;
    bool webp = false;
    std::uint8_t webp_quality = 80;
};

} // namespace kesmo::html_export
