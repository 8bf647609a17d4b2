#pragma once

// What the system pasteboard offers a paste on the stage: files and web
// addresses, SVG markup or text, read by type; whether it holds anything
// newer than the editor's own copy; and the file names given to pasted
// content. Nothing here changes the pasteboard.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <kesmo/app/platform/platform.hpp>
#include <kesmo/app/state/editor_clipboard.hpp>
#include <kesmo/error.hpp>
#include <kesmo/export/images/pasted_bitmaps.hpp>

namespace kesmo::app {

inline constexpr std::string_view file_url_type = "public.file-url";
inline constexpr std::string_view url_type = "public.url";
inline constexpr std::string_view svg_image_type = "public.svg-image";
inline constexpr std::string_view plain_text_type = "public.utf8-plain-text";
inline constexpr std::string_view png_image_type = "public.png";
inline constexpr std::string_view tiff_image_type = "public.tiff";

// A file path (in NFC) or a web address, one per pasteboard item.
struct PasteboardEntry {
    bool file = false;
    std::string text;
};

// The items of the file type, else of the address type: the lines of a
// URI list, "file:" lines becoming paths, "#" lines and blank lines
// skipped. None when neither type is offered.
[[nodiscard]] Result<std::optional<std::vector<PasteboardEntry>>>
read_pasteboard_urls(const Platform& platform);

// SVG bytes as text: UTF-16 after a byte-order mark or a "<" code unit (up
// to a zero unit), else UTF-8 without its mark up to a zero byte. Fails with
// "invalid utf-16: lone surrogate found" or "stream did not contain valid
// UTF-8".
[[nodiscard]] Result<std::string> decode_svg_bytes(std::string_view bytes);

// The SVG type's text, else the plain text, else none.
[[nodiscard]] Result<std::optional<std::string>> read_pasteboard_text(const Platform& platform);

// Trimmed, it starts with "<", ends with ">" and holds "<svg".
[[nodiscard]] bool looks_like_svg_markup(std::string_view text);

// A file name for pasted content taken from the entry (an address's last
// path segment, a path's last component): characters a file name cannot
// hold made "_", trailing dots and spaces dropped, a reserved device name
// prefixed with "_"; `fallback` when nothing is left.
[[nodiscard]] std::string safe_pasted_file_name(const std::optional<PasteboardEntry>& entry,
                                                std::string_view fallback);

// Whether the pasteboard holds something for the stage that is not the
// editor's own last copy (`copied`, as the editor clipboard holds it): a
// file or address of a kind the stage takes, SVG or text, or an image.
[[nodiscard]] Result<bool> read_canvas_pasteboard(const Platform& platform,
                                                  const EditorClipboardContent& copied);

// The same answer from the platform's last known offer, without reading the
// pasteboard: safe under any lock.
[[nodiscard]] bool offers_outside_paste(const Platform& platform,
                                        const EditorClipboardContent& copied);

// Whether a PNG or TIFF bitmap is offered.
[[nodiscard]] Result<bool> pasteboard_has_bitmap(const Platform& platform);

// The offered PNG when it decodes, else the offered TIFF (failing with
// "Cannot read the clipboard image"), else none.
[[nodiscard]] Result<std::optional<html_export::PastedBitmap>>
read_pasteboard_image(const Platform& platform);

// One read of the pasteboard for a paste on the stage. Files of a kind the
// stage takes win over a bitmap, and SVG text wins over it too; the bitmap
// is read only when `read_bitmap` is set, and stays in memory.
struct PastedContent {
    enum class Kind { nothing, text, files };
    Kind kind = Kind::nothing;
    std::string text;
    std::vector<std::string> paths;     // pasteboard order
    std::vector<std::string> addresses; // pasteboard order
    struct Bitmap {
        std::string name; // "tempImg.png", "tempImg.jpg", or after the first item
        std::vector<std::uint8_t> bytes;
    };
    std::optional<Bitmap> bitmap;
};
[[nodiscard]] Result<PastedContent> paste_clipboard_images(const Platform& platform,
                                                           bool read_bitmap);

} // namespace kesmo::app
