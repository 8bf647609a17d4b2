/*
 * Prepares one face for use on a web page: WOFF data if embedding is asked for and allowed, and
 * local() sources from the font's own names. prepare_web_font reads the permission from the OS/2
 * table and, for a collection, has standalone_collection_face cut the face out as a font of its
 * own before encoding. Without WOFF data the names decide whether a rule is of use at all. The
 * read and write helpers handle the big-endian numbers of font files and test no bounds, so sizes
 * are checked before they are called.
 */
#include <algorithm>

#include <kesmo/export/fonts/web_font.hpp>
#include <kesmo/export/names/css_string.hpp>
#include <kesmo/export/woff/woff.hpp>
#include <kesmo/text/normalization.hpp>
#include <kesmo/text/unicode.hpp>
#include <kesmo/text/utf8.hpp>

#include "fonts/code_points.hpp"
#include "fonts/sfnt_face.hpp"

namespace kesmo::html_export {

namespace {

constexpr std::uint16_t family_id = 1;
constexpr std::uint16_t full_name_id = 4;
constexpr std::uint16_t postscript_id = 6;
constexpr std::uint16_t typographic_family_id = 16;
constexpr std::uint32_t adjustment_constant = 0xB1B0AFBA;

std::uint32_t read32(std::span<const std::uint8_t> data, std::size_t at) {
    return std::uint32_t(data[at]) << 24 | std::uint32_t(data[at + 1]) << 16 |
           std::uint32_t(data[at + 2]) << 8 | data[at + 3];
}

std::uint16_t read16(std::span<const std::uint8_t> data, std::size_t at) {
    return static_cast<std::uint16_t>(data[at] << 8 | data[at + 1]);
}

void write32(std::vector<std::uint8_t>& data, std::size_t at, std::uint32_t value) {
    data[at] = static_cast<std::uint8_t>(value >> 24);
    data[at + 1] = static_cast<std::uint8_t>(value >> 16);
    data[at + 2] = static_cast<std::uint8_t>(value >> 8);
    data[at + 3] = static_cast<std::uint8_t>(value);
}

// Adds up big-endian 32-bit words, wrapping at 2^32. Up to three bytes at the end would be left
// out, so callers pass data padded to a multiple of four.
std::uint32_t checksum(std::span<const std::uint8_t> data) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 4 <= data.size(); i += 4)
        sum += read32(data, i);
    return sum;
}

// Whether the OS/2 table's fsType lets the face be embedded.
bool embedding_allowed(const std::vector<std::uint8_t>& os2) {
    // A table too short for a field reads as 0 for it, and an fsType of 0 means no restriction.
    const std::uint16_t version = os2.size() >= 2 ? read16(os2, 0) : 0;
    const std::uint16_t fs_type = os2.size() >= 10 ? read16(os2, 8) : 0;
    // Bit 9 permits embedding bitmaps only. It has a meaning from version 2 on, so older tables
    // are not judged by it.
    if (version >= 2 && os2.size() >= 10 && (fs_type & 0x0200) != 0)
        return false;
    const std::uint16_t usage = fs_type & 0x000F;
    // From version 3 on the usage bits exclude each other, so the value must match exactly.
    // Earlier fonts may set several, and the most generous one counts: 6 is refused in version 3
    // but allowed in version 1.
    if (version >= 3)
        return usage == 0 || usage == 4 || usage == 8;
    return usage == 0 || (usage & 0x4) != 0 || (usage & 0x8) != 0;
}

bool is_word_character(char32_t c) {
    return c == '_' || text::is_alphanumeric(c);
}

// Whether the text holds a style word as a whole word.
bool names_a_style(std::string_view lower) {
    static constexpr std::string_view words[] = {
        "light",    "black",    "heavy",     "italic", "medium", "narrow", "oblique", "semibold",
        "demibold", "expanded", "condensed", "bold",   "thin",   "book",   "wide"};
    std::string word;
    bool found = false;
    // Runs at each separator. `|=` keeps an earlier hit, and the empty word between two separators
    // matches nothing. Words are compared whole, so "sans light" counts and "lightning" does not.
    auto judge = [&] {
        found |= std::find(std::begin(words), std::end(words), word) != std::end(words);
        word.clear();
    };
    fonts::for_each_code_point(lower, [&](char32_t c, std::string_view bytes) {
        if (is_word_character(c))
            word.append(bytes);
        else
            judge();
    });
    // The last word has no separator behind it and is judged here.
    judge();
    return found;
}

} // namespace

