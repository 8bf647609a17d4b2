/*
 * Checks the path from installed fonts to the font rules of an exported page: listing and matching
 * system fonts, cutting a face out of a collection, wrapping it as WOFF, writing the stylesheet
 * and naming the files. The fonts come from a fixture folder that fontconfig is pointed at before
 * any test runs, because the database is built once for the whole program. Results are judged
 * partly by fixed values and partly by outside tools such as fc-list and ots-sanitize, which must
 * be installed. The stylesheets made by the embedding tests are gathered and validated together
 * after the last of them.
 */
#include <cstdlib>
#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include <kesmo/export/fonts/font_database.hpp>
#include <kesmo/export/fonts/system_fonts.hpp>
#include <kesmo/export/fonts/web_font.hpp>
#include <kesmo/export/fonts/web_font_families.hpp>
#include <kesmo/json/json.hpp>

#include "../support.hpp"

namespace kesmo::html_export {
namespace {

namespace fs = std::filesystem;
using testing::quoted;
using testing::read_file;
using testing::run_command;
using testing::TempDir;

// Must stay above pinned: globals in one file are initialised in the order they are defined, and
// the lambda below reads this path.
const fs::path fixtures = KESMO_TEST_FONTS;

// The installed fonts are the fixture's, for the whole program: the database
// is built once, on first use.
const bool pinned = [] {
    ::setenv("FONTCONFIG_FILE", (fixtures / "fonts.conf").c_str(), 1);
    // The result carries no information. The constant exists so that the environment is set while
    // the globals are initialised, before a test body in this file can touch the database. Tests
    // that need the fixture fonts assert it.
    return true;
}();

// Sets the variable inside the command itself, so the outside tool sees the same fonts as the
// database under test.
std::string fontconfig_command(const std::string& arguments) {
    return "FONTCONFIG_FILE=" + quoted(fixtures / "fonts.conf") + " " + arguments;
}

json::Value parsed(std::string_view text) {
    auto value = json::parse(text);
    EXPECT_TRUE(value) << value.error().message;
    return value ? std::move(*value) : json::Value();
}

// The file's bytes are gone when this returns, so the face handed back has to own its WOFF data
// and its names.
std::optional<WebFontFace> prepared(const fs::path& file, std::string_view family, bool embed,
                                    std::uint32_t index = 0) {
    const testing::Bytes bytes = read_file(file);
    return prepare_web_font(bytes, index, family, embed);
}

// The expected list comes from fontconfig itself: the first family name of each face, sorted and
// without duplicates, minus names that start with a dot. The function under test must match it in
// order as well as in content.
TEST(SystemFonts, FamiliesAreFontconfigsFirstNamesWithoutHiddenOnes) {
    ASSERT_TRUE(pinned);
    const auto listed =
        run_command(fontconfig_command("fc-list --format '%{family[0]}\\n' | sort -u"));
    ASSERT_EQ(listed.status, 0) << listed.output;
    std::vector<std::string> expected;
    std::istringstream lines(listed.output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && !line.starts_with("."))
            expected.push_back(line);
    EXPECT_EQ(list_system_font_families(), expected);
    // Guards against a listing that is empty on both sides, which would make the comparison above
    // pass without testing anything.
    EXPECT_GE(expected.size(), 6u);

    // A face named in two languages carries both names, each once.
    const FontDatabase& database = system_font_database();
    const FontFace* bilingual = database.best_match({"Fixture Bilingual"});
    ASSERT_NE(bilingual, nullptr);
    EXPECT_EQ(bilingual->families, (std::vector<std::string>{"Fixture Bilingual", "フィクスチャ"}));
    ASSERT_NE(database.find_family("フィクスチャ"), nullptr);
    // find_family ignores case and gives back the stored spelling. best_match does not ignore it,
    // as the "family" row of its own test shows.
    EXPECT_EQ(*database.find_family("fixture BILINGUAL"), "Fixture Bilingual");
}

TEST(SystemFonts, CollectionFacesHaveTheirIndexesAndStandaloneFontsTheirChecksums) {
    ASSERT_TRUE(pinned);
    // A set, because only the presence of both indexes matters, not the order in which the faces
    // are listed.
    std::set<std::uint32_t> indexes;
    for (const FontFace& face : system_font_database().faces())
        if (face.file.filename() == "pair.ttc")
            indexes.insert(face.index);
    EXPECT_EQ(indexes, (std::set<std::uint32_t>{0, 1}));

    const testing::Bytes collection = read_file(fixtures / "installed/pair.ttc");
    TempDir out;
    for (std::uint32_t index : {0u, 1u}) {
        SCOPED_TRACE(index);
        auto font = standalone_collection_face(collection, index);
        ASSERT_TRUE(font);
        const fs::path path = out / ("face" + std::to_string(index) + ".ttf");
        testing::write_file(path, *font);
        // The script compares the extracted font with the face of the same index in the original
        // collection.
        const auto judged = run_command(std::string(testing::debian_python) + " " +
                                        quoted(testing::test_script("fonts/font_checks.py")) +
                                        " standalone " + quoted(fixtures / "installed/pair.ttc") +
                                        " " + std::to_string(index) + " " + quoted(path));
        EXPECT_EQ(judged.status, 0) << judged.output;
    }
    // Entries, directories and tables outside the data give nothing.
    EXPECT_FALSE(standalone_collection_face(collection, 2));
    // Views of the same bytes, cut short: 40 bytes are too few for the first face's tables, and
    // losing the last 8 bytes cuts off data that the second face needs.
    const std::span<const std::uint8_t> whole(collection);
    EXPECT_FALSE(standalone_collection_face(whole.first(40), 0));
    EXPECT_FALSE(standalone_collection_face(whole.first(collection.size() - 8), 1));
}

TEST(WebFonts, EmbeddingPermissionDecidesTheWoff) {
    struct Row {
        int version;
        int fs_type;
        bool woff;
    };
    // The outcome depends on the table version as well as on the permission bits. The value 2 is
    // refused in all five versions, 0 to 4. The value 12, which is 4 and 8 together, passes in
    // version 1 but not in version 4; 0x0208 passes in version 1 but not in versions 2 and 4.
    const Row rows[] = {
        {4, 0, true},       {4, 8, true},       {4, 12, false}, {1, 12, true}, {0, 2, false},
        {1, 2, false},      {2, 2, false},      {3, 2, false},  {4, 2, false}, {1, 0x0208, true},
        {2, 0x0208, false}, {4, 0x0208, false}, {3, 4, true},   {0, 1, false},
    };
    TempDir out;
    for (const Row& row : rows) {
        // The value appears in decimal, so the row with version 1 and 0x0208 reads
        // os2_v1_fs520.ttf.
        const std::string name =
            "os2_v" + std::to_string(row.version) + "_fs" + std::to_string(row.fs_type) + ".ttf";
        SCOPED_TRACE(name);
        const fs::path font = fixtures / "cases" / name;
        // The family asked for differs from the font's own name on purpose. With a matching name,
        // a font that may not be embedded would give no face at all, and the assertion below would
        // fail.
        auto face = prepared(font, "Other Family", true);
        ASSERT_TRUE(face);
        EXPECT_EQ(face->local_sources,
                  (std::vector<std::string>{"local('Fixture Case')", "local('FixtureCase')"}));
        ASSERT_EQ(face->woff.has_value(), row.woff);
        // Without permission the local names are still given; there is just no file to examine.
        if (!row.woff)
            continue;
        const fs::path woff = out / (name + ".woff");
        testing::write_file(woff, *face->woff);
        // Three separate checks follow: the file passes a sanitizer, its tables match those of the
        // source font, and unwrapping it gives back the source byte for byte.
        const auto sanitized = run_command("ots-sanitize " + quoted(woff));
        EXPECT_EQ(sanitized.status, 0) << sanitized.output;
        const auto tables = run_command(std::string(testing::debian_python) + " " +
                                        quoted(testing::test_script("woff_tables_match.py")) + " " +
                                        quoted(font) + " " + quoted(woff) + " nothing");
        EXPECT_EQ(tables.status, 0) << tables.output;
        const fs::path back = out / (name + ".back.ttf");
        const auto unwrapped = run_command("woff2sfnt " + quoted(woff) + " > " + quoted(back));
        ASSERT_EQ(unwrapped.status, 0) << unwrapped.output;
        EXPECT_EQ(read_file(back), read_file(font));
    }
    // No OS/2 table: never converted.
    auto bare = prepared(fixtures / "cases/no_os2.ttf", "Other", true);
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->woff);
}

TEST(WebFonts, WithoutWoffARuleIsMadeOnlyWhenTheNameAloneWouldNotFindTheFace) {
    struct Row {
        const char* file;
        const char* family;
        // No value means that no face is expected at all, which is not the same as a face with an
        // empty list.
        std::optional<std::vector<std::string>> sources;
    };
    // In the first row the family matches the font's own name except for case, so the browser
    // would find it unaided and no rule is made. The same file under "Fixture Case Bold" needs
    // one. The same_names.ttf row expects a single local source.
    const Row rows[] = {
        {"os2_v4_fs0.ttf", "FIXTURE case", std::nullopt},
        {"condensed.ttf",
         "fixture case condensed",
         {{"local('Fixture Case Condensed')", "local('FixtureCaseCondensed')"}}},
        {"os2_v4_fs0.ttf",
         "Fixture Case Bold",
         {{"local('Fixture Case')", "local('FixtureCase')"}}},
        {"same_names.ttf", "Elsewhere", {{"local('FixtureCase')"}}},
        {"truncated.ttf", "Fixture Case", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        auto face = prepared(fixtures / "cases" / row.file, row.family, false);
        // Compared before either side is read, so that row.sources holds a value whenever face
        // does.
        ASSERT_EQ(face.has_value(), row.sources.has_value());
        if (face) {
            EXPECT_EQ(face->local_sources, *row.sources);
            EXPECT_FALSE(face->woff);
        }
    }
    // A truncated face gives nothing, embedded or not.
    EXPECT_FALSE(prepared(fixtures / "cases/truncated.ttf", "Other", true));
}

TEST(FontDatabase, BestMatchFollowsStretchThenStyleThenWeight) {
    // The index serves only as a label here, so that a row can say which face it expects.
    auto face = [](int weight, FontStyle style, int stretch, std::uint32_t index) {
        FontFace f;
        f.families = {"Family"};
        f.weight = weight;
        f.style = style;
        f.stretch = stretch;
        f.index = index;
        return f;
    };
    // One family with three widths at normal style, and an italic and an oblique face at normal
    // width only. A wrong order of the criteria therefore picks a face with another index.
    const FontDatabase database(
        {face(400, FontStyle::normal, 100, 0), face(700, FontStyle::normal, 100, 1),
         face(300, FontStyle::italic, 100, 2), face(900, FontStyle::oblique, 100, 3),
         face(700, FontStyle::normal, 75, 4), face(400, FontStyle::normal, 125, 5)});
    struct Row {
        FontQuery query;
        std::optional<std::uint32_t> index;
    };
    // Two rows show that direction counts before distance. Weight 600 takes 700 and not 400,
    // because heavier faces come first above 500. Stretch 110 takes 125 although 100 is nearer,
    // because wider faces come first above normal. The last two rows find nothing: there is no
    // fallback to another family, and the family name must match in case.
    const Row rows[] = {
        {{"Family", 400, 100, FontStyle::normal}, 0},
        {{"Family", 700, 100, FontStyle::normal}, 1},
        {{"Family", 700, 100, FontStyle::italic}, 2},  // italic before weight
        {{"Family", 400, 100, FontStyle::oblique}, 3}, // oblique before italic
        {{"Family", 600, 100, FontStyle::normal}, 1},  // above 500: heavier first
        {{"Family", 450, 100, FontStyle::normal}, 0},  // 400 to 500: up to 500, then lighter
        {{"Family", 700, 80, FontStyle::normal}, 4},   // below normal: narrower first
        {{"Family", 400, 110, FontStyle::normal}, 5},  // above normal: wider first
        {{"family", 400, 100, FontStyle::normal}, std::nullopt},
        {{"Other", 400, 100, FontStyle::normal}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.query.family + " " + std::to_string(row.query.weight) + " " +
                     std::to_string(row.query.stretch) + " " +
                     std::to_string(static_cast<int>(row.query.style)));
        const FontFace* found = database.best_match(row.query);
        ASSERT_EQ(found != nullptr, row.index.has_value());
        if (found) {
            EXPECT_EQ(found->index, *row.index);
        }
    }
}

// A document whose scene texts use these (family, bold, italic) fonts.
json::Value document_using(const std::vector<std::tuple<std::string, bool, bool>>& fonts,
                           std::string_view resources = "[]") {
    // Gives one scene with one child per font, plus a "resources" member parsed from the text. The
    // order of the children is that of the list, and repeated fonts are kept, so a test can check
    // how they are merged.
    json::Array children;
    for (const auto& [family, bold, italic] : fonts) {
        json::Object text;
        text.set("fontFamily", json::Value(family));
        text.set("bold", json::Value(bold));
        text.set("italic", json::Value(italic));
        children.push_back(json::Value(std::move(text)));
    }
    json::Object scene;
    scene.set("children", json::Value(std::move(children)));
    json::Object document;
    document.set("scenes", json::Value(json::Array{json::Value(std::move(scene))}));
    document.set("resources", parsed(resources));
    return json::Value(std::move(document));
}

// Gives each test its own empty export folder with a "resources" folder inside. The text of the
// stylesheets is static and outlives the single tests, since GoogleTest makes a new fixture object
// for each one.
class EmbedSystemFonts : public ::testing::Test {
protected:
    // folder is where the fonts are written, and export_folder is the root their addresses are
    // relative to, hence url('resources/...') in the stylesheets.
    EmbedSystemFonts() {
        fs::create_directory(out / "resources");
        folder.folder = out / "resources";
        folder.export_folder = out.path();
    }

    // Every stylesheet a test made, judged together by the checker at the end.
    static void keep(const std::string& css) { stylesheets() += css; }
    // A static inside the function is built on first use, so it needs no definition outside the
    // class.
    static std::string& stylesheets() {
        static std::string all;
        return all;
    }

    // Runs once, after the last test of the suite. There is nothing to check when no test kept a
    // stylesheet, for example when a filter left out the ones that do. Needs Java and the checker
    // under node_modules.
    static void TearDownTestSuite() {
        if (stylesheets().empty())
            return;
        TempDir out;
        const fs::path css = out / "fonts.css";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the checker opens it.
        std::ofstream(css) << stylesheets();
        const auto checked = run_command(
            "java -jar " +
            quoted(fs::path(KESMO_SOURCE_DIR) / "node_modules/vnu-jar/build/dist/vnu.jar") +
            " --css --errors-only " + quoted(css));
        EXPECT_EQ(checked.status, 0) << checked.output << stylesheets();
    }

    TempDir out;
    FontFolder folder;
};

// Six fonts are asked for and three rules come out. The two bold spellings merge under "Fixture
// Pair", because an upper-case F sorts before a lower-case one. "Not Installed" and "Fixture
// Restricted" give no rule. The rules are sorted by family and then by weight. An apostrophe is
// escaped with a backslash in names and as %27 in the address.
TEST_F(EmbedSystemFonts, WritesOneRulePerFontWithItsWoffAndLocalNames) {
    ASSERT_TRUE(pinned);
    // Two spellings used alike give one rule, under the first in byte order.
    json::Value document = document_using({{"fixture pair", true, false},
                                           {"Fixture Pair", true, false},
                                           {"Fixture Pair", false, false},
                                           {"O'Brien Sans", false, true},
                                           {"Not Installed", false, false},
                                           {"Fixture Restricted", false, false}});
    auto css = embed_system_fonts(document, nullptr, folder, FontEmbedding::always);
    ASSERT_TRUE(css) << css.error().message;
    keep(*css);
    EXPECT_EQ(*css, "@font-face{\n"
                    "    font-family: 'Fixture Pair';\n"
                    "    font-style: normal;\n"
                    "    font-weight: 400;\n"
                    "    src: local('Fixture Pair'),\n"
                    "         local('FixturePair'),\n"
                    "         url('resources/fixture pair.woff');\n"
                    "}\n"
                    "@font-face{\n"
                    "    font-family: 'Fixture Pair';\n"
                    "    font-style: normal;\n"
                    "    font-weight: 700;\n"
                    "    src: local('Fixture Pair Bold'),\n"
                    "         local('FixturePairBold'),\n"
                    "         url('resources/fixture pair_bold.woff');\n"
                    "}\n"
                    "@font-face{\n"
                    "    font-family: 'O\\'Brien Sans';\n"
                    "    font-style: italic;\n"
                    "    font-weight: 400;\n"
                    "    src: local('O\\'Brien Sans'),\n"
                    "         local('OBrienSans'),\n"
                    "         url('resources/o%27brien sans_italic.woff');\n"
                    "}\n");
    // The bold face is the collection's second, made a font of its own.
    const auto sanitized =
        run_command("ots-sanitize " + quoted(out / "resources/fixture pair_bold.woff"));
    EXPECT_EQ(sanitized.status, 0) << sanitized.output;

    // Web fonts, in any case, are the service's.
    TempDir again;
    // A second folder, so that the files written above cannot clash with this run.
    fs::create_directory(again / "resources");
    folder.folder = again / "resources";
    json::Value web = document_using(
        {{"FIXTURE PAIR", false, false}},
        R"([{"id": 1, "type": 4, "googlefont": {"family": "Fixture Pair", "variants": ["regular"]}}])");
    // The fallback "x" tells a failure apart from the empty stylesheet that is expected.
    EXPECT_EQ(embed_system_fonts(web, nullptr, folder, FontEmbedding::always).value_or("x"), "");
}

TEST_F(EmbedSystemFonts, FileNamesThatClashFailOrLoseTheirUrl) {
    ASSERT_TRUE(pinned);
    // Both families lead to the file name fix_slash.woff, because the slash is replaced by an
    // underscore. The same document is used for both modes, so the different outcomes come from
    // the mode alone.
    json::Value document =
        document_using({{"Fix/Slash", false, false}, {"Fix_Slash", false, false}});
    // With always, each font has to get its file, so the clash ends the export with an error.
    auto failed = embed_system_fonts(document, nullptr, folder, FontEmbedding::always);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "Duplicate published filename resources/fix_slash.woff");

    // A fresh folder, so that a file left by the failed run does not count as a name already
    // taken.
    TempDir second;
    fs::create_directory(second / "resources");
    folder.folder = second / "resources";
    folder.export_folder = second.path();
    // Here the clash is tolerated: the first family keeps the file, and the second is left with
    // its local name only.
    auto css = embed_system_fonts(document, nullptr, folder, FontEmbedding::outside_system);
    ASSERT_TRUE(css) << css.error().message;
    keep(*css);
    EXPECT_EQ(*css, "@font-face{\n"
                    "    font-family: 'Fix/Slash';\n"
                    "    font-style: normal;\n"
                    "    font-weight: 400;\n"
                    "    src: local('Fix/Slash'),\n"
                    "         local('FixSlash'),\n"
                    "         url('resources/fix_slash.woff');\n"
                    "}\n"
                    "@font-face{\n"
                    "    font-family: 'Fix_Slash';\n"
                    "    font-style: normal;\n"
                    "    font-weight: 400;\n"
                    "    src: local('Fix_Slash');\n"
                    "}\n");
}

TEST_F(EmbedSystemFonts, UnderTheSystemRootOnlyLocalNamesAreGiven) {
    ASSERT_TRUE(pinned);
    // Makes the fixture fonts count as part of the system, which the outside_system mode does not
    // embed.
    folder.system_root = fixtures / "installed";
    // Asked for by its other name, so the name alone would not find it.
    json::Value document = document_using({{"フィクスチャ", false, false}});
    auto css = embed_system_fonts(document, nullptr, folder, FontEmbedding::outside_system);
    ASSERT_TRUE(css) << css.error().message;
    keep(*css);
    EXPECT_EQ(css->find("url("), std::string::npos) << *css;
    // The semicolon directly after the second local name shows that no further source follows.
    EXPECT_NE(css->find("src: local('Fixture Bilingual'),\n         local('FixtureBilingual');"),
              std::string::npos)
        << *css;
    // The WOFF is not merely left out of the rule; no file may be written either.
    EXPECT_TRUE(fs::is_empty(out / "resources"));
}

TEST(FontFileNames, ReplaceWhatFileSystemsRefuse) {
    // Names are lower-cased, É included, and refused characters become underscores, one for each.
    // The suffixes follow in a fixed order, bold before italic. In the third row the tab and the
    // delete character are both replaced, and the latter meets "_italic", which gives the double
    // underscore.
    const std::tuple<const char*, bool, bool, const char*> rows[] = {
        {"Avenir Next", true, true, "avenir next_bold_italic.woff"},
        {"A<b>:c\"d|e?f*g/h\\i", false, false, "a_b__c_d_e_f_g_h_i.woff"},
        {"Tab\there\x7f", false, true, "tab_here__italic.woff"},
        {"ÉCOLE", true, false, "école_bold.woff"},
    };
    for (const auto& [family, bold, italic, expected] : rows)
        EXPECT_EQ(font_file_name(family, bold, italic), expected) << family;
}

TEST(WebFontFamilies, ListsLiveServiceFontsLowerCased) {
    // Only the first and last entries count. The others are deleted, of another type, without a
    // usable family name, or have the type 4.0, which is not taken for the integer 4.
    json::Value document = parsed(R"({"resources": [
        {"type": 4, "googlefont": {"family": "Open Sans"}},
        {"type": 4, "deleted": true, "googlefont": {"family": "Gone"}},
        {"type": 0, "googlefont": {"family": "Image"}},
        {"type": 4, "googlefont": {"family": 3}},
        {"type": 4.0, "googlefont": {"family": "Float Type"}},
        {"type": 4},
        {"type": 4, "googlefont": {"family": "LATO"}}]})");
    json::Value preloader =
        parsed(R"({"resources": [{"type": 4, "googlefont": {"family": "Lato"}}]})");
    // The order is that of the document, followed by the preloader, and repeats stay: "lato" comes
    // once from each. A caller that needs distinct names has to remove them itself.
    EXPECT_EQ(used_web_font_families(document, &preloader),
              (std::vector<std::string>{"open sans", "lato", "lato"}));
    EXPECT_TRUE(used_web_font_families(parsed(R"({"resources": {}})")).empty());
}

