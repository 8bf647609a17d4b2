/*
 * Checks how an incoming file is classified and whether its content fits its kind. The extension
 * picks the kind, and for an image it also picks the check: an `.svg` name sends the bytes through
 * the SVG text check, other names through image recognition. That text check is also run over two
 * folders of sample files, one to accept and one to refuse, and over very deep nesting.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/model/resources/resource_files.hpp>
#include <kesmo/project/model/resources/svg_text.hpp>

#include "../../resources/resource_test_support.hpp"
#include "../../test_json.hpp"

namespace kesmo::project {
namespace {

namespace fs = std::filesystem;
using testing::command_output;
using testing::quoted;

const fs::path svg_corpus = fs::path(KESMO_FIXTURES) / "project/resources/svg";

// Directory iteration has no defined order, so the files are sorted to make runs comparable. An
// empty folder is reported as a failure, since a loop over no files would otherwise pass without
// checking anything.
std::vector<fs::path> corpus(std::string_view part) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(svg_corpus / std::string(part)))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    EXPECT_FALSE(files.empty()) << part;
    return files;
}

TEST(ResourceKindForExtension, ExtensionsInAnyCase) {
    struct Row {
        const char* name;
        ResourceKind kind;
    };
    // The last extension decides. `.png` is a name that merely starts with a dot and has no
    // extension, `notes.htm` isn't taken as `.html`, and `archive.tar.gz` ends in `gz`, which
    // belongs to no listed kind.
    const Row rows[] = {
        {"Photo.JPEG", ResourceKind::image},    {"a.Svg", ResourceKind::image},
        {"b.webp", ResourceKind::image},        {"song.OGA", ResourceKind::audio},
        {"v.M4a", ResourceKind::audio},         {"clip.WebM", ResourceKind::video},
        {"clip.ogv", ResourceKind::video},      {"s.KesmoSym", ResourceKind::symbol},
        {"f.WOFF2", ResourceKind::font},        {"f.eot", ResourceKind::font},
        {"app.JS", ResourceKind::javascript},   {"site.Css", ResourceKind::css},
        {"page.HTML", ResourceKind::html},      {"archive.zip", ResourceKind::html_package},
        {"notes.htm", ResourceKind::misc},      {"data.json", ResourceKind::misc},
        {"README", ResourceKind::misc},         {".png", ResourceKind::misc},
        {"archive.tar.gz", ResourceKind::misc},
    };
    for (const Row& row : rows)
        EXPECT_EQ(resource_kind_for_extension(row.name), row.kind) << row.name;
}

// Every accepted file is also one XML document to an independent reader.
TEST(SvgText, CorpusAcceptedFilesAreXml) {
    for (const fs::path& file : corpus("accept")) {
        SCOPED_TRACE(file.filename().string());
        EXPECT_TRUE(check_svg_text(testing::read_bytes(file)));
        command_output("xmllint --noout " + quoted(file));
    }
}

TEST(SvgText, CorpusRefusedFiles) {
    for (const fs::path& file : corpus("refuse")) {
        SCOPED_TRACE(file.filename().string());
        EXPECT_FALSE(check_svg_text(testing::read_bytes(file)));
    }
}

TEST(SvgText, EntitiesKnownToTheCheck) {
    // The first five are the entities XML itself defines; `brand` is known because the caller
    // passes it as declared. Names are compared exactly, so `AMP` and `Brand` are unknown, and so
    // is `nbsp`, which HTML defines and XML doesn't.
    for (const char* name : {"amp", "lt", "gt", "apos", "quot", "brand"})
        EXPECT_TRUE(is_known_xml_entity(name, {"brand"})) << name;
    for (const char* name : {"nbsp", "AMP", "Brand", ""})
        EXPECT_FALSE(is_known_xml_entity(name, {"brand"})) << name;
    // Markup nested far deeper than a call stack takes is walked all the same.
    std::string deep = "<svg xmlns=\"http://www.w3.org/2000/svg\">";
    for (int i = 0; i < 200000; ++i)
        deep += "<g>";
    // The unclosed text is kept in `deep` for the refusal below, while `closed` gets a matching
    // end tag for each of the 200000 groups.
    std::string closed = deep;
    for (int i = 0; i < 200000; ++i)
        closed += "</g>";
    EXPECT_TRUE(check_svg_text(closed + "&amp;</svg>"));
    // Here `</svg>` arrives while the innermost `<g>` is still open, so the end tag doesn't match
    // and the text is refused at full depth.
    EXPECT_FALSE(check_svg_text(deep + "</svg>"));
}

// The content check as adding a file meets it: by the stored name's
// extension, never by the bytes alone.
TEST(ResourceEntryFromFile, ChecksContentByKind) {
    // The sample is PNG data stored under an `.svg` name. It serves below both as a wrong SVG and,
    // named `logo.png`, as a good PNG.
    const std::string png = testing::read_bytes(svg_corpus / "refuse/png_named_svg.svg");
    const std::string svg =
        testing::read_bytes(svg_corpus / "accept/numeric_non_breaking_space.svg");
    struct Row {
        const char* name;
        ResourceKind kind;
        std::string file_name;
        std::string bytes;
        std::string expected; // "svg", "plain" or the message
    };
    const Row rows[] = {
        {"an SVG image", ResourceKind::image, "logo.svg", svg, "svg"},
        {"a PNG named .svg", ResourceKind::image, "logo.svg", png, "Invalid SVG image"},
        {"an SVG named .png", ResourceKind::image, "logo.png", svg, "Unrecognised image format"},
        {"SVG text that is no UTF-8", ResourceKind::image, "a.svg", "<svg>\xFF</svg>",
         "Invalid SVG image"},
        {"a PNG", ResourceKind::image, "logo.png", png, "plain"},
        {"empty audio", ResourceKind::audio, "a.mp3", "", "The media file is empty"},
        {"empty video", ResourceKind::video, "a.mp4", "", "The media file is empty"},
        {"no archive", ResourceKind::html_package, "a.zip", "PK", "Not a zip archive"},
        {"a misc file is not read", ResourceKind::misc, "a.bin", "", "plain"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The result has three outcomes: true for an SVG image, false for other accepted content,
        // and an error for a refusal. They are folded into one string so that a row can state any
        // of them.
        Result<bool> checked = check_resource_file_content(row.kind, row.file_name, row.bytes);
        const std::string got = checked ? (*checked ? "svg" : "plain") : checked.error().message;
        // For a package a refusal is enough; the wording isn't compared.
        if (row.kind == ResourceKind::html_package)
            EXPECT_FALSE(checked);
        else
            EXPECT_EQ(got, row.expected);
    }
}

} // namespace
} // namespace kesmo::project
