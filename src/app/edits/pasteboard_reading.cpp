/*
 * Reads the platform's pasteboard and turns it into something the editor can paste: files and
 * addresses, text, or an encoded bitmap. Two questions about whether the stage can take the
 * content share stage_takes_offer; one reads the live data and the other answers from the kept
 * offer, and both say no while the editor's own copy is current. The paste itself runs through
 * paste_clipboard_images, which collects the entries, then weighs a file for the stage against SVG
 * markup and a bitmap. File names taken from entries pass through safe_pasted_file_name.
 */
#include <algorithm>
#include <array>
#include <filesystem>
#include <span>

#include <kesmo/app/edits/pasteboard_reading.hpp>
#include <kesmo/http/url.hpp>
#include <kesmo/project/model/resources/resource_files.hpp>
#include <kesmo/text/ascii.hpp>
#include <kesmo/text/normalization.hpp>
#include <kesmo/text/utf8.hpp>

namespace kesmo::app {

namespace {

using project::ResourceKind;

// The result is a view into text, so the source must outlive it. For " ab " the first kept index
// is 1 and the last is 2, giving length 2 - 1 + 1 = 2.
std::string_view trimmed(std::string_view text) {
    constexpr std::string_view space = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// The path of a local "file:" address, percent escapes decoded.
std::optional<std::string> file_url_path(std::string_view line) {
    if (!line.starts_with("file:"))
        return std::nullopt;
    std::string_view rest = line.substr(5);
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const auto slash = rest.find('/');
        const std::string_view host = rest.substr(0, slash);
        // Just an empty host or "localhost" means this machine; another host, or no slash after
        // the host, gives no path.
        if (slash == std::string_view::npos || (!host.empty() && host != "localhost"))
            return std::nullopt;
        rest.remove_prefix(slash);
    }
    // The form without a double slash arrives here directly, so a relative path is turned away at
    // this point.
    if (!rest.starts_with("/"))
        return std::nullopt;
    return text::percent_decoded(rest);
}

// Stops at the first zero unit and ignores an odd last byte.
Result<std::string> decode_utf16(std::string_view bytes, bool little) {
    std::vector<char16_t> units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        const char16_t unit =
            little ? static_cast<char16_t>(a | (b << 8)) : static_cast<char16_t>((a << 8) | b);
        if (unit == 0)
            break;
        units.push_back(unit);
    }
    std::string decoded;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        // A high surrogate joins with the low one after it: D83D DE00 gives 0x10000 + (0x3D << 10)
        // + 0x200 = 0x1F600. The extra step of i then skips the second half.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            text::append_code_point(decoded,
                                    0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit < 0xE000) {
            // Reached by a high surrogate with no low one after it, or by a low one on its own.
            return fail("invalid utf-16: lone surrogate found");
        } else {
            text::append_code_point(decoded, unit);
        }
    }
    return decoded;
}

// Works by exclusion, so a kind added to ResourceKind later is accepted until it is listed here.
bool stage_takes(ResourceKind kind) {
    return kind != ResourceKind::font && kind != ResourceKind::html_package &&
           kind != ResourceKind::misc;
}

// The kind an entry names: of a path, of an address's path, else of its text.
ResourceKind entry_kind(const PasteboardEntry& entry) {
    // An address is judged by its path alone, so a query after the file name does not hide the
    // extension.
    if (!entry.file)
        if (const auto url = http::parse_url(entry.text))
            return project::resource_kind_for_extension(url->path);
    return project::resource_kind_for_extension(entry.text);
}

// The part before the first dot decides, in any case, so "NUL.tar.gz" is reserved. "com1" is too,
// but "com" and "com10" are not.
bool is_reserved_device(const std::string& name) {
    const auto dot = name.find('.');
    const std::string stem = text::ascii_lowercase(std::string_view(name).substr(0, dot));
    if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul")
        return true;
    if (!stem.starts_with("com") && !stem.starts_with("lpt"))
        return false;
    // The prefix check above guarantees three characters to drop. The superscript digits take more
    // than one byte in UTF-8, hence the comparison with whole strings.
    const std::string_view rest = std::string_view(stem).substr(3);
    return (rest.size() == 1 && rest[0] >= '0' && rest[0] <= '9') || rest == "\u00B9" ||
           rest == "\u00B2" || rest == "\u00B3";
}

