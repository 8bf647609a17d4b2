/*
 * Makes the @font-face rules for the system fonts that a document's text uses and writes the WOFF
 * files they point to. embed_system_fonts collects the fonts of the document and the preloader,
 * leaves out web fonts and repeats, finds a face in the database and lets prepare_web_font work
 * out its sources. FontWriter stores WOFF data under an unused name and returns its url() source.
 * A font that cannot be found, read or prepared is skipped, while a failed write ends the run or
 * is dropped, depending on the mode.
 */
#include <set>

#include <kesmo/export/files/output_files.hpp>
#include <kesmo/export/fonts/system_fonts.hpp>
#include <kesmo/export/fonts/web_font.hpp>
#include <kesmo/export/fonts/web_font_families.hpp>
#include <kesmo/export/images/image_reduction.hpp>
#include <kesmo/export/names/css_string.hpp>
#include <kesmo/export/names/file_names.hpp>
#include <kesmo/export/names/url_names.hpp>
#include <kesmo/export/resources/resource_scan.hpp>
#include <kesmo/json/json_members.hpp>
#include <kesmo/project/html/text_fonts.hpp>
#include <kesmo/text/normalization.hpp>
#include <kesmo/text/utf8.hpp>

#include "fonts/code_points.hpp"

namespace kesmo::html_export {

namespace fs = std::filesystem;

namespace {

// Covers the control characters and those Windows refuses in file names; a slash or backslash
// would also split the name into folders.
bool is_replaced(char32_t c) {
    return c < 32 || (c >= 127 && c <= 159) || c == '<' || c == '>' || c == ':' || c == '"' ||
           c == '|' || c == '?' || c == '*' || c == '/' || c == '\\';
}

// Compares whole path components, so /usr/share/fonts2 does not lie under /usr/share/fonts, as a
// plain prefix test would claim. The paths are taken as written, without a look at the disk.
bool lies_under(const fs::path& file, const fs::path& root) {
    // With an empty root the loop would not run and every file would count as lying under it.
    if (root.empty())
        return false;
    auto f = file.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++f) {
        if (r->empty())
            continue; // a trailing "/"
        if (f == file.end() || *f != *r)
            return false;
    }
    return true;
}

// Browsers use the first source that works, so the order of `sources` is the order of preference.
// The list must not be empty, or `src` would have no value.
std::string rule(std::string_view family, bool bold, bool italic,
                 const std::vector<std::string>& sources) {
    std::string text = "@font-face{\n    font-family: " + css_string(family) + ";\n";
    text += std::string("    font-style: ") + (italic ? "italic" : "normal") + ";\n";
    text += std::string("    font-weight: ") + (bold ? "700" : "400") + ";\n";
    text += "    src: ";
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (i > 0)
            text += ",\n         ";
        text += sources[i];
    }
    return text + ";\n}\n";
}

// Keeps a reference to the FontFolder, which must therefore outlive the writer. m_taken grows with
// each file written, so one writer has to serve the whole run.
class FontWriter {
public:
    FontWriter(const json::Value& document, const FontFolder& fonts, FontEmbedding mode)
        : m_fonts(fonts), m_mode(mode), m_taken(folder_names(fonts.folder)) {
        // This folder only shapes the address in the CSS; the files themselves go to
        // m_fonts.folder. A missing or non-text member gives "resources".
        const json::Value* folder = document.find("resFolderHtml5Output");
        m_address_folder =
            folder != nullptr && folder->is_string() ? folder->as_string() : "resources";
    }

    // The `url()` source of a written WOFF file, or nothing when writing it
    // failed in the mode that drops such failures.
    Result<std::optional<std::string>> write(const project::FontUse& font,
                                             const std::vector<std::uint8_t>& woff) {
        Result<std::string> written = write_file(font, woff);
        if (!written) {
            // An empty optional is a success without a source: the font then relies on its local
            // names. In other modes the error goes to the caller.
            if (m_mode == FontEmbedding::outside_system)
                return std::optional<std::string>();
            return fail(std::move(written).error());
        }
        std::string address = resource_url(m_address_folder, *written);
        // The address ends up in a quoted CSS string, where a plain space is allowed: "my%20font"
        // becomes "my font". Other escapes stay.
        for (std::size_t at = address.find("%20"); at != std::string::npos;
             at = address.find("%20", at + 1))
            address.replace(at, 3, " ");
        return std::optional<std::string>("url(" + css_string(address) + ")");
    }

private:
    Result<std::string> write_file(const project::FontUse& font,
                                   const std::vector<std::uint8_t>& woff) {
        const std::string name =
            KESMO_TRY(check_resource_name(font_file_name(font.family, font.bold, font.italic)));
        const fs::path path = m_fonts.folder / name;
        // Names are compared in lowercase because some file systems treat names that differ only
        // in case as one file. Different families can also meet here: "A:B" and "A?B" both give
        // "a_b.woff".
        const std::string lower = text::unicode_lowercase(name);
        if (m_taken.contains(lower) || !ensure_name_free(path))
            return fail("Duplicate published filename " + report_path(m_fonts.export_folder, path),
                        ErrorKind::invalid_data);
        KESMO_TRY(write_new_file(
            *m_fonts.files, path,
            std::string_view(reinterpret_cast<const char*>(woff.data()), woff.size())));
        // Recorded only after the write succeeded, so a failed one does not block the name.
        m_taken.insert(lower);
        return name;
    }

