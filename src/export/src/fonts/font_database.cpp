/*
 * Builds a list of font faces from a source and picks the face that fits a wanted family, stretch,
 * style and weight. build_font_database takes the source's faces and adds the family names found
 * in the font files themselves, so a face answers to both sets. A lookup takes two steps:
 * find_family turns a name in whatever letter case into the spelling stored on a face, and
 * best_match, which compares families exactly, needs that spelling. best_match narrows the
 * candidates by stretch, then style, then weight. The system database is built on first use and
 * then shared.
 */
#include <algorithm>
#include <mutex>

#include <kesmo/export/fonts/font_database.hpp>
#include <kesmo/export/names/file_names.hpp>
#include <kesmo/text/normalization.hpp>

#include "fonts/sfnt_face.hpp"

namespace kesmo::html_export {

namespace {

constexpr std::uint16_t family_name_id = 1;

// Compares with case; folding is left to find_family. build_font_database also uses this to keep a
// name from being listed twice on one face.
bool carries(const FontFace& face, std::string_view family) {
    return std::find(face.families.begin(), face.families.end(), family) != face.families.end();
}

// The candidates closest to the wanted value in the order CSS matching
// searches: first those equal to it, then those in `first_side` nearest
// first, then the other side nearest first.
template <class Value>
std::vector<const FontFace*> closest(const std::vector<const FontFace*>& faces, Value wanted,
                                     bool below_first, Value (*value)(const FontFace&)) {
    std::vector<const FontFace*> exact;
    // One pass finds the nearest value on either side: for a wanted 100 and faces at 75, 87 and
    // 125, `below` ends as 87 and `above` as 125.
    std::optional<Value> below;
    std::optional<Value> above;
    for (const FontFace* face : faces) {
        const Value v = value(*face);
        if (v == wanted)
            exact.push_back(face);
        else if (v < wanted && (!below || v > *below))
            below = v;
        else if (v > wanted && (!above || v < *above))
            above = v;
    }
    if (!exact.empty())
        return exact;
    // The preferred side wins even when the other is nearer: with 87 and 105 around a wanted 100
    // and below_first set, 87 is picked. The other side counts only when the preferred one is
    // empty.
    const std::optional<Value> pick =
        below_first ? (below ? below : above) : (above ? above : below);
    // Keeps the whole group that shares the picked value, so style and weight still have something
    // to choose from. An empty input leaves `pick` unset and gives an empty list.
    std::vector<const FontFace*> chosen;
    for (const FontFace* face : faces)
        if (pick && value(*face) == *pick)
            chosen.push_back(face);
    return chosen;
}

int stretch_of(const FontFace& face) {
    return face.stretch;
}

// Takes the first style in the order of preference that some face has, and returns the faces of
// that style alone. A wanted italic thus falls back to oblique before normal.
std::vector<const FontFace*> by_style(const std::vector<const FontFace*>& faces, FontStyle wanted) {
    const FontStyle italic_order[] = {FontStyle::italic, FontStyle::oblique, FontStyle::normal};
    const FontStyle oblique_order[] = {FontStyle::oblique, FontStyle::italic, FontStyle::normal};
    const FontStyle normal_order[] = {FontStyle::normal, FontStyle::oblique, FontStyle::italic};
    const FontStyle* order = wanted == FontStyle::italic    ? italic_order
                             : wanted == FontStyle::oblique ? oblique_order
                                                            : normal_order;
    for (int i = 0; i < 3; ++i) {
        std::vector<const FontFace*> chosen;
        for (const FontFace* face : faces)
            if (face->style == order[i])
                chosen.push_back(face);
        if (!chosen.empty())
            return chosen;
    }
    return {};
}

// CSS weight matching: 400 to 500 looks up to 500 first, then down, then
// above 500; lighter looks down first, bolder up first.
const FontFace* by_weight(const std::vector<const FontFace*>& faces, int wanted) {
    // Scans for the accepted face that ranks best. `better` is strict, so among equal weights the
    // earlier face stays, and null tells the caller to try the next range.
    auto first_with = [&](auto&& accept, auto&& better) -> const FontFace* {
        const FontFace* found = nullptr;
        for (const FontFace* face : faces)
            if (accept(face->weight) && (found == nullptr || better(face->weight, found->weight)))
                found = face;
        return found;
    };
    auto lower = [](int a, int b) { return a < b; };
    auto higher = [](int a, int b) { return a > b; };
    if (const FontFace* exact = first_with([&](int w) { return w == wanted; }, lower))
        return exact;
    // For 450 with faces at 300, 500 and 700, 500 is taken; without it 300, and only then 700.
    if (wanted >= 400 && wanted <= 500) {
        if (const FontFace* up = first_with([&](int w) { return w > wanted && w <= 500; }, lower))
            return up;
        if (const FontFace* down = first_with([&](int w) { return w < wanted; }, higher))
            return down;
        return first_with([&](int w) { return w > 500; }, lower);
    }
    if (wanted < 400) {
        if (const FontFace* down = first_with([&](int w) { return w < wanted; }, higher))
            return down;
        return first_with([&](int w) { return w > wanted; }, lower);
    }
    if (const FontFace* up = first_with([&](int w) { return w > wanted; }, lower))
        return up;
    return first_with([&](int w) { return w < wanted; }, higher);
}

} // namespace

// Folds only `name`; the first argument must be lowercase already, which lets find_family fold the
// wanted family once for the whole scan.
bool family_name_matches(std::string_view lower_family, std::string_view name) {
    return text::unicode_lowercase(name) == lower_family;
}

// The pointer leads into m_faces and is good only as long as the database keeps that face. When
// several faces match, the first one decides the spelling.
const std::string* FontDatabase::find_family(std::string_view family) const {
    const std::string lower = text::unicode_lowercase(family);
    for (const FontFace& face : m_faces)
        for (const std::string& name : face.families)
            if (family_name_matches(lower, name))
                return &name;
    return nullptr;
}

const FontFace* FontDatabase::best_match(const FontQuery& query) const {
    std::vector<const FontFace*> faces;
    for (const FontFace& face : m_faces)
        if (carries(face, query.family))
            faces.push_back(&face);
    if (faces.empty())
        return nullptr;
    // Normal and narrower widths look to the narrower side first, wider ones to the wider side.
    // The order of the three filters matters: a face of the right weight is lost here if its
    // stretch is not the picked one.
    faces = closest(faces, query.stretch, query.stretch <= 100, &stretch_of);
    faces = by_style(faces, query.style);
    return by_weight(faces, query.weight);
}

// Gives an empty list both when the data does not open and when no family record decodes. The same
// name may come more than once, as a font can carry a record per language; the caller drops
// repeats.
std::vector<std::string> face_family_names(std::span<const std::uint8_t> data,
                                           std::uint32_t index) {
    std::vector<std::string> names;
    if (std::optional<fonts::SfntFace> face = fonts::SfntFace::open(data, index))
        for (const fonts::NameRecord& record : face->names())
            if (record.name_id == family_name_id)
                names.push_back(record.text);
    return names;
}

FontDatabase build_font_database(FontSource& source) {
    std::vector<FontFace> faces = source.faces();
    // The bytes of the last file are kept, so a collection whose faces stand next to each other is
    // read once. Faces in mixed order would still come out right, at the cost of more reads.
    std::filesystem::path read_path;
    std::optional<std::string> data;
    for (FontFace& face : faces) {
        if (face.file != read_path) {
            // Set before the read, so that a file that fails is not tried again for its next face.
            read_path = face.file;
            Result<std::string> read = read_file_bytes(face.file, font_file_cap);
            data = read ? std::optional<std::string>(std::move(*read)) : std::nullopt;
        }
        // A face whose file could not be read stays in the list with the names its source gave it.
        if (!data)
            continue;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(data->data());
        // The low 16 bits are the face's position in the file; fontconfig puts a variable font's
        // named instance above them, and SfntFace::open refuses such an index.
        for (std::string& name : face_family_names({bytes, data->size()}, face.index & 0xFFFF))
            if (!carries(face, name))
                face.families.push_back(std::move(name));
    }
    return FontDatabase(std::move(faces));
}

const FontDatabase& system_font_database() {
    static std::once_flag built;
    static std::unique_ptr<FontDatabase> database;
    // Threads that arrive during the first build wait for it. If the build throws, the flag stays
    // unset and the next call builds again.
    std::call_once(built, [] {
        std::unique_ptr<FontSource> source = fontconfig_source();
        database = std::make_unique<FontDatabase>(build_font_database(*source));
    });
    return *database;
}

// Lists one name per face, the first, so alternative and translated names do not show up as
// families of their own. Names that begin with a dot are left out.
std::vector<std::string> list_system_font_families() {
    std::vector<std::string> names;
    for (const FontFace& face : system_font_database().faces())
        if (!face.families.empty() && !face.families.front().starts_with('.'))
            names.push_back(face.families.front());
    // std::unique removes only neighbours, so the sort has to come first.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

} // namespace kesmo::html_export