// Alternatives without a change count, such as the empty one, give 0.
std::uint64_t change_count_of(const EditorClipboardContent& content) {
    return std::visit(
        [](const auto& entry) -> std::uint64_t {
            if constexpr (requires { entry.change_count; })
                return entry.change_count;
            else
                return 0;
        },
        content);
}

// The entries of the file type's data, else of the address type's, read
// through `read` (a type's data or none).
template <class Read>
Result<std::optional<std::vector<PasteboardEntry>>> urls_of(Read&& read) {
    auto data = KESMO_TRY(read(file_url_type));
    if (!data)
        data = KESMO_TRY(read(url_type));
    // No data of either type gives an empty optional, which differs from data without usable
    // lines: that gives an empty list, and stage_takes_offer treats the two differently.
    if (!data)
        return std::nullopt;
    std::vector<PasteboardEntry> entries;
    std::string_view rest = *data;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const std::string_view line = trimmed(rest.substr(0, end));
        // A last line without a line break leaves rest empty, which ends the loop.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.empty() || line.starts_with("#"))
            continue;
        // Paths that are valid UTF-8 are brought to composed form (NFC); other bytes are kept as
        // they are, since they cannot be normalized as text.
        if (auto path = file_url_path(line))
            entries.push_back({true, text::is_valid_utf8(*path) ? text::to_nfc(*path) : *path});
        else
            entries.push_back({false, std::string(line)});
    }
    return entries;
}

// Whether what `read` finds is something for the stage: a file or address of
// a kind it takes, else SVG or text, else an image. The live pasteboard and
// its kept offer answer through the same rule.
template <class Read>
Result<bool> stage_takes_offer(Read&& read) {
    // Once there is a list, even an empty one, it alone decides, and text and images are not asked
    // for.
    if (auto entries = KESMO_TRY(urls_of(read)))
        return std::any_of(entries->begin(), entries->end(), [](const PasteboardEntry& entry) {
            return stage_takes(entry_kind(entry));
        });
    // Just the presence of a type counts here, not its content. offers_outside_paste depends on
    // this.
    for (std::string_view type : {svg_image_type, plain_text_type, png_image_type, tiff_image_type})
        if (KESMO_TRY(read(type)))
            return true;
    return false;
}

// True while the pasteboard still has the change count noted with the editor's copy. The empty
// state is ruled out first, because its count of 0 could equal a real one.
bool own_copy(std::uint64_t change_count, const EditorClipboardContent& copied) {
    return !std::holds_alternative<std::monostate>(copied) &&
           change_count_of(copied) == change_count;
}

} // namespace

Result<std::optional<std::vector<PasteboardEntry>>> read_pasteboard_urls(const Platform& platform) {
    return urls_of(
        [&](std::string_view type) { return platform.pasteboard_read(std::string(type)); });
}

// Tries a UTF-16 byte order mark, then a "<" stored as UTF-16 without a mark, and finally UTF-8.
Result<std::string> decode_svg_bytes(std::string_view bytes) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() >= 2 &&
        ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
        // At most one byte follows the mark, which is less than one UTF-16 unit, so the text is
        // empty.
        if (bytes.size() <= 3)
            return std::string();
        return decode_utf16(bytes.substr(2), byte(0) == 0xFF);
    }
    // 0x3C is "<". A zero after it means little-endian, a zero before it big-endian; there is no
    // mark to strip.
    if (bytes.size() >= 2 &&
        ((byte(0) == 0x3C && byte(1) == 0) || (byte(0) == 0 && byte(1) == 0x3C)))
        return decode_utf16(bytes, byte(0) == 0x3C);
    if (bytes.size() > 2 && bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    // Cutting at the first zero byte has to wait until UTF-16 is ruled out, because ASCII
    // characters in that encoding contain zero bytes.
    bytes = bytes.substr(0, bytes.find('\0'));
    if (!text::is_valid_utf8(bytes))
        return fail("stream did not contain valid UTF-8");
    return std::string(bytes);
}

