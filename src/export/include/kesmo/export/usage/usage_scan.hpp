#pragma once

// What an export of one document needs: the resources it uses or names in
// its texts (the rest marked deleted when unused ones are left out), the
// sidecar document of each symbol embedded into its entry, and the pixel
// size each image can be reduced to.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/export/records.hpp>
#include <kesmo/export/resources/resource_reader.hpp>
#include <kesmo/export/settings/html_settings.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::html_export {

// The usage of `document` (the export's working copy, which gets the
// `deleted` marks and the `symbolData`). With `exclude_unused`,
// `downscale_images`, or `webp` for the web target, the document's texts
// (strings of the scenes and handlers, scripts, style sheet, HTML, and the
// files of used scripts, style sheets, HTML and symbols, read round after
// round) are searched for the resources' names and file names, and for
// file names in src, href, xlink:href, poster and data attributes. The
// names of resources left out are appended to `excluded_names`.
//
// Fails (invalid data) with "Expected an array", "Missing resource
// filename", "Missing symbol sidecar", "Invalid symbol sidecar <file>",
// "Missing integer type", the JSON reader's message for a sidecar, or the
// reader's error.
[[nodiscard]] Result<ExportUsage> scan_export_usage(json::Value& document,
                                                    const HtmlSettings& settings, bool autofit,
                                                    ResourceReader& reader,
                                                    std::vector<std::string>& excluded_names);

// The names left out by both scans of a run, sorted by bytes, each once.
void sort_excluded_names(std::vector<std::string>& names);

// The size each image can be reduced to: half of its natural size times the
// largest scale at which any scene shows it, when that is below half; none
// for images the document shows where the scale can't be known for sure
// (through an action, inside a symbol, in 3D, in a track of unknown reach),
// and none at all for a document that fits itself to the window. Fails only
// with the reader's error.
[[nodiscard]] Result<ImageSizeTable>
measure_image_sizes(const json::Value& document, ResourceReader& reader,
                    const std::set<std::int64_t>& named_in_text);

// The files a text's tags name in their src, href, xlink:href, poster and
// data attributes (ASCII case ignored): each value's last "/" or "\" part,
// cut at "?" or "#", percent-decoded when that gives UTF-8. Values that are
// empty, fragments ("#..."), addresses with a scheme or starting with "//"
// name none.
[[nodiscard]] std::vector<std::string> attribute_file_references(std::string_view text);

} // namespace kesmo::html_export
