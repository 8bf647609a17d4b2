#include <algorithm>
#include <cmath>
#include <cstring>

#include <lcms2.h>

#include <kesmo/app/documents/editor_clipboard.hpp>
#include <kesmo/app/documents/pasteboard_reading.hpp>
#include <kesmo/app/pages/native_services.hpp>
#include <kesmo/app/shell/labels.hpp>
#include <kesmo/app/state/app.hpp>
#include <kesmo/app/state/states.hpp>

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

Result<json::Value> read_canvas_clipboard_body(CommandCall& call) {
    App& app = call.app;
    auto sessions = lock_shared(app.states.get<SessionMap>().shared);
    const auto it = sessions->find(session_label(call.label));
    if (it == sessions->end())
        return fail("Editor closed");
    const Session& session = it->second;
    KESMO_TRY(check_page_route(session, call.label, *call.get<std::string>("document"),
                               *call.get<std::string>("page")));
    if (!call.label.starts_with("editor-") || !session.current_scene ||
        call.get<std::int64_t>("scene") != session.current_scene || !session.editable())
        return fail("The displayed scene changed");
    if (!KESMO_TRY(read_canvas_pasteboard(app.platform, clipboard_content(session))))
        return json::Value();
    const PastedContent content = KESMO_TRY(paste_clipboard_images(app.platform, false));
    if (content.kind == PastedContent::Kind::text)
        return json::Value(content.text);
    if (content.kind == PastedContent::Kind::files)
        return json::Value(json::Object{{"files", true}});
    return json::Value();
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

const std::string& srgb_icc_profile() {
    static const std::string profile = [] {
        std::string bytes;
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        if (srgb == nullptr)
            return bytes;
        cmsUInt32Number size = 0;
        if (cmsSaveProfileToMem(srgb, nullptr, &size) && size > 0) {
            bytes.resize(size);
            if (!cmsSaveProfileToMem(srgb, bytes.data(), &size))
                bytes.clear();
        }
        cmsCloseProfile(srgb);
        return bytes;
    }();
    return profile;
}

Result<SnapshotBitmap> snapshot_from_argb32(std::span<const std::uint8_t> data, std::size_t stride,
                                            std::uint32_t width, std::uint32_t height) {
    const std::size_t row = std::size_t{width} * 4;
    if (stride < row || (height > 0 && data.size() < stride * (height - 1) + row))
        return fail("Unexpected snapshot bitmap layout");
    SnapshotBitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.rgba.resize(row * height);
    std::uint8_t* out = bitmap.rgba.data();
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint32_t word = 0;
            std::memcpy(&word, data.data() + y * stride + std::size_t{x} * 4, 4);
            *out++ = static_cast<std::uint8_t>(word >> 16);
            *out++ = static_cast<std::uint8_t>(word >> 8);
            *out++ = static_cast<std::uint8_t>(word);
            *out++ = static_cast<std::uint8_t>(word >> 24);
        }
    unpremultiply_rgba(bitmap.rgba);
    bitmap.icc_profile = srgb_icc_profile();
    return bitmap;
}

} // namespace kesmo::app