// SVG data has priority over plain text. If it is present but cannot be decoded, the error is
// returned and the plain text is not tried.
Result<std::optional<std::string>> read_pasteboard_text(const Platform& platform) {
    if (auto svg = KESMO_TRY(platform.pasteboard_read(std::string(svg_image_type))))
        return std::optional<std::string>(KESMO_TRY(decode_svg_bytes(*svg)));
    return platform.pasteboard_read(std::string(plain_text_type));
}

// A test on the text's outline, not a parse: "<svg" may come later, so an XML declaration in front
// is accepted.
bool looks_like_svg_markup(std::string_view text) {
    const std::string_view markup = trimmed(text);
    return !markup.empty() && markup.starts_with("<") && markup.ends_with(">") &&
           markup.find("<svg") != std::string_view::npos;
}

// Builds a file name from an entry's last path part. For a file named " con.txt. ", the trailing
// space and dot go, then the leading space, and the device name gets a prefix: "_con.txt".
std::string safe_pasted_file_name(const std::optional<PasteboardEntry>& entry,
                                  std::string_view fallback) {
    // 1-2. The candidate, after its last backslash.
    std::string name;
    if (entry && entry->file) {
        const auto slash = entry->text.rfind('/');
        text::append_lossy_utf8(name, slash == std::string::npos ? entry->text
                                                                 : entry->text.substr(slash + 1));
    } else if (entry) {
        if (const auto url = http::parse_url(entry->text)) {
            const auto slash = url->path.rfind('/');
            // Decoding follows the split, so an escaped slash stays in the name and becomes an
            // underscore below. A path without a slash is used whole, since npos + 1 wraps to 0.
            text::append_lossy_utf8(name, text::percent_decoded(url->path.substr(slash + 1)));
        }
    }
    if (const auto backslash = name.rfind('\\'); backslash != std::string::npos)
        name.erase(0, backslash + 1);
    // 3. What a file name cannot hold.
    for (char& c : name)
        if (std::string_view("<>:\"/|?*").find(c) != std::string_view::npos ||
            static_cast<unsigned char>(c) < 0x20)
            c = '_';
    // 4. Trailing dots and spaces, then white space.
    while (!name.empty() && (name.back() == '.' || name.back() == ' '))
        name.pop_back();
    // Tabs and line breaks are underscores by now and trailing spaces are gone, so this removes
    // leading spaces. It must precede the device check, which would miss " con".
    name = std::string(trimmed(name));
    // 5-6. Device names, and the fallback.
    if (is_reserved_device(name))
        name = "_" + name;
    // The fallback is returned as given, without passing through the steps above.
    return name.empty() ? std::string(fallback) : name;
}

Result<bool> read_canvas_pasteboard(const Platform& platform,
                                    const EditorClipboardContent& copied) {
    if (own_copy(platform.pasteboard_change_count(), copied))
        return false;
    return stage_takes_offer(
        [&](std::string_view type) { return platform.pasteboard_read(std::string(type)); });
}

// Answers the same question as read_canvas_pasteboard, but from the offer, without calling
// pasteboard_read. An error counts as no.
bool offers_outside_paste(const Platform& platform, const EditorClipboardContent& copied) {
    if (own_copy(platform.pasteboard_change_count(), copied))
        return false;
    const PasteboardOffer offer = platform.pasteboard_offer();
    // Only the address types' data is kept; the others need only be offered.
    const auto read = [&](std::string_view type) -> Result<std::optional<std::string>> {
        if (const auto it = offer.addresses.find(std::string(type)); it != offer.addresses.end())
            return std::optional(it->second);
        // A type that is offered without kept data answers with an empty string, which is enough
        // where just presence is tested.
        if (std::find(offer.types.begin(), offer.types.end(), type) != offer.types.end())
            return std::optional(std::string());
        return std::optional<std::string>();
    };
    const auto takes = stage_takes_offer(read);
    return takes && *takes;
}

// The data is not decoded here, so true does not promise that read_pasteboard_image will find a
// picture.
Result<bool> pasteboard_has_bitmap(const Platform& platform) {
    for (std::string_view type : {png_image_type, tiff_image_type})
        if (KESMO_TRY(platform.pasteboard_read(std::string(type))))
            return true;
    return false;
}