TEST(WebFontFamilies, VariantTokensOfThePageAndThePreview) {
    struct Row {
        const char* variant;
        bool bold;
        bool italic;
        std::optional<std::string> page;
    };
    // No value means that the variant does not suit the text. "regular" gives 400 even for bold
    // italic text. A trailing "italic" is shortened to "i" and needs italic text: "700italic"
    // gives "700i" for bold italic text and nothing for text that is only bold. Numbers are
    // matched against the weight, so "700" is refused for text that is not bold. The token keeps
    // the spelling of the variant, as "+900" shows, and a number as long as 99999999999 gives
    // nothing.
    const Row rows[] = {
        {"regular", false, false, "400"}, {"regular", true, true, "400"},
        {"italic", false, false, {}},     {"italic", false, true, "i"},
        {"700", false, true, {}},         {"700", true, false, "700"},
        {"700italic", true, false, {}},   {"700italic", true, true, "700i"},
        {"300", true, true, {}},          {"300italic", false, true, "300i"},
        {"400", true, true, {}},          {"+900", true, false, "+900"},
        {"99999999999", true, true, {}},  {"bolditalic", false, true, "boldi"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.variant) + (row.bold ? " bold" : "") +
                     (row.italic ? " italic" : ""));
        EXPECT_EQ(page_font_variant(row.bold, row.italic, json::Value(row.variant)), row.page);
    }
    // The variant must be a string; the number 700 gives nothing, even for bold text.
    EXPECT_FALSE(page_font_variant(true, true, json::Value::integer(700)));
    // The preview knows no bold or italic setting, so it only translates the name and refuses none
    // of these four.
    const std::pair<const char*, const char*> preview[] = {
        {"regular", "400"}, {"700italic", "700i"}, {"900", "900"}, {"italic", "i"}};
    for (const auto& [variant, token] : preview)
        EXPECT_EQ(preview_font_variant(json::Value(variant)), token) << variant;
    // A null value is no variant, so there is no token for it.
    EXPECT_FALSE(preview_font_variant(json::Value()));
}

} // namespace
} // namespace kesmo::html_export
