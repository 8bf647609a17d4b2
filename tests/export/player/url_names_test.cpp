/*
 * Feeds path strings, JSON values, file names and small files on disk to the export's naming and
 * ad-file checks and compares the answers. Most cases are table rows or lists, traced by
 * SCOPED_TRACE so that a failure names its input. The storage check needs real files, so they are
 * written to a temporary directory before it is called.
 */
#include <gtest/gtest.h>

#include <kesmo/export/names/ad_file_checks.hpp>
#include <kesmo/export/names/url_names.hpp>

#include "../support.hpp"
#include "player_support.hpp"

namespace kesmo::html_export {
namespace {

using testing::json_of;

TEST(UrlNames, EscapesWhatWouldEndAPath) {
    EXPECT_EQ(escape_url_path("a%#?b"), "a%25%23%3Fb");
    EXPECT_EQ(escape_url_path("100%.png"), "100%25.png");
    // Slashes, spaces and non-ASCII letters pass through unchanged; only the characters that would
    // cut or garble a path are encoded.
    EXPECT_EQ(escape_url_path("a/b c/ü"), "a/b c/ü");

    struct Row {
        const char* value;
        const char* expected;
    };
    // Each value is JSON text, so strings carry their own quotes. An address with a scheme or a
    // leading // keeps its #, while a single leading / still counts as a path. Numbers and null
    // come back as they are.
    const Row rows[] = {
        {R"("images/a#1.png")", R"("images/a%231.png")"},
        {R"("https://a.example/x#y")", R"("https://a.example/x#y")"},
        {R"("//cdn.example/x#y")", R"("//cdn.example/x#y")"},
        {R"("/x#y")", R"("/x%23y")"},
        {"5", "5"},
        {"null", "null"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(json::write_compact(url_value(json_of(row.value))), row.expected);
    }
}

TEST(AdFileChecks, NameCharactersByNetwork) {
    struct Row {
        HtmlTarget target;
        const char* name;
        std::optional<std::string> offending;
    };
    // The offending character is reported whole, so ä comes back as both its UTF-8 bytes, and a
    // byte that is not valid UTF-8 comes back as U+FFFD.
    const Row rows[] = {
        {HtmlTarget::google_ads, "banner_01.png", std::nullopt},
        {HtmlTarget::google_ads, "img/a-b.c", std::nullopt},
        {HtmlTarget::google_ads, "bänner.png", "ä"},
        {HtmlTarget::google_ads, "my banner.png", " "},
        {HtmlTarget::google_ads, "a\xff.png", "\xEF\xBF\xBD"},
        {HtmlTarget::campaign_manager_360, "100%.png", "%"},
        {HtmlTarget::campaign_manager_360, "my banner.png", std::nullopt},
        {HtmlTarget::web, "100% ä.png", std::nullopt},
        {HtmlTarget::google_ad_manager, "100% ä.png", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ad_name_character(row.target, row.name), row.offending);
    }
}

TEST(AdFileChecks, FileTypesAndBrowserStorage) {
    for (const char* allowed :
         {"a.PNG", "b/c.Jpeg", "index.html", "x.htm", "s.css", "m.js", "i.gif", "v.svg", "p.jpg"}) {
        SCOPED_TRACE(allowed);
        EXPECT_FALSE(ad_file_type_refused(allowed));
    }
    // A name without an extension, with an empty one, or with nothing before the dot is refused
    // too.
    for (const char* refused : {"font.woff2", "README", "a.", ".png", "x.mp4", "a.p\xffg"}) {
        SCOPED_TRACE(refused);
        EXPECT_TRUE(ad_file_type_refused(refused));
    }

    testing::TempDir dir;
    const auto write = [&](const char* name, const std::string& text) {
        testing::write_file(dir / name, testing::Bytes(text.begin(), text.end()));
    };
    // The property name must match in case, and notes.txt shows that the file's type counts as
    // well as its text. A file that does not exist gives false, not an error.
    write("keeps.js", "window.localStorage.setItem('a', 1);");
    write("capital.js", "window.LocalStorage.setItem('a', 1);");
    write("page.html", "<script>indexedDB.open('x')</script>");
    write("notes.txt", "localStorage");
    write("upper.JS", "sessionStorage");
    EXPECT_TRUE(uses_browser_storage(dir.path(), "keeps.js"));
    EXPECT_FALSE(uses_browser_storage(dir.path(), "capital.js"));
    EXPECT_TRUE(uses_browser_storage(dir.path(), "page.html"));
    EXPECT_FALSE(uses_browser_storage(dir.path(), "notes.txt"));
    EXPECT_FALSE(uses_browser_storage(dir.path(), "upper.JS"));
    EXPECT_FALSE(uses_browser_storage(dir.path(), "missing.js"));
}

} // namespace
} // namespace kesmo::html_export
