#pragma once

// One request to a document's stage page server. The server answers only
// GET requests that name its own address in Host (127.0.0.1 and the port,
// byte for byte) and start with its token prefix; anything else is an empty
// 404, so that no other page or local program learns what it holds. It
// serves:
//   - "system-fonts.json": the installed font families;
//   - "scenes.json", and "scene-<id>.json" as a range of the same text;
//   - the stage page's own files from the stage folder (a fixed list of
//     names), and "resources/..." from the stage data's temporary folder,
//     with single byte ranges.
// Every answer carries "X-Content-Type-Options: nosniff"; every file answer
// a content-security policy, stricter for resources.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <kesmo/app/stage/stage_data.hpp>
#include <quickserve/quickserve.hpp>

namespace kesmo::app {

// What every request of one server sees.
struct CanvasEndpoint {
    std::string host;                   // "127.0.0.1:<port>"
    std::string prefix;                 // "/" + 32 hexadecimal digits + "/"
    std::filesystem::path stage_folder; // canonical
    std::shared_ptr<SharedCanvasData> data;
    std::function<std::vector<std::string>()> font_families = list_system_font_families;
};

// The page policy of the stage's own files and the sandboxing policy of
// the project's resources.
inline constexpr std::string_view stage_page_policy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' "
    "data: blob:; media-src 'self' blob:; font-src 'self' data:; object-src 'none'; frame-src "
    "'self'; base-uri 'none'";
inline constexpr std::string_view stage_resource_policy =
    "sandbox allow-scripts; default-src 'self' data: blob:; script-src 'self' 'unsafe-inline'; "
    "style-src 'self' 'unsafe-inline'; object-src 'none'; base-uri 'none'";

// Answers the request; every outcome is an HTTP answer.
void handle_canvas_request(const CanvasEndpoint& endpoint, quickserve::HttpRequest request);

// Sends an answer of the stage server, with the nosniff header added.
void respond_stage(quickserve::HttpRequest&& request, quickserve::HttpResponse response);

// The first path component names what is served; these alone are allowed.
[[nodiscard]] bool is_stage_file_name(std::string_view first_component);

} // namespace kesmo::app
