#include <cmath>
#include <map>
#include <optional>
#include <utility>

#include <kesmo/project/document/project_layout.hpp>
#include <kesmo/project/model/elements/container_sizes.hpp>
#include <kesmo/project/model/resources/image_files.hpp>
#include <kesmo/project/model/resources/image_header.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/properties/property_changes_at_time.hpp>
#include <kesmo/project/records/breakpoints.hpp>
#include <kesmo/project/records/element_record.hpp>
#include <kesmo/project/records/layout_reach.hpp>
#include <kesmo/project/records/layout_write.hpp>
#include <kesmo/project/records/overrides.hpp>
#include <kesmo/project/records/resource_table.hpp>
#include <kesmo/project/resources/original_size.hpp>
#include <kesmo/project/storage/containers.hpp>

namespace kesmo::project {
namespace {

constexpr std::string_view no_coordinate_system =
    "Cannot restore size in the current coordinate system";

struct MediaSize {
    double width = 0;
    double height = 0;
};

double finite_or_zero(const json::Value* value) {
    const auto number = value ? value->as_double() : std::nullopt;
    return number && std::isfinite(*number) ? *number : 0;
}

std::optional<double> positive_number(const json::Value* value) {
    const auto number = value && value->is_number() ? value->as_double() : std::nullopt;
    if (!number || !std::isfinite(*number) || *number <= 0)
        return std::nullopt;
    return number;
}

const json::Value* resource_entry(const json::Value& document, std::int64_t id) {
    const json::Value* resources = document.find("resources");
    if (resources == nullptr || !resources->is_array())
        return nullptr;
    for (const json::Value& entry : resources->as_array())
        if (entry.is_object() && integer_id(entry) == id && !is_deleted_resource(entry))
            return &entry;
    return nullptr;
}

// Measures media once per resource, failures included.
class MediaSizes {
public:
    MediaSizes(const Project& project, ResourceSource& source, const OriginalSizeRequest& request)
        : m_project(project), m_source(source), m_request(request) {}

    std::optional<MediaSize> of(const json::Value& document, std::int64_t resource_id, bool video) {
        if (auto known = m_sizes.find(resource_id); known != m_sizes.end())
            return known->second;
        std::optional<MediaSize> size = measure(document, resource_id, video);
        m_sizes.emplace(resource_id, size);
        return size;
    }

private:
    std::optional<MediaSize> measure(const json::Value& document, std::int64_t resource_id,
                                     bool video) {
        const json::Value* entry = resource_entry(document, resource_id);
        if (entry == nullptr)
            return std::nullopt;
        const std::string file_name = resource_file_name(*entry);
        if (video) {
            const auto width = positive_number(entry->find("mediaW"));
            const auto height = positive_number(entry->find("mediaH"));
            if (width && height)
                return MediaSize{*width, *height};
            if (file_name.empty())
                return std::nullopt;
            const auto facts =
                probe_project_media(m_request.prober, m_project, m_source, file_name);
            const auto probed_width = facts ? positive_number(facts->find("width")) : std::nullopt;
            const auto probed_height =
                facts ? positive_number(facts->find("height")) : std::nullopt;
            if (!probed_width || !probed_height)
                return std::nullopt;
            return MediaSize{*probed_width, *probed_height};
        }
        if (file_name.empty())
            return std::nullopt;
        Result<std::string> bytes = m_request.read_image
                                        ? m_request.read_image(file_name)
                                        : read_image_file(m_project, m_source, file_name);
        if (!bytes)
            return std::nullopt;
        Result<ImageHeader> header = read_image_header(std::string_view(*bytes));
        if (!header)
            return std::nullopt;
        return MediaSize{double(header->width), double(header->height)};
    }

