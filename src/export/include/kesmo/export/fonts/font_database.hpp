#pragma once

// The installed fonts, as one database of faces read once per process from
// fontconfig's list and completed from each file's own naming table. The
// export embeds or names the faces that texts use; the stage and the
// assistant's font tools list the families.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <kesmo/error.hpp>

namespace kesmo::html_export {

enum class FontStyle : std::uint8_t { normal, italic, oblique };

// One face of an installed font file.
struct FontFace {
    // In the database's order: fontconfig's names first, then those of the
    // file's naming table it lacked.
    std::vector<std::string> families;
    std::string postscript_name;
    FontStyle style = FontStyle::normal;
    // CSS weight (1 to 1000) and stretch (percent of the normal width).
    int weight = 400;
    int stretch = 100;
    std::filesystem::path file;
    // The face's index in its file (a collection holds several).
    std::uint32_t index = 0;
};

// What a text asks of a family.
struct FontQuery {
    std::string family;
    int weight = 400;
    int stretch = 100;
    FontStyle style = FontStyle::normal;
};

// Where the installed faces come from.
class FontSource {
public:
    virtual ~FontSource() = default;
    // Every face, in a stable order.
    [[nodiscard]] virtual std::vector<FontFace> faces() = 0;
};

// The faces fontconfig lists with its configuration (FONTCONFIG_FILE when
// set), ordered by file and index.
[[nodiscard]] std::unique_ptr<FontSource> fontconfig_source();

class FontDatabase {
public:
    explicit FontDatabase(std::vector<FontFace> faces) : m_faces(std::move(faces)) {}

    [[nodiscard]] const std::vector<FontFace>& faces() const { return m_faces; }

    // The family name as the database spells it: the first name of any face,
    // in database order, equal to `family` in Unicode lower case.
    [[nodiscard]] const std::string* find_family(std::string_view family) const;

    // Among the faces that carry exactly the query's family, the one CSS
    // font matching picks (stretch, then style, then weight); none when no
    // face carries it.
    [[nodiscard]] const FontFace* best_match(const FontQuery& query) const;

private:
    std::vector<FontFace> m_faces;
};

// The database of a source: each face's names completed from its file
// (consecutive faces of one file read it once; an unreadable file keeps the
// names it had).
[[nodiscard]] FontDatabase build_font_database(FontSource& source);

// The installed fonts' database, built on first use (callers meanwhile
// wait) and never changed afterwards.
[[nodiscard]] const FontDatabase& system_font_database();

// The first family name of every installed face, without names starting
// with ".", sorted by bytes, each once.
[[nodiscard]] std::vector<std::string> list_system_font_families();

// The family names (name id 1) of a face's naming table that decode as
// Unicode, in table order, repeats included; none when the data is no font
// face at that index.
[[nodiscard]] std::vector<std::string> face_family_names(std::span<const std::uint8_t> data,
                                                         std::uint32_t index);

// Whether a database name is the lower-cased family.
[[nodiscard]] bool family_name_matches(std::string_view lower_family, std::string_view name);

// The largest font file read.
inline constexpr std::uint64_t font_file_cap = 512ull * 1024 * 1024;

} // namespace kesmo::html_export
