#pragma once

// The player document: the compact record an exported page plays instead of
// the project document. Its top level holds the format numbers (`v` 5,
// `mpv` 2), the stage size (`w`, `h`), the running time (`dur`), the most
// audio and video elements alive at once (`mm`), the scene records
// (`scenes`), the across-scene layer (`ascene`, a default one when the
// document has none), the resource table (`resources`), the escaped
// resource folder (`resourceFolder`), the breakpoints (`b`) and the
// document's handlers (`e`). The conversion reads the document and never
// changes it; the first malformed member fails the whole document.

#include <cstdint>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/export/player/export_context.hpp>
#include <kesmo/export/records.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::html_export {

enum class ReadLayouts : bool { No, Yes };

// Symbols inside symbols are followed this many levels deep, as the
// playback model plays them; a deeper walk fails with
// nested_symbols_message.
inline constexpr int max_symbol_depth = 40;
inline constexpr std::string_view nested_symbols_message =
    "Nested symbol playback exceeds the supported depth";

// The player document of a project document (the main one, a custom
// preloader's or a symbol's). `resources` is the table in which played
// media and symbols are found (the main document's); `image_sizes` the
// sizes of the published images. With ReadLayouts::Yes the breakpoint
// layouts mark where media autoplay. Fails (invalid data) with "Expected an
// array", "No scenes to export", "Unsupported across-scene layer count",
// "No main timeline", "Missing integer " and the member, "Unsupported
// resource type <n>", "Too many nested media elements", "Circular symbol
// reference", nested_symbols_message, "Invalid output dimensions or
// duration" (a running time past the 64-bit range), "Invalid breakpoint
// list", and the failures of the scene conversion. A failure in one of the
// document's scenes or symbols follows where it is: "Scene “Intro”:
// Missing integer tsDuration", "Symbol “Star”: …" (the id where there is
// no name), whatever depth inside the symbol it comes from.
[[nodiscard]] Result<json::Value>
export_player_document(const json::Value& document, const ImageSizeTable& image_sizes,
                       const json::Value& resources, IncludeActions actions, ReadLayouts layouts);

// The record of a symbol resource's `symbolData`: its `align` and
// `autofit` (as `af`), and the `b`, `e`, `scenes`, `ascene` and `dur` of
// its own player document (without layouts). Fails as
// export_player_document.
[[nodiscard]] Result<json::Value> export_symbol_data(const json::Value& symbol_data,
                                                     const ImageSizeTable& image_sizes,
                                                     const json::Value& resources,
                                                     IncludeActions actions);

// The across-scene layer of a document that has none.
[[nodiscard]] json::Value default_across_layer();

struct MediaCounts {
    std::uint64_t audio = 0;
    std::uint64_t video = 0;

    friend bool operator==(const MediaCounts&, const MediaCounts&) = default;
};

// The most audio and the most video elements of one scene (each on its
// own), plus those of the across-scene layer; a symbol element counts twice
// its symbol's document, whose symbols are found in `resources`. Fails with
// "Expected an array", "Missing integer resourceId", "Circular symbol
// reference", nested_symbols_message or "Too many nested media elements".
[[nodiscard]] Result<MediaCounts> document_media_counts(const json::Value& document,
                                                        const json::Value& resources);

} // namespace kesmo::html_export
