#pragma once

// The model's built-in data sets, packed from src/project/data at build time
// and read with json::read_embedded_json.

#include <span>

namespace kesmo::embedded {

//   element_data       element templates by type code, `customCurve`, `shapes`
//   new_document_data  the manifest of a new project: `appName`, `document`,
//                      `locations`, `videoConfig`
//   preset_catalog     the shipped effect presets: `presets`, `version`
[[nodiscard]] std::span<const unsigned char> element_data_stream();
[[nodiscard]] std::span<const unsigned char> new_document_data_stream();
[[nodiscard]] std::span<const unsigned char> preset_catalog_stream();

} // namespace kesmo::embedded
