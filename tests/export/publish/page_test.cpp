// The exported page: its template, the placeholders, the load script's
// shapes and the loading indicator's options.

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include <kesmo/export/page/export_page.hpp>

#include "../support.hpp"

namespace kesmo::html_export {
namespace {

namespace fs = std::filesystem;

json::Value parsed(std::string_view text) {
    auto value = json::parse(text);
    EXPECT_TRUE(value) << value.error().message;
    return value ? std::move(*value) : json::Value();
}

std::string page_of(std::string_view document_text, PageRequest request = {}) {
    if (request.base_name.empty())
        request.base_name = "show";
    auto page = write_export_page(parsed(document_text), request);
    EXPECT_TRUE(page) << page.error().message;
    return page ? *page : std::string();
}

// The text between two markers of the page.
std::string between(const std::string& page, std::string_view from, std::string_view to) {
    const std::size_t start = page.find(from);
    if (start == std::string::npos)
        return "<missing " + std::string(from) + ">";
    const std::size_t end = page.find(to, start + from.size());
    return page.substr(start + from.size(), end - start - from.size());
}

TEST(LoadingIndicatorOptions, DefaultsColoursShapesAndRanges) {
    struct Row {
        const char* props;
        const char* options;
    };
    const Row rows[] = {
        {"null",
         R"({"color":"#2090e6","density":9,"diameter":60,"range":1.0,"shape":"oval","speed":1})"},
        {"{}",
         R"({"color":"#2090e6","density":9,"diameter":60,"range":1.0,"shape":"oval","speed":1})"},
        {R"({"color": 255, "shape": 4, "range": 2, "density": -3})",
         R"({"color":"#0000ff","density":-3,"diameter":60,"range":2.0,"shape":"roundRect","speed":1})"},
        {R"({"color": 16777471, "shape": 5, "range": "3", "speed": 1.5})",
         R"({"color":"#0000ff","density":9,"diameter":60,"range":1.0,"shape":"oval","speed":1})"},
        {R"({"shape": -1, "diameter": 80, "range": 0.25})",
         R"({"color":"#2090e6","density":9,"diameter":80,"range":0.25,"shape":"oval","speed":1})"},
        {R"({"shape": 1})",
         R"({"color":"#2090e6","density":9,"diameter":60,"range":1.0,"shape":"spiral","speed":1})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.props);
        const json::Value props = parsed(row.props);
        EXPECT_EQ(json::write_compact(loading_indicator_options(&props)), row.options);
    }
    EXPECT_EQ(json::write_compact(loading_indicator_options(nullptr)), rows[0].options);
}

TEST(ExportPage, BuiltInTemplateIsThirtyThreeTabbedLines) {
    const std::string_view page = default_html();
    EXPECT_EQ(page.size(), 827u);
    EXPECT_EQ(std::count(page.begin(), page.end(), '\n'), 33);
    EXPECT_TRUE(page.ends_with("</html>\n"));
    EXPECT_NE(page.find("\n\t\t\t-webkit-text-size-adjust: 100%;\n"), std::string_view::npos);
}

TEST(ExportPage, FillsMetadataViewportAndLoadScript) {
    const std::string page = page_of(R"({"containerID": "abcdefgh", "title": "A & B",
        "author": "O'Neil", "description": "\"quoted\"", "keywords": "<k>",
        "viewportWMeta": -2, "align": 132, "autoplay": true})");
    EXPECT_NE(page.find("<title>A &amp; B</title>"), std::string::npos);
    EXPECT_NE(page.find(R"(content="O&#39;Neil")"), std::string::npos);
    EXPECT_NE(page.find(R"(content="&quot;quoted&quot;")"), std::string::npos);
    EXPECT_NE(page.find(R"(content="&lt;k&gt;")"), std::string::npos);
    EXPECT_NE(page.find(R"(content="width=device-width, initial-scale=1.0")"), std::string::npos);
    EXPECT_EQ(
        between(page, "\t<script type = \"text/javascript\">\n\t", "\n\t</script>"),
        "(function(Kesmo) {\nvar options = "
        R"({"autofit":false,"center":"both","paused":false,"preloaderOptions":)"
        R"({"color":"#2090e6","density":9,"diameter":60,"range":1.0,"shape":"oval","speed":1}};)"
        "\nKesmo.openDoc(\"show.js\", \"abcdefgh\", options);\n})(BrenxKesmo);");
    EXPECT_EQ(page.find("{$"), std::string::npos);
}

TEST(ExportPage, ViewportPartsAndCentring) {
    struct Row {
        const char* members;
        const char* viewport;
        const char* center;
    };
    const Row rows[] = {
        {R"("viewportWMeta": -1, "viewportHMeta": -2, "align": 128)",
         "width=device-height, height=device-width, initial-scale=1.0", "vertical"},
        {R"("viewportWMeta": -3, "viewportHMeta": 600, "align": 4)",
         "height=600, initial-scale=1.0", "horizontal"},
        {R"("viewportWMeta": 320.5, "align": 0)", "initial-scale=1.0", "none"},
        {R"("viewportWMeta": "320")", "initial-scale=1.0", "horizontal"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.members);
        const std::string page =
            page_of(std::string(R"({"containerID": "c", )") + row.members + "}");
        EXPECT_EQ(between(page, "name=\"viewport\" content=\"", "\""), row.viewport);
        EXPECT_EQ(between(page, "\"center\":\"", "\""), row.center);
    }
}

TEST(ExportPage, RenderModeAndClickThrough) {
    PageRequest request;
    request.render = true;
    request.click_through = true;
    const std::string page = page_of(R"({"containerID": "c", "autofit": false})", request);
    EXPECT_NE(
        page.find(R"({"autofit":true,"center":"horizontal","clickThrough":true,"paused":false,)"),
        std::string::npos);
    EXPECT_NE(page.find("\t<script src=\"ksexportvideo.js\"></script>\n</head>"),
              std::string::npos);
}

TEST(ExportPage, WebFontsScriptsAndStylesheets) {
    const std::string page = page_of(R"({"containerID": "c", "resFolderHtml5Output": "my res",
      "scenes": [{"children": [
        {"type": 1, "fontFamily": "Open Sans", "bold": true},
        {"type": 1, "fontFamily": "Open Sans"},
        {"type": 1, "fontFamily": "A&B"}]}],
      "resources": [
        {"type": 4, "googlefont": {"family": "Open Sans", "variants": ["regular", "700", "300"]}},
        {"type": 4, "googlefont": {"family": "A&B", "variants": ["regular"]}},
        {"type": 4, "googlefont": {"family": "Unused", "variants": ["regular"]}},
        {"type": 4, "deleted": true, "googlefont": {"family": "Open Sans"}},
        {"type": 5, "includeHeader": true, "fileName": "lib one.js", "resourceType": 0},
        {"type": 5, "includeHeader": true, "fileName": "https://x.example/a.js?b=1&c=2", "resourceType": 1},
        {"type": 5, "fileName": "not-in-header.js"},
        {"type": 6, "includeHeader": true, "fileName": "site.css"},
        {"type": 6, "includeHeader": true, "deleted": true, "fileName": "gone.css"}]})");
    EXPECT_EQ(
        between(page, "</style>\n\t", "\n\t<script type=\"text/javascript\""),
        R"(<link href="https://fonts.googleapis.com/css?family=Open+Sans:400,700|A&amp;B" rel="stylesheet">)"
        "\n\t<link rel=\"stylesheet\" href=\"my%20res/site.css\">\n");
    EXPECT_EQ(between(page, "src=\"ksplayer.js\"></script>\n\t", "\n</head>"),
              "<script src=\"my%20res/lib%20one.js\"></script>\n"
              "<script src=\"https://x.example/a.js?b=1&amp;c=2\"></script>\n");
}

TEST(ExportPage, CustomTemplatesAreFilledInOnePass) {
    const std::string page = page_of(
        R"({"containerID": "c", "title": "{$author}", "author": "me",
            "htmlOutput": "<h1>{$title}</h1>{$foo}{${$author}{$containerID}{$title}"})");
    EXPECT_EQ(page, "<h1>{$author}</h1>{$foo}{$mec{$author}");
    EXPECT_TRUE(page_of(R"({"containerID": "c", "htmlOutput": ""})")
                    .starts_with("<!DOCTYPE html>\n<html>\n<head>\n\t<title>Untitled</title>\n"));
}

// A page's title holds text: the document's, else the project's name.
TEST(ExportPage, TheTitleIsTheProjectsNameWhereTheDocumentHasNone) {
    PageRequest named;
    named.project_name = "Tom & Jerry";
    const std::pair<const char*, const char*> rows[] = {
        {R"("title": "Show")", "Show"},
        {R"("title": " Show ")", " Show "},
        {R"("title": "")", "Tom &amp; Jerry"},
        {R"("title": " \t\n\r\f")", "Tom &amp; Jerry"},
        {R"("title": 7)", "Tom &amp; Jerry"},
        {R"("author": "me")", "Tom &amp; Jerry"},
        // Not white space in HTML: a title of its own.
        {R"("title": "\u3000")", "\u3000"},
    };
    for (const auto& [members, title] : rows) {
        SCOPED_TRACE(members);
        const std::string page =
            page_of(std::string(R"({"containerID": "c", )") + members + "}", named);
        EXPECT_EQ(between(page, "<title>", "</title>"), title);
    }
    EXPECT_EQ(between(page_of(R"({"containerID": "c"})"), "<title>", "</title>"), "Untitled");
}

TEST(ExportPage, HostileTextsStayInsideTheirPlaces) {
    PageRequest request;
    request.base_name = "my show";
    const std::string page = page_of(R"({"containerID": "</script><b>",
        "title": "</title><script>x()</script>"})",
                                     request);
    EXPECT_NE(page.find("<title>&lt;/title&gt;&lt;script&gt;x()&lt;/script&gt;</title>"),
              std::string::npos);
    EXPECT_NE(page.find(R"(<div id="&lt;/script&gt;&lt;b&gt;")"), std::string::npos);
    EXPECT_NE(page.find(R"(Kesmo.openDoc("my%20show.js", "\u003c/script>\u003cb>", options);)"),
              std::string::npos);
    EXPECT_EQ(page.find("<b>"), std::string::npos);
}

TEST(ExportPage, PreloaderShapes) {
    PageRequest inline_request;
    inline_request.preloader = InlinePreloader{"window.preloaderDocData = {};\n"};
    const std::string inline_page = page_of(R"({"containerID": "c"})", inline_request);
    EXPECT_EQ(inline_page.find("preloaderOptions"), std::string::npos);
    EXPECT_NE(
        inline_page.find("\"paused\":true};\n(function() {\nwindow.preloaderDocData = {};\n})();\n"
                         "options.preloaderDoc = window.preloaderDocData;\nKesmo.openDoc("),
        std::string::npos);

    PageRequest file_request;
    file_request.preloader = PreloaderFile{"my show.preloader.js"};
    const std::string file_page = page_of(R"({"containerID": "c"})", file_request);
    EXPECT_EQ(between(file_page, "\t<script type = \"text/javascript\">\n\t", "; script.onload"),
              "(function() { var script = document.createElement('script'); script.src = "
              "\"my%20show.preloader.js\"");
    EXPECT_NE(file_page.find("script.onload = function() { (function(Kesmo) {"), std::string::npos);
    EXPECT_NE(file_page.find("})(BrenxKesmo); }; document.head.appendChild(script); })();"),
              std::string::npos);
}

TEST(ExportPage, InlinePreloaderFunctionsLeaveTheLoadScriptsVariables) {
    PageRequest request;
    request.sound_start_label = "Play";
    request.preloader = InlinePreloader{"var f = [];\nvar options = function options() {};\n"
                                        "var held = function held() {};\n"
                                        "window.preloaderDocData = {f: f};\n"};
    const std::string page = page_of(R"({"containerID": "c", "autoplay": true})", request);
    const std::string script =
        between(page, "\t<script type = \"text/javascript\">\n\t", "\n\t</script>");
    // Run the load script with a stand-in player and a browser that plays sound.
    testing::TempDir out;
    const fs::path file = out / "load.js";
    std::ofstream(file)
        << "let opened;\nconst window = globalThis;\nconst BrenxKesmo = {openDoc: (s, c, o) => { "
           "opened = o; }};\n"
           "class Audio { play() { return undefined; } }\n"
        << script
        << "\nif (typeof opened.paused !== 'boolean' || opened.center !== 'horizontal'"
           " || !opened.preloaderDoc) throw new Error(JSON.stringify(opened));\n";
    const auto ran = testing::run_command("node " + testing::quoted(file) + " 2>&1");
    EXPECT_EQ(ran.status, 0) << ran.output;
}

TEST(ExportPage, HeldStartWrapsTheLoadScriptBeforeThePreviewKey) {
    PageRequest request;
    request.preview = true;
    request.sound_start_label = "Click to play <loud>";
    const std::string page = page_of(R"({"containerID": "c", "autoplay": true})", request);
    const std::string script =
        between(page, "\t<script type = \"text/javascript\">\n\t", "\n\t</script>");
    EXPECT_TRUE(script.starts_with("(function() {\nfunction start(held) { (function(Kesmo) {"));
    EXPECT_NE(script.find(";\noptions.paused = held;Kesmo.openDoc("), std::string::npos);
    EXPECT_NE(script.find(R"(var label = "Click to play \u003cloud>";)"), std::string::npos);
    EXPECT_NE(
        script.find("UklGRiwAAABXQVZFZm10IBAAAAABAAEAQB8AAEAfAAABAAgAZGF0YQgAAACAgICAgICAgA=="),
        std::string::npos);
    EXPECT_TRUE(script.ends_with(
        "})();\nconst previewKey = \"kesmo-preview\", previewId = String(Date.now());\n"
        "localStorage.setItem(previewKey, previewId);\n"
        "addEventListener(\"storage\", event => {\n"
        "    if (event.key === previewKey && event.newValue !== previewId) window.close();\n"
        "});\n"));
    // A paused start needs no click.
    const std::string paused = page_of(R"({"containerID": "c"})", request);
    EXPECT_EQ(paused.find("function start(held)"), std::string::npos);
}

TEST(ExportPage, Failures) {
    struct Row {
        const char* document;
        const char* message;
    };
    const Row rows[] = {
        {R"({"containerID": 5})", "Missing player container ID"},
        {R"({"containerID": "c", "resources": {}})", "Expected an array"},
        {R"({"containerID": "c", "scenes": [{"children": [{"type": 1, "fontFamily": "F"}]}],
             "resources": [{"type": 4, "googlefont": {"family": "F", "variants": "regular"}}]})",
         "Expected an array"},
        {R"({"containerID": "c", "resources": [{"includeHeader": true, "type": "5"}]})",
         "Missing integer type"},
        {R"({"containerID": "c", "resources": [{"includeHeader": true, "type": 6}]})",
         "Missing script or stylesheet URL"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.document);
        PageRequest request;
        request.base_name = "show";
        auto page = write_export_page(parsed(row.document), request);
        ASSERT_FALSE(page);
        EXPECT_EQ(page.error().message, row.message);
    }
}

TEST(ExportPage, DimensionsAndTheSoundStartLabel) {
    const json::Value player = parsed(R"({"w": 300, "h": -1, "dur": 4294967296,
        "scenes": [{"elems": [{"k": 0, "elems": [{"k": 7, "rs": 4}]}]}],
        "resources": [[4, 3, "s", {"scenes": [{"elems": [{"k": 7, "rs": 4}]}],
                                   "ascene": {"elems": [{"k": 2}]}}]]})");
    EXPECT_EQ(read_output_dimension(player, "w"), 300u);
    EXPECT_EQ(read_output_dimension(player, "h").error().message,
              "Invalid output dimensions or duration");
    EXPECT_EQ(read_output_dimension(player, "dur").error().message,
              "Invalid output dimensions or duration");
    EXPECT_EQ(read_output_dimension(player, "x").error().message, "Missing integer x");

    const std::optional<std::string> label = "Play";
    EXPECT_EQ(sound_start_label(label, true, player), label);
    EXPECT_EQ(sound_start_label(label, false, player), std::nullopt);
    EXPECT_EQ(sound_start_label(std::nullopt, true, player), std::nullopt);
    EXPECT_EQ(
        sound_start_label(label, true, parsed(R"({"scenes": [{"elems": [{"k": 7, "rs": 9}]}]})")),
        std::nullopt);
}

TEST(ExportPage, PagesPassTheHtmlChecker) {
    testing::TempDir out;
    PageRequest preview;
    preview.preview = true;
    preview.sound_start_label = "Click to play with sound";
    PageRequest file;
    file.preloader = PreloaderFile{"x.preloader.js"};
    const std::pair<const char*, PageRequest> pages[] = {
        {R"({"containerID": "c", "title": "</title><script>x()</script>", "viewportWMeta": -2,
            "resources": [{"type": 6, "includeHeader": true, "fileName": "a b.css"},
                          {"type": 5, "includeHeader": true, "fileName": "a.js"}]})",
         PageRequest{}},
        {R"({"containerID": "</script><b>", "autoplay": true, "title": "t"})", preview},
        {R"({"containerID": "c", "title": "t"})", file},
        {R"({"containerID": "c", "title": ""})", PageRequest{}},
    };
    std::string paths;
    int index = 0;
    for (auto [document, request] : pages) {
        if (request.base_name.empty())
            request.base_name = "show";
        const fs::path path = out / ("page" + std::to_string(index++) + ".html");
        std::ofstream(path) << page_of(document, request);
        paths += " " + testing::quoted(path);
    }
    const auto checked = testing::run_command(
        "java -jar " +
        testing::quoted(fs::path(KESMO_SOURCE_DIR) / "node_modules/vnu-jar/build/dist/vnu.jar") +
        " --errors-only" + paths + " 2>&1");
    EXPECT_EQ(checked.status, 0) << checked.output;
}

} // namespace
} // namespace kesmo::html_export
