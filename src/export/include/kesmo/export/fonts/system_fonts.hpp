#pragma once

// Installed fonts that a document's texts use and that are neither web
// fonts nor project files, written as @font-face rules: local() sources
// that name the installed face, and, when embedding is on and the face
// allows it, a WOFF copy in the export's resource folder.

#include <cstdint>
#include <filesystem>
#include <string>

#include <kesmo/error.hpp>
#include <kesmo/export/fonts/font_database.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/storage/file_system.hpp>

namespace kesmo::html_export {

enum class FontEmbedding : std::uint8_t {
    never = 0,
    always = 1,
    // Only faces outside the system's own font folder; a WOFF that cannot
    // be written is left out instead of failing.
    outside_system = 2,
};

// Where the system's own fonts are installed.
inline const std::filesystem::path system_font_root = "/usr/share/fonts";

struct FontFolder {
    // The export's resource folder, where WOFF files go.
    std::filesystem::path folder;
    // The export folder, which failures name paths against.
    std::filesystem::path export_folder;
    project::FileSystem* files = &project::system_file_system();
    std::filesystem::path system_root = system_font_root;
    // None: the installed fonts.
    const FontDatabase* database = nullptr;
};

// The rules for the fonts of the document (and of the preloader document),
// one per family (any case), weight and style, in the order of the
// families' bytes; empty when no installed font is used. Fails, unless
// with FontEmbedding::outside_system, with "Invalid resource name" or
// "Duplicate published filename <path>" (the WOFF's path in the export,
// also when a name differing only in case is there) or the system's error.
[[nodiscard]] Result<std::string> embed_system_fonts(const json::Value& document,
                                                     const json::Value* preloader,
                                                     const FontFolder& fonts, FontEmbedding mode);

// The WOFF file name of a family: lower-cased, < > : " | ? * / \ and
// control characters made "_", then "_bold", "_italic" and ".woff".
[[nodiscard]] std::string font_file_name(std::string_view family, bool bold, bool italic);

} // namespace kesmo::html_export