    const Project& m_project;
    ResourceSource& m_source;
    const OriginalSizeRequest& m_request;
    std::map<std::int64_t, std::optional<MediaSize>> m_sizes;
};

struct Dimension {
    std::string_view key;
    std::string_view unit_key;
    int slot;
};

constexpr Dimension width_dimension{"w", "unitW", slot::width};
constexpr Dimension height_dimension{"h", "unitH", slot::height};

json::Value number_value(double value) {
    if (value == std::trunc(value) && std::abs(value) < 9.0e15)
        return json::Value::integer(static_cast<std::int64_t>(value));
    return json::Value::from_double(value);
}

struct EntryWrite {
    bool responsive = false;
    bool base_entry = true;
    MediaSize media;
    PixelSize container;
};

Result<void> write_dimension(json::Value& values, const Dimension& dimension,
                             const EntryWrite& write) {
    if (!write.responsive && !write.base_entry && has_inherit_flag(values, dimension.slot))
        return {};
    json::Value& path = values.as_object()["path"];
    if (path.is_null())
        path = json::Object{};
    if (!path.is_object())
        return {};
    const json::Value* unit_value = path.find(dimension.unit_key);
    const std::int64_t unit = unit_value ? unit_value->as_integer().value_or(0) : 0;
    const bool is_width = dimension.slot == slot::width;
    const double media = is_width ? write.media.width : write.media.height;
    const double container = is_width ? write.container.width : write.container.height;
    double value = 0;
    if (unit == unit_code::pixels) {
        value = media;
    } else if (unit == unit_code::percent) {
        if (!(container > 0))
            return fail(std::string(no_coordinate_system));
        value = media / container;
    } else if (unit == unit_code::automatic) {
        value = write.media.width / write.media.height;
    } else {
        return fail(std::string(no_coordinate_system));
    }
    // A huge size against a tiny container passes the largest number.
    if (!std::isfinite(value))
        return fail(std::string(no_coordinate_system));
    const json::Value* stored = path.find(dimension.key);
    const auto stored_number = stored && stored->is_number() ? stored->as_double() : std::nullopt;
    // A stored number within rounding of the new one is kept as written.
    if (stored_number && std::abs(*stored_number - value) < 1e-10)
        return {};
    path.as_object().set(dimension.key, number_value(value));
    if (write.responsive && !write.base_entry && !has_inherit_flag(values, dimension.slot))
        KESMO_TRY(add_inherit_slot(values, dimension.slot));
    return {};
}

Result<void> write_layouts(json::Value& element, LayoutPair current, bool responsive,
                           MediaSize media, const ContainerSizes& sizes, PixelSize stage) {
    json::Value* entries = element.find("respProps");
    if (entries == nullptr || !entries->is_array())
        return {};
    const LayoutReach reach = LayoutReach::by_responsive_mode(current, responsive);
    for (json::Value& entry : entries->as_array()) {
        if (!entry.is_object())
            continue;
        const LayoutPair layout = layout_ids(entry);
        if (!reach.reaches(layout))
            continue;
        json::Value* values = entry.find("values");
        if (values == nullptr || !values->is_object())
            continue;
        PixelSize container = stage;
        if (auto own = sizes.find(layout); own != sizes.end())
            container = own->second;
        else if (auto base = sizes.find(LayoutPair{}); base != sizes.end())
            container = base->second;
        const EntryWrite write{responsive, layout.is_base(), media, container};
        KESMO_TRY(write_dimension(*values, width_dimension, write));
        KESMO_TRY(write_dimension(*values, height_dimension, write));
    }
    return {};
}

} // namespace

Result<EditOutcome<OriginalSizeReport>> restore_original_size(const Project& project,
                                                              const OriginalSizeRequest& request) {
    ResourceSource source = KESMO_TRY(open_resource_source(project.file_path));
    MediaSizes media_sizes(project, source, request);
    const LayoutPair current = project_layout(project);
    return apply_manifest_edit(project, [&](json::Value& document) -> Result<OriginalSizeReport> {
        const json::Value start = document;
        const PixelSize stage{finite_or_zero(document.find("width")),
                              finite_or_zero(document.find("height"))};
        const bool responsive = is_responsive_mode(document.find("layoutBreakpoints"));
        const json::Value* auto_mode = document.find("autoKeyframeMode");
        const json::Value* auto_range = document.find("autoKeyframeRange");
        KESMO_TRY(require_scene(document, request.scene_id));

        OriginalSizeReport report;
        for (const SelectedEntry& selected : request.selection) {
            const LayerKind layer = selected.layer == 1 ? LayerKind::Across : LayerKind::Main;
            json::Value* container = find_layer_container(document, request.scene_id, layer);
            const auto parent =
                container ? find_parent_group(*container, selected.element_id) : std::nullopt;
            if (!parent)
                return fail("Missing selected element");
            const ContainerSizes sizes =
                KESMO_TRY(element_rect_in_container(*container, *parent, stage));
            json::Value* element = find_element_by_id(*container, selected.element_id);
            const json::Value* type = element ? element->find("type") : nullptr;
            const auto kind = type ? type->as_integer() : std::nullopt;
            if (kind != static_cast<std::int64_t>(ElementType::Image) &&
                kind != static_cast<std::int64_t>(ElementType::Video))
                continue;
            const json::Value* resource = element->find("resourceId");
            const std::int64_t resource_id =
                resource ? resource->as_integer().value_or(-1) : std::int64_t{-1};
            const std::optional<MediaSize> media = media_sizes.of(
                document, resource_id, kind == static_cast<std::int64_t>(ElementType::Video));
            if (!media) {
                report.skipped.push_back(selected);
                continue;
            }

            const json::Value before = *element;
            KESMO_TRY(write_layouts(*element, current, responsive, *media, sizes, stage));
            const json::Value after = *element;
            const json::Value change = json::Object{{"height", number_value(media->height)},
                                                    {"width", number_value(media->width)}};
            KESMO_TRY(apply_property_changes_at_time(
                document, PropertyChangeAtTime{project.timeline_easings, request.scene_id, layer,
                                               request.timeline_id, request.time_ms,
                                               auto_mode && auto_mode->is_true(),
                                               auto_range && auto_range->is_true(), current, change,
                                               std::nullopt, before, after, sizes}));
        }
        if (!report.skipped.empty() && document == start)
            return fail("The original size of the selected media could not be read");
        return report;
    });
}

} // namespace kesmo::project
