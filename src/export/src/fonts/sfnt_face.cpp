/*
 * Opens one face of in-memory font data through FreeType and gives out its names and raw tables.
 * open walks the naming table once and stores the decoded records, so later name lookups need no
 * FreeType call, while table loads on demand. The FreeType handles sit behind a unique_ptr, so
 * moving a face only passes on their ownership.
 */
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_TABLES_H

#include <kesmo/text/utf8.hpp>

#include "fonts/sfnt_face.hpp"

namespace kesmo::html_export::fonts {

namespace {

constexpr FT_UShort unicode_platform = 0;
constexpr FT_UShort windows_platform = 3;
constexpr std::uint16_t us_english = 1033;

// UTF-16BE to UTF-8; none for an odd length or an unpaired surrogate.
std::optional<std::string> decode_utf16be(const FT_Byte* bytes, FT_UInt length) {
    if (length % 2 != 0)
        return std::nullopt;
    std::string text;
    for (FT_UInt i = 0; i < length; i += 2) {
        char32_t unit = static_cast<char32_t>(bytes[i] << 8 | bytes[i + 1]);
        // A low surrogate met here has no partner, because the second half of a valid pair is
        // skipped below.
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            return std::nullopt;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 3 >= length)
                return std::nullopt;
            const char32_t low = static_cast<char32_t>(bytes[i + 2] << 8 | bytes[i + 3]);
            if (low < 0xDC00 || low > 0xDFFF)
                return std::nullopt;
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        text::append_code_point(text, unit);
    }
    return text;
}

} // namespace

struct SfntFace::Handles {
    FT_Library library = nullptr;
    FT_Face face = nullptr;

    // The face belongs to the library and must go first. The null checks cover an open that
    // stopped halfway.
    ~Handles() {
        if (face != nullptr)
            FT_Done_Face(face);
        if (library != nullptr)
            FT_Done_FreeType(library);
    }
};

// The members are defined here because unique_ptr needs the complete Handles to delete it.
SfntFace::SfntFace(std::unique_ptr<Handles> handles) : m_handles(std::move(handles)) {}
SfntFace::SfntFace(SfntFace&&) noexcept = default;
SfntFace& SfntFace::operator=(SfntFace&&) noexcept = default;
SfntFace::~SfntFace() = default;

std::optional<SfntFace> SfntFace::open(std::span<const std::uint8_t> data, std::uint32_t index) {
    // A library per face: FreeType's libraries are not shared across threads.
    auto handles = std::make_unique<Handles>();
    // FreeType reads the bits above the low 16 as a named instance, so a larger index is refused.
    // The size must fit FreeType's signed long.
    if (FT_Init_FreeType(&handles->library) != 0 || index > 0xFFFF ||
        data.size() > static_cast<std::size_t>(LONG_MAX))
        return std::nullopt;
    // FreeType works on the caller's bytes in place and makes no copy.
    if (FT_New_Memory_Face(handles->library, data.data(), static_cast<FT_Long>(data.size()),
                           static_cast<FT_Long>(index), &handles->face) != 0)
        return std::nullopt;
    SfntFace face(std::move(handles));
    const FT_UInt count = FT_Get_Sfnt_Name_Count(face.m_handles->face);
    for (FT_UInt i = 0; i < count; ++i) {
        FT_SfntName record;
        // A record that cannot be fetched or decoded is dropped without failing the face. A font
        // with no naming table just has no names.
        if (FT_Get_Sfnt_Name(face.m_handles->face, i, &record) != 0)
            continue;
        if (record.platform_id != unicode_platform && record.platform_id != windows_platform)
            continue;
        if (std::optional<std::string> text = decode_utf16be(record.string, record.string_len))
            face.m_names.push_back({record.name_id, record.language_id, std::move(*text)});
    }
    return face;
}

std::optional<std::string> SfntFace::name(std::uint16_t name_id) const {
    const NameRecord* first = nullptr;
    for (const NameRecord& record : m_names) {
        if (record.name_id != name_id)
            continue;
        // US English ends the search at once; `first` is only the fallback, so the scan goes on
        // after setting it.
        if (record.language_id == us_english)
            return record.text;
        if (first == nullptr)
            first = &record;
    }
    if (first == nullptr)
        return std::nullopt;
    return first->text;
}

std::optional<std::vector<std::uint8_t>> SfntFace::table(std::string_view tag) const {
    if (tag.size() != 4)
        return std::nullopt;
    // Packs the four characters with the first one highest: "OS/2" becomes 0x4F532F32.
    const FT_ULong code = FT_MAKE_TAG(tag[0], tag[1], tag[2], tag[3]);
    FT_ULong length = 0;
    // With no buffer and a length of 0 the call only reports the table's size; the second call
    // fills the buffer.
    if (FT_Load_Sfnt_Table(m_handles->face, code, 0, nullptr, &length) != 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes(length);
    // An empty table skips the second call and comes back as an empty vector, distinct from none.
    if (length > 0 && FT_Load_Sfnt_Table(m_handles->face, code, 0, bytes.data(), &length) != 0)
        return std::nullopt;
    return bytes;
}

} // namespace kesmo::html_export::fonts
