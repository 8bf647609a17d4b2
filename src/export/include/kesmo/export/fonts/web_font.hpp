#pragma once

// An installed face made ready for a page's font-face rule: the local()
// sources that name it on a visitor's machine and, when its embedding
// permission allows, the face as a WOFF file.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kesmo::html_export {

struct WebFontFace {
    // local('<full name>'), then local('<PostScript name>') when it differs.
    std::vector<std::string> local_sources;
    std::optional<std::vector<std::uint8_t>> woff;
};

// The largest font file that is embedded.
inline constexpr std::size_t web_font_size_limit = 0x8000000;

// The rule's sources for the face at `index` of `data` (a font or a
// collection), asked for as `family`. WOFF data is made only with `embed`,
// an OS/2 table whose fsType allows installing, previewing or editing, and
// at most web_font_size_limit bytes. Without WOFF data nothing is given
// when the face has no full name or family, or when its family is the
// asked one (ignoring case) and names no style (bold, light, condensed,
// ...): the name alone finds it. Nothing also for data that is no font.
[[nodiscard]] std::optional<WebFontFace> prepare_web_font(std::span<const std::uint8_t> data,
                                                          std::uint32_t index,
                                                          std::string_view family, bool embed);

// The face at `index` of a collection rebuilt as a font of its own, its
// table checksums and head checkSumAdjustment recomputed; none when the
// collection's entry, directory or a table lies outside the data or the
// face has no head table of 12 bytes or more.
[[nodiscard]] std::optional<std::vector<std::uint8_t>>
standalone_collection_face(std::span<const std::uint8_t> data, std::uint32_t index);

} // namespace kesmo::html_export
