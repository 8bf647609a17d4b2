#pragma once

// The exported page: the template with its `{$...}` placeholders filled
// from the document (metadata, viewport, web fonts, header scripts and
// stylesheets) and the load script that opens the data script in the
// player container. Also the loading indicator's options and the few
// readings of the player document that the page needs.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::html_export {

// The page's own template when the document brings none: 827 bytes, 33 lines.
[[nodiscard]] std::string_view default_html();

// The player's loading indicator options from a props object (absent or any
// value): `color` "#rrggbb", `density`, `diameter`, `range` (a floating
// number), `shape` (a name) and `speed`, defaults for what is missing.
[[nodiscard]] json::Value loading_indicator_options(const json::Value* props);

// "&", "<", ">", the double and the single quote as HTML entities.
[[nodiscard]] std::string html_escape(std::string_view text);

// A JSON string of the text with every "<" written "\u003c", safe inside a
// script element.
[[nodiscard]] std::string script_safe_quote(std::string_view text);

// The player document's integer member as the page reads it: "Missing
// integer <key>", or "Invalid output dimensions or duration" outside 32 bits.
[[nodiscard]] Result<std::uint32_t> read_output_dimension(const json::Value& player_document,
                                                          std::string_view key);

// The label, when it is given, the page is a preview and the player
// document plays audio or video somewhere (symbols followed).
[[nodiscard]] std::optional<std::string> sound_start_label(const std::optional<std::string>& label,
                                                           bool preview,
                                                           const json::Value& player_document);

// The custom preloader's data script: inline text, or its file beside the page.
struct InlinePreloader {
    std::string script;
};
struct PreloaderFile {
    std::string file_name;
};
using PreloaderData = std::variant<std::monostate, InlinePreloader, PreloaderFile>;

struct PageRequest {
    std::string_view base_name;
    // The title of a page whose document has none (or only white space).
    std::string_view project_name = "Untitled";
    // For the off-screen renderer of a video or a capture.
    bool render = false;
    PreloaderData preloader;
    bool preview = false;
    std::optional<std::string> sound_start_label;
    bool click_through = false;
};

// The page's text. Fails (invalid data) with "Missing player container ID",
// "Expected an array", "Missing integer type" or "Missing script or
// stylesheet URL".
[[nodiscard]] Result<std::string> write_export_page(const json::Value& document,
                                                    const PageRequest& request);

} // namespace kesmo::html_export