Result<std::optional<html_export::PastedBitmap>> read_pasteboard_image(const Platform& platform) {
    // The span borrows the string's bytes, so the string has to live until decoding is done.
    const auto as_bytes = [](const std::string& data) {
        return std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    };
    // PNG that does not decode is passed over for the TIFF.
    if (const auto png = KESMO_TRY(platform.pasteboard_read(std::string(png_image_type))))
        if (auto bitmap = html_export::decode_pasted_png(as_bytes(*png)))
            return std::optional(std::move(*bitmap));
    // The TIFF is the last choice, so a failure to decode it is returned as an error, unlike one
    // in the PNG.
    if (const auto tiff = KESMO_TRY(platform.pasteboard_read(std::string(tiff_image_type))))
        return std::optional(KESMO_TRY(html_export::decode_pasted_tiff(as_bytes(*tiff))));
    return std::nullopt;
}

// Callers that pass false for read_bitmap get the paths and addresses without the picture being
// decoded.
Result<PastedContent> paste_clipboard_images(const Platform& platform, bool read_bitmap) {
    PastedContent content;
    const auto entries = KESMO_TRY(read_pasteboard_urls(platform));
    const bool offered = entries && !entries->empty();
    const bool has_bitmap = KESMO_TRY(pasteboard_has_bitmap(platform));
    // Text is considered on its own just when there are neither entries nor a bitmap. If there is
    // no text either, the default content is returned.
    if (!offered && !has_bitmap) {
        if (auto text = KESMO_TRY(read_pasteboard_text(platform))) {
            content.kind = PastedContent::Kind::text;
            content.text = std::move(*text);
        }
        return content;
    }
    content.kind = PastedContent::Kind::files;
    bool stage_file = false;
    if (entries)
        for (const PasteboardEntry& entry : *entries) {
            (entry.file ? content.paths : content.addresses).push_back(entry.text);
            // Just local files count here; an address, whatever its kind, does not keep the bitmap
            // from being used.
            stage_file = stage_file || (entry.file && stage_takes(entry_kind(entry)));
        }
    // A file the stage can take has priority over a bitmap offered with it.
    if (!has_bitmap || stage_file)
        return content;
    // Markup replaces everything collected so far: the new content carries no paths or addresses.
    // Other text is ignored in favour of the bitmap.
    if (auto text = KESMO_TRY(read_pasteboard_text(platform)); text && looks_like_svg_markup(*text))
        return PastedContent{PastedContent::Kind::text, std::move(*text), {}, {}, std::nullopt};
    if (!read_bitmap)
        return content;
    const auto bitmap = KESMO_TRY(read_pasteboard_image(platform));
    // The bitmap types were present, but the PNG did not decode and there was no TIFF, so the
    // paste comes back as default content.
    if (!bitmap)
        return PastedContent{};
    html_export::EncodedBitmap encoded = KESMO_TRY(html_export::encode_pasted_bitmap(*bitmap));
    const std::string_view fallback = encoded.png ? "tempImg.png" : "tempImg.jpg";
    std::string name(fallback);
    if (offered) {
        // The first item's name, with the extension of what the bytes are:
        // a font's or a page's name would otherwise hide the picture.
        const std::string named = safe_pasted_file_name(entries->front(), fallback);
        const std::string extension = encoded.png ? ".png" : ".jpg";
        const std::filesystem::path path(named);
        const std::string current = text::ascii_lowercase(path.extension().string());
        // The comparison uses the lowercased extension, so "A.JPEG" keeps its name for JPEG bytes.
        // For PNG bytes, "report.ttf" becomes "report.png".
        const bool kept = encoded.png ? current == ".png" : current == ".jpg" || current == ".jpeg";
        name = kept ? named : path.stem().string() + extension;
    }
    // The bitmap joins the paths and addresses already collected, and the kind stays files.
    content.bitmap = PastedContent::Bitmap{std::move(name), std::move(encoded.bytes)};
    return content;
}

} // namespace kesmo::app