std::optional<std::vector<std::uint8_t>>
standalone_collection_face(std::span<const std::uint8_t> data, std::uint32_t index) {
    // 1. The collection's entry for the face.
    const std::uint64_t entry = 12 + 4 * std::uint64_t(index);
    // The entry for face 2 starts at 12 + 4 * 2 = 20, so 24 bytes are needed. Offsets are held in
    // 64 bits so that sums of 32-bit values cannot wrap past the checks.
    if (data.size() < entry + 4)
        return std::nullopt;
    const std::uint64_t directory = read32(data, entry);
    if (directory + 12 > data.size())
        return std::nullopt;
    const std::uint16_t tables = read16(data, directory + 4);
    const std::uint64_t directory_size = 12 + 16 * std::uint64_t(tables);
    if (directory + directory_size > data.size())
        return std::nullopt;
    // 2. and 3. The directory, then each table padded to 4 bytes.
    std::vector<std::uint8_t> font(data.begin() + static_cast<std::ptrdiff_t>(directory),
                                   data.begin() +
                                       static_cast<std::ptrdiff_t>(directory + directory_size));
    std::optional<std::size_t> head;
    for (std::uint16_t t = 0; t < tables; ++t) {
        // A record holds tag, checksum, offset and length at bytes 0, 4, 8 and 12. Offset and
        // checksum are rewritten in the copy; the length stays without padding.
        const std::size_t record = 12 + 16 * std::size_t(t);
        const std::uint64_t offset = read32(font, record + 8);
        const std::uint64_t length = read32(font, record + 12);
        if (offset + length > data.size())
            return std::nullopt;
        const std::size_t at = font.size();
        // Rounds up to a multiple of four: 10 becomes 13 & ~3 = 12.
        const std::uint64_t padded = (length + 3) & ~std::uint64_t(3);
        // Tested before copying, because records may share bytes in a collection and the result
        // can outgrow the input.
        if (at + padded > web_font_size_limit)
            return std::nullopt;
        font.insert(font.end(), data.begin() + static_cast<std::ptrdiff_t>(offset),
                    data.begin() + static_cast<std::ptrdiff_t>(offset + length));
        font.resize(at + padded, 0);
        write32(font, record + 8, static_cast<std::uint32_t>(at));
        if (read32(font, record) == 0x68656164) { // 'head'
            if (length < 12)
                return std::nullopt;
            // The adjustment must be zero while the sums are taken, both for this table's checksum
            // and for that of the whole font. It occupies bytes 8 to 11, hence the length check of
            // 12.
            write32(font, at + 8, 0);
            head = at;
        }
        write32(font, record + 4,
                checksum(std::span<const std::uint8_t>(font).subspan(at, padded)));
    }
    // 4. The whole font's adjustment.
    if (!head)
        return std::nullopt;
    // Comes last, as the sum also covers the directory with its new offsets and checksums. The
    // unsigned subtraction may wrap; with the result in place the whole font adds up to the
    // constant.
    write32(font, *head + 8, adjustment_constant - checksum(font));
    return font;
}

std::optional<WebFontFace> prepare_web_font(std::span<const std::uint8_t> data, std::uint32_t index,
                                            std::string_view family, bool embed) {
    // 1. The face.
    const std::optional<fonts::SfntFace> face = fonts::SfntFace::open(data, index);
    if (!face)
        return std::nullopt;

    // 2. to 6. The WOFF data, when the face may and can be embedded.
    WebFontFace prepared;
    // Loaded only when embedding is asked for. A face without this table gives no permission and
    // is not embedded.
    const std::optional<std::vector<std::uint8_t>> os2 = embed ? face->table("OS/2") : std::nullopt;
    if (os2 && embedding_allowed(*os2) && data.size() <= web_font_size_limit) {
        std::optional<std::vector<std::uint8_t>> standalone;
        const bool collection = data.size() >= 4 && read32(data, 0) == 0x74746366; // 'ttcf'
        if (collection)
            standalone = standalone_collection_face(data, index);
        if (!collection || standalone) {
            // The span owns nothing: it views either `standalone` or the caller's data, and both
            // last through the encoding.
            const std::span<const std::uint8_t> sfnt = standalone ? *standalone : data;
            // A failed encoding is not an error; `woff` stays empty and the names below decide.
            if (Result<WoffData> woff = encode_woff(sfnt, 1, 0, 15))
                prepared.woff = std::move(woff->bytes);
        }
    }

    // 7. to 9. The names, and whether a rule is needed at all.
    const std::optional<std::string> full_name = face->name(full_name_id);
    // The typographic family leaves out style words that the plain family name may carry, so it is
    // preferred where the font has one.
    std::optional<std::string> face_family = face->name(typographic_family_id);
    if (!face_family)
        face_family = face->name(family_id);
    const std::optional<std::string> postscript = face->name(postscript_id);
    if (!prepared.woff) {
        if (!full_name || !face_family)
            return std::nullopt;
        const std::string lower = text::unicode_lowercase(*face_family);
        // A browser finds an installed family by its own name, so a rule would add nothing. For a
        // requested "Sans" found as "Sans" there is none, while "Sans Light" keeps its rule
        // because of the style word.
        if (lower == text::unicode_lowercase(family) && !names_a_style(lower))
            return std::nullopt;
    }
    if (full_name)
        prepared.local_sources.push_back("local(" + css_string(*full_name) + ")");
    // Browsers differ in whether local() looks up the full or the PostScript name, so both are
    // given unless they are equal.
    if (postscript && (!full_name || *postscript != *full_name))
        prepared.local_sources.push_back("local(" + css_string(*postscript) + ")");
    return prepared;
}

} // namespace kesmo::html_export
