/*
 * Asks fontconfig for the installed fonts and turns each listed pattern that has a file into a
 * FontFace. Fontconfig's slant, weight and width values become a style, an OpenType weight and a
 * stretch in percent. A property that is missing leaves the FontFace default in place. The result
 * is sorted by file and index, which puts the faces of a collection side by side for
 * build_font_database.
 */
#include <algorithm>
#include <cmath>

#include <fontconfig/fontconfig.h>

#include <kesmo/export/fonts/font_database.hpp>

namespace kesmo::html_export {

namespace {

// The oblique constant is the larger one, so it must be tested first; the italic test would accept
// it too. Values between the two count as italic.
FontStyle style_of(int slant) {
    if (slant >= FC_SLANT_OBLIQUE)
        return FontStyle::oblique;
    if (slant >= FC_SLANT_ITALIC)
        return FontStyle::italic;
    return FontStyle::normal;
}

class FontconfigSource final : public FontSource {
public:
    std::vector<FontFace> faces() override {
        std::vector<FontFace> faces;
        // A configuration of our own, so nothing depends on the process-wide one.
        FcConfig* config = FcInitLoadConfigAndFonts();
        if (config == nullptr)
            return faces;
        // An empty pattern matches every font. Only properties named in the object set come back,
        // so one that is read below must be listed here as well.
        FcPattern* pattern = FcPatternCreate();
        FcObjectSet* objects =
            FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, FC_FAMILYLANG, FC_POSTSCRIPT_NAME,
                             FC_SLANT, FC_WEIGHT, FC_WIDTH, static_cast<char*>(nullptr));
        FcFontSet* list = pattern && objects ? FcFontList(config, pattern, objects) : nullptr;
        for (int i = 0; list != nullptr && i < list->nfont; ++i) {
            FcPattern* font = list->fonts[i];
            FcChar8* file = nullptr;
            // The strings fetched here belong to the pattern. They are copied into the face, as
            // destroying the font set ends their life.
            if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || file == nullptr)
                continue;
            FontFace face;
            face.file = reinterpret_cast<const char*>(file);
            int index = 0;
            // The value is kept whole, with a named instance in its upper bits; users that need
            // the position in the file mask it with 0xFFFF.
            if (FcPatternGetInteger(font, FC_INDEX, 0, &index) == FcResultMatch && index > 0)
                face.index = static_cast<std::uint32_t>(index);
            FcChar8* family = nullptr;
            // Collects the family names in the pattern's order and stops at the first position
            // that gives no match.
            for (int n = 0; FcPatternGetString(font, FC_FAMILY, n, &family) == FcResultMatch; ++n)
                if (family != nullptr)
                    face.families.emplace_back(reinterpret_cast<const char*>(family));
            FcChar8* postscript = nullptr;
            if (FcPatternGetString(font, FC_POSTSCRIPT_NAME, 0, &postscript) == FcResultMatch &&
                postscript != nullptr)
                face.postscript_name = reinterpret_cast<const char*>(postscript);
            int slant = FC_SLANT_ROMAN;
            if (FcPatternGetInteger(font, FC_SLANT, 0, &slant) == FcResultMatch)
                face.style = style_of(slant);
            double weight = FC_WEIGHT_REGULAR;
            // Fontconfig counts regular as 80 and bold as 200, which convert to 400 and 700. The
            // clamp keeps odd values within OpenType's range of 1 to 1000.
            if (FcPatternGetDouble(font, FC_WEIGHT, 0, &weight) == FcResultMatch)
                face.weight = std::clamp(
                    static_cast<int>(std::lround(FcWeightToOpenTypeDouble(weight))), 1, 1000);
            // Fontconfig's width is already a percentage with 100 as normal, so rounding is
            // enough.
            double width = FC_WIDTH_NORMAL;
            if (FcPatternGetDouble(font, FC_WIDTH, 0, &width) == FcResultMatch)
                face.stretch = static_cast<int>(std::lround(width));
            faces.push_back(std::move(face));
        }
        if (list != nullptr)
            FcFontSetDestroy(list);
        if (objects != nullptr)
            FcObjectSetDestroy(objects);
        if (pattern != nullptr)
            FcPatternDestroy(pattern);
        FcConfigDestroy(config);
        // fontconfig's order follows its cache; files and indexes are stable.
        std::stable_sort(faces.begin(), faces.end(), [](const FontFace& a, const FontFace& b) {
            return std::tie(a.file, a.index) < std::tie(b.file, b.index);
        });
        return faces;
    }
};

} // namespace

std::unique_ptr<FontSource> fontconfig_source() {
    return std::make_unique<FontconfigSource>();
}

} // namespace kesmo::html_export