    const FontFolder& m_fonts;
    FontEmbedding m_mode;
    TakenNames m_taken;
    std::string m_address_folder;
};

} // namespace

// "My Font" in bold italic gives "my font_bold_italic.woff".
std::string font_file_name(std::string_view family, bool bold, bool italic) {
    std::string name;
    // The lowercase text is a temporary that lives until this call ends, which covers the views
    // handed to the visitor.
    fonts::for_each_code_point(text::unicode_lowercase(family),
                               [&](char32_t c, std::string_view bytes) {
                                   if (is_replaced(c))
                                       name += '_';
                                   else
                                       name.append(bytes);
                               });
    if (bold)
        name += "_bold";
    if (italic)
        name += "_italic";
    return name + ".woff";
}

Result<std::string> embed_system_fonts(const json::Value& document, const json::Value* preloader,
                                       const FontFolder& fonts, FontEmbedding mode) {
    // 1. and 2.
    const std::vector<std::string> web_list = used_web_font_families(document, preloader);
    const std::set<std::string> web_families(web_list.begin(), web_list.end());
    project::FontUses used;
    project::collect_text_fonts(document, used);
    if (preloader != nullptr)
        project::collect_text_fonts(*preloader, used);

    FontWriter writer(document, fonts, mode);
    std::set<project::FontUse> handled;
    std::string rules;
    for (const project::FontUse& font : used) {
        // 3.1
        project::FontUse key{text::unicode_lowercase(font.family), font.bold, font.italic};
        // "Arial" and "ARIAL" share a key, so only the first gets a rule; CSS ignores case in
        // family names, so that rule serves both. The insert stands last so that only fonts that
        // pass the other tests are recorded.
        if (key.family.empty() || web_families.contains(key.family) || !handled.insert(key).second)
            continue;
        // 3.2 to 3.4
        const FontDatabase& database =
            fonts.database != nullptr ? *fonts.database : system_font_database();
        // best_match compares families exactly, so it gets the stored spelling and not the
        // document's.
        const std::string* family = database.find_family(font.family);
        if (family == nullptr)
            continue;
        const FontFace* face =
            database.best_match({*family, font.bold ? 700 : 400, 100,
                                 font.italic ? FontStyle::italic : FontStyle::normal});
        if (face == nullptr)
            continue;
        // 3.5 to 3.7
        const bool embed = mode == FontEmbedding::always ||
                           (mode == FontEmbedding::outside_system &&
                            (face->file.empty() || !lies_under(face->file, fonts.system_root)));
        // Read even when nothing will be embedded, since prepare_web_font takes the local names
        // from the data.
        Result<std::string> data = read_file_bytes(face->file, font_file_cap);
        if (!data)
            continue;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(data->data());
        std::optional<WebFontFace> prepared =
            prepare_web_font({bytes, data->size()}, face->index & 0xFFFF, font.family, embed);
        // None means that the face did not open or that it needs no rule.
        if (!prepared)
            continue;
        // 3.8 and 3.9
        std::vector<std::string> sources = std::move(prepared->local_sources);
        // Added after the local sources, so an installed copy is preferred to a download.
        // KESMO_TRY passes a write error out of the whole function.
        if (prepared->woff)
            if (std::optional<std::string> url = KESMO_TRY(writer.write(font, *prepared->woff)))
                sources.push_back(std::move(*url));
        // The rule carries the family, weight and style the document asked for, not those of the
        // face found, because the page's text is matched against them.
        if (!sources.empty())
            rules += rule(font.family, font.bold, font.italic, sources);
    }
    return rules;
}

} // namespace kesmo::html_export
