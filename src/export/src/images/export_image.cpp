#include <algorithm>

#include <kesmo/export/images/image_reduction.hpp>

#include "image_header.hpp"

namespace kesmo::html_export {

namespace {

enum class Attempt { not_tried, tried };

// What an attempt made, when it made something; the reason it made nothing
// is not part of the report.
template <class T>
std::optional<T> made(Result<std::optional<T>> attempt) {
    if (!attempt)
        return std::nullopt;
    return std::move(*attempt);
}

bool wants_webp(const ExportUsage& usage, std::int64_t resource_id) {
    return usage.webp && !usage.named_in_text.contains(resource_id);
}

// Whether the plan has anything to do with this image.
bool work_needed(ImageKind kind, const ImagePlan& plan, std::optional<ImageSize> target,
                 std::span<const std::uint8_t> bytes) {
    if (kind == ImageKind::png && plan.optimize_png)
        return true;
    if (kind == ImageKind::jpeg && plan.recompress_jpeg)
        return true;
    if (!target)
        return false;
    auto size = probe_image_size(bytes);
    return size && fit_to_display_size(*size, *target);
}

std::vector<std::string> path_components(const std::filesystem::path& path) {
    std::vector<std::string> components;
    for (const auto& component : path) {
        if (!component.empty())
            components.push_back(component.string());
    }
    return components;
}

} // namespace

std::string report_path(const std::filesystem::path& export_folder,
                        const std::filesystem::path& file) {
    auto folder = path_components(export_folder);
    auto components = path_components(file);
    if (!folder.empty() && folder.size() < components.size() &&
        std::equal(folder.begin(), folder.end(), components.begin()))
        components.erase(components.begin(), components.begin() + std::ptrdiff_t(folder.size()));
    std::string joined;
    for (const std::string& component : components) {
        if (!joined.empty() && joined != "/")
            joined += '/';
        joined += component;
    }
    return joined;
}

Result<ShrunkImage> shrink_export_image(PublishContext& context, const ExportUsage& usage,
                                        std::int64_t resource_id, const std::filesystem::path& file,
                                        ImageBytes bytes) {
    std::string path = report_path(context.export_folder, file);
    ShrunkImage shrunk;

    // The image written as it came, perhaps with a WebP version.
    auto keep_unchanged = [&](Attempt attempt) {
        if (wants_webp(usage, resource_id)) {
            if (auto size = probe_image_size(bytes))
                shrunk.webp = made(convert_to_webp(bytes, size->width, size->height,
                                                   usage.webp_quality, bytes.size()));
        }
        if (attempt == Attempt::tried)
            context.kept.push_back({path, bytes.size()});
        shrunk.size = images::header_size(bytes);
        shrunk.bytes = std::move(bytes);
    };

    // 1 to 6. Whether and how to try.
    const std::optional<ImagePlan>& plan = usage.image_plan;
    std::optional<ImageSize> target;
    if (plan) {
        if (auto found = plan->image_sizes.find(resource_id); found != plan->image_sizes.end())
            target = found->second;
    }
    ImageKind kind = image_kind(bytes);
    if (!plan || (!target && !plan->optimize_png && !plan->recompress_jpeg) ||
        kind == ImageKind::other || !work_needed(kind, *plan, target, bytes)) {
        keep_unchanged(Attempt::not_tried);
    } else if (!pixel_limit_ok(bytes)) {
        keep_unchanged(Attempt::tried);
    } else {
        // 7. The reduced image, and when it was resized the same image at its
        // own size, which may be the smaller of the two.
        ShrinkRequest request{target.has_value(), target.value_or(ImageSize{}), plan->optimize_png,
                              plan->recompress_jpeg, plan->jpeg_quality};
        std::optional<ShrinkResult> chosen = made(shrink_image_data(bytes, request));
        if (chosen && chosen->new_size != chosen->source_size) {
            request.resize = false;
            std::optional<ShrinkResult> same_size = made(shrink_image_data(bytes, request));
            if (same_size && same_size->bytes.size() < chosen->bytes.size() &&
                same_size->bytes.size() < bytes.size())
                chosen = std::move(same_size);
        }
        // 8. Kept only when smaller than the source.
        if (!chosen || chosen->bytes.size() >= bytes.size()) {
            keep_unchanged(Attempt::tried);
        } else {
            if (wants_webp(usage, resource_id))
                shrunk.webp =
                    made(convert_to_webp(bytes, chosen->new_size.width, chosen->new_size.height,
                                         usage.webp_quality, chosen->bytes.size()));
            context.images.push_back({path, bytes.size(), chosen->bytes.size(),
                                      chosen->source_size.width, chosen->source_size.height,
                                      chosen->new_size.width, chosen->new_size.height,
                                      chosen->recompressed});
            shrunk.size = chosen->new_size;
            shrunk.bytes = std::move(chosen->bytes);
        }
    }

    // 10. Progress, counted per image whatever happened to it.
    ++context.processed;
    std::uint64_t total = std::max(context.total, context.processed);
    auto percent = std::uint32_t(context.processed * 100 / total);
    if (context.progress && !context.progress(percent))
        return fail("The export was canceled", ErrorKind::interrupted);
    return shrunk;
}

} // namespace kesmo::html_export
