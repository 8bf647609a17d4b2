#pragma once

// One responsive layout's stored values as the runtime's style record: the
// property groups under keys of one to three letters (`r` geometry, `t`
// transform, `f` fill, `l` border line, `fe` filters, `sh` shadow, `lr`
// corners, `pso` perspective, `s` shape, `txt` text, `ir` image box, `o`,
// `d`, `of`, `c`, `wc`, `cl`, `tl`, `tb`), and `or`, the groups a layout
// sets back to their defaults. The base layout writes every group; another
// layout only the groups whose slots its `inherit` list names.

#include <optional>

#include <kesmo/error.hpp>
#include <kesmo/export/records.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/records/element_record.hpp>

namespace kesmo::html_export {

// [hLayoutId, vLayoutId, record] of one `respProps` entry of an element of
// the type, or nothing when the record has no member. Reads the document
// only. Fails (invalid data) with "Missing integer " and hLayoutId,
// vLayoutId, gradientType or imageResourceId; "Expected an array" (an
// `inherit`, `gradientStopFactors`, `adjustments` or path `points` that is
// no array); "Unsupported fill style <n>"; "Unknown gradient type";
// "Invalid color stop"; "Invalid border style"; "Invalid border join";
// "Invalid border cap"; "Invalid line drawing mode"; "Invalid clip style".
[[nodiscard]] Result<std::optional<json::Value>>
export_layout_styles(const json::Value& entry, project::ElementType type,
                     const ImageSizeTable& image_sizes);

} // namespace kesmo::html_export
