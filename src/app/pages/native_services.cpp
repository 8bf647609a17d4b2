#include <algorithm>
#include <cmath>

#include <kesmo/app/pages/native_services.hpp>
#include <kesmo/app/state/app.hpp>

namespace kesmo::app {

namespace {

constexpr const char* plain_type = "public.utf8-plain-text";
constexpr const char* html_type = "public.html";

json::Value text_answer(bool html, std::string value) {
    return json::Object{{"html", html}, {"value", std::move(value)}};
}

} // namespace

Result<json::Value> read_text_clipboard_body(CommandCall& call) {
    const std::string action = call.get<std::string>("action").value_or("");
    Platform& platform = call.app.platform;
    if (action == "available")
        return json::Value(KESMO_TRY(platform.pasteboard_read(plain_type)).has_value());
    if (action == "paste")
        if (auto html = KESMO_TRY(platform.pasteboard_read(html_type)))
            return text_answer(true, std::move(*html));
    if (action == "paste" || action == "plain")
        return text_answer(false, KESMO_TRY(platform.pasteboard_read(plain_type)).value_or(""));
    return fail("Unknown clipboard action");
}

std::string srgb_color_text(double red, double green, double blue) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text = "#";
    for (double component : {red, green, blue}) {
        const double clamped = std::isnan(component) ? 0.0 : std::clamp(component, 0.0, 1.0);
        const int value = std::clamp(static_cast<int>(std::round(clamped * 255.0)), 0, 255);
        text += digits[value >> 4];
        text += digits[value & 15];
    }
    return text;
}

void unpremultiply_rgba(std::span<std::uint8_t> pixels) {
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
        const unsigned alpha = pixels[i + 3];
        if (alpha == 0 || alpha == 255)
            continue;
        for (std::size_t c = 0; c < 3; ++c)
            pixels[i + c] = static_cast<std::uint8_t>(
                std::min(255u, (pixels[i + c] * 255u + alpha / 2) / alpha));
    }
}

} // namespace kesmo::app
