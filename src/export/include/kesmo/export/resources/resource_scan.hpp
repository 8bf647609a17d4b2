#pragma once

// What the copy of an export's resources needs to know of a document: the
// resources its elements use, the images actions swap in and those shown as
// inline SVG; and the free file names of the folder it fills.

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/export/records.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::html_export {

// The integer `resourceId`s of the scenes and elements (through `children`)
// of the document's `scenes` and `acrossScenes`, and of the same members of
// every `symbolData` of its `resources`.
[[nodiscard]] std::set<std::int64_t> collect_resource_ids(const json::Value& document);

// The element that a change-image action shows the image in.
struct ChangeImagePair {
    std::int64_t element_id = 0;
    std::int64_t resource_id = 0;

    friend bool operator==(const ChangeImagePair&, const ChangeImagePair&) = default;
};

// Appends the (element, image) of every change-image action (action 104)
// anywhere in the value; `element_id` may be [id] for an across-scene
// element.
void collect_change_image_actions(const json::Value& value, std::vector<ChangeImagePair>& pairs);

// The images shown as inline SVG (image elements of `imageType` 2) in the
// element's tree, with their element ids, following symbol instances into
// the `symbolData` of their symbol in `resources`; each symbol is followed
// once, and no deeper than symbols nest in playback.
struct InlineSvgImages {
    std::set<std::int64_t> image_ids;
    std::set<std::int64_t> element_ids;
    std::set<std::int64_t> visited_symbols;
};
void collect_inline_svg_images(const json::Value& element, const json::Value& resources,
                               InlineSvgImages& found);

// Names already used in a folder, in Unicode lower case: what an export puts
// there must not clash with them on a system that ignores case.
using TakenNames = std::set<std::string>;

// The lower-case names of what a folder holds (none when it can't be read).
[[nodiscard]] TakenNames folder_names(const std::filesystem::path& folder);

// The name, else its stem with "_1", "_2", ... before its extension, the
// first that nothing in the folder has (links included) and whose lower-case
// form is not taken. The name given joins `taken` in lower case.
[[nodiscard]] std::string unique_file_name(const std::filesystem::path& folder,
                                           std::string_view name, TakenNames& taken);

// Records a WebP version written beside an image: its report path and both
// sizes.
void add_report_file(PublishContext& context, const std::filesystem::path& file,
                     std::uint64_t source_bytes, std::uint64_t webp_bytes);

} // namespace kesmo::html_export
