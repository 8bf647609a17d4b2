#pragma once

// Type codes and member keys of the stored element record, named once for
// every reader and writer. Scenes use the same keys (as type Scene), which
// lets the property writers edit them too.

#include <cstdint>
#include <optional>
#include <string_view>

#include <kesmo/json/json.hpp>

namespace kesmo::project {

// Element type codes as the document stores them in `type`.
enum class ElementType : std::int32_t {
    Image = 0,
    Audio = 1,
    Video = 2,
    HtmlWidget = 3,
    Text = 4,
    Div = 5,
    Group = 6,
    Symbol = 7,
    Scene = 8, // the scene record itself
    Shape = 9,
    Component = 10,
    Freeform = 11,
    Custom = 12,
};

// The type of a code, or nothing for a code outside 0 to 12.
[[nodiscard]] std::optional<ElementType> element_type_of_code(std::int64_t code);

// The type stored in a record's `type`; nothing when it is missing, not an
// integer or not a known code.
[[nodiscard]] std::optional<ElementType> element_type_of(const json::Value& record);

// Whether elements of the type play over time with a length of their own:
// audio, video and symbols. An unknown type plays nothing.
[[nodiscard]] constexpr bool plays_media(std::optional<ElementType> type) noexcept {
    return type == ElementType::Audio || type == ElementType::Video || type == ElementType::Symbol;
}

// Whether elements of the type play a media file: audio and video.
[[nodiscard]] constexpr bool is_audio_or_video(std::optional<ElementType> type) noexcept {
    return type == ElementType::Audio || type == ElementType::Video;
}

// The name the system uses for a type: "Image", "Audio", "Video",
// "HTML_Widget", "Text", "Div", "Group", "Symbol", "Scene", "Shape",
// "Component", "Freeform", "Custom".
[[nodiscard]] std::string_view element_type_name(ElementType type);

namespace keys {

// Members of every element record.
namespace element {
inline constexpr std::string_view id = "id";
inline constexpr std::string_view name = "name";
inline constexpr std::string_view type = "type";
inline constexpr std::string_view children = "children";
inline constexpr std::string_view events = "events";
inline constexpr std::string_view is_locked = "isLocked";
inline constexpr std::string_view is_visible = "isVisible";
inline constexpr std::string_view is_aspect_ratio_locked = "isAspectRatioLocked";
inline constexpr std::string_view expanded_elementpane = "expanded_elementpane";
inline constexpr std::string_view expanded_timeline = "expanded_timeline";
inline constexpr std::string_view expanded_keyframe = "expanded_keyframe";
inline constexpr std::string_view resp_props = "respProps";

// Members of some kinds: images, media, symbols and HTML widgets.
inline constexpr std::string_view resource_id = "resourceId"; // -1 when none
inline constexpr std::string_view image_type = "imageType";
inline constexpr std::string_view autoplay = "autoplay";
inline constexpr std::string_view controls = "controls";
inline constexpr std::string_view loop = "loop";
inline constexpr std::string_view preload = "preload";
inline constexpr std::string_view duration = "duration";
inline constexpr std::string_view media_info_loaded = "mediaInfoLoaded";
inline constexpr std::string_view volume = "volume";
inline constexpr std::string_view html_widget_type = "HTMLWidgetType";
inline constexpr std::string_view html_selected = "HTMLSelected";
inline constexpr std::string_view srcdoc = "srcdoc";
inline constexpr std::string_view url = "url";
inline constexpr std::string_view useresource = "useresource";
} // namespace element

// Members of one layout entry of `respProps`.
namespace layout {
inline constexpr std::string_view h_layout_id = "hLayoutId";
inline constexpr std::string_view v_layout_id = "vLayoutId";
inline constexpr std::string_view values = "values";
} // namespace layout

// Top-level members of a layout's `values` that are not catalogue
// properties, and the keys of its containers.
namespace values {
inline constexpr std::string_view inherit = "inherit";
inline constexpr std::string_view perspective_org_x = "perspectiveOrgX";
inline constexpr std::string_view perspective_org_y = "perspectiveOrgY";
inline constexpr std::string_view perspective_org_z = "perspectiveOrgZ";
inline constexpr std::string_view autoshape_type = "autoshapeType";
inline constexpr std::string_view adjustment_count = "adjustmentCount";
inline constexpr std::string_view adjustments = "adjustments";

inline constexpr std::string_view transform = "transform";
// Used in place of `transform` only when that is missing or null and this
// is an object (transform_key).
inline constexpr std::string_view transform2d = "transform2d";
inline constexpr std::string_view path = "path";
inline constexpr std::string_view background = "background";
inline constexpr std::string_view border = "border";
inline constexpr std::string_view arrow = "arrow";
inline constexpr std::string_view shadow = "shadow";
inline constexpr std::string_view filter = "filter";
inline constexpr std::string_view corner = "corner";
inline constexpr std::string_view clip = "clip";
inline constexpr std::string_view text = "text";
inline constexpr std::string_view bzpath = "bzpath";
} // namespace values

// Members of the box `values.path`.
namespace path {
inline constexpr std::string_view l = "l";
inline constexpr std::string_view t = "t";
inline constexpr std::string_view w = "w";
inline constexpr std::string_view h = "h";
inline constexpr std::string_view unit_x = "unitX";
inline constexpr std::string_view unit_y = "unitY";
inline constexpr std::string_view unit_w = "unitW";
inline constexpr std::string_view unit_h = "unitH";
inline constexpr std::string_view coordinate_type = "coordinateType";
} // namespace path

// Members of `values.background` that are no catalogue property of their own.
namespace background {
inline constexpr std::string_view gradient_stop_colors = "gradientStopColors";
inline constexpr std::string_view gradient_stop_factors = "gradientStopFactors";
} // namespace background

// Members of `values.text` that are no catalogue property of their own.
namespace text {
inline constexpr std::string_view html = "html";
} // namespace text

// Members of the freeform path `values.bzpath`.
namespace bzpath {
inline constexpr std::string_view points = "points";
inline constexpr std::string_view path_w = "pathW";
inline constexpr std::string_view path_h = "pathH";
} // namespace bzpath

} // namespace keys

// Where a values record keeps its transform: `transform2d` when that is an
// object and `transform` is absent or null, else `transform`. Every
// reader and writer asks here, so they never pick different containers.
[[nodiscard]] std::string_view transform_key(const json::Value& values);

} // namespace kesmo::project
