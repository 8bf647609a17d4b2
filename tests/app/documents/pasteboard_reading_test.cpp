// What the system pasteboard offers a paste on the stage, over the headless
// pasteboard: files and addresses, SVG text in its encodings, whether it
// holds something newer than the editor's own copy, pasted file names.

#include <gtest/gtest.h>

#include <kesmo/app/documents/pasteboard_reading.hpp>
#include <kesmo/app/platform/headless.hpp>

namespace kesmo::app {
namespace {

TEST(PastedFileNames, CharactersAndDeviceNamesAFileNameCannotHold) {
    const struct {
        std::optional<PasteboardEntry> entry;
        std::string name;
    } rows[] = {
        {PasteboardEntry{false, "https://example.com/img/a%3Ab.png?x=1"}, "a_b.png"},
        {PasteboardEntry{true, "/tmp/con.txt"}, "_con.txt"},
        {PasteboardEntry{true, "/tmp/COM1"}, "_COM1"},
        {PasteboardEntry{true, "/tmp/COM10"}, "COM10"},
        {PasteboardEntry{true, "/tmp/lpt\u00B2.log"}, "_lpt\u00B2.log"},
        {PasteboardEntry{true, "/tmp/report. "}, "report"},
        {PasteboardEntry{true, "/tmp/.."}, "tempImg.png"},
        {PasteboardEntry{true, "/tmp/back\\slash.png"}, "slash.png"},
        {PasteboardEntry{false, "https://example.com/"}, "tempImg.png"},
        {PasteboardEntry{false, "not an address"}, "tempImg.png"},
        {std::nullopt, "tempImg.png"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.entry ? row.entry->text : "none");
        EXPECT_EQ(safe_pasted_file_name(row.entry, "tempImg.png"), row.name);
    }
}

TEST(PastedSvg, EncodingsAreReadAndAZeroEndsTheText) {
    const struct {
        std::string bytes;
        std::string text; // or the message
        bool fails;
    } rows[] = {
        {std::string("\xFF\xFE<\0s\0v\0g\0", 10), "<svg", false},
        {std::string("\xFE\xFF\0<\0s", 6), "<s", false},
        {std::string("<\0a\0\0\0b\0", 8), "<a", false},
        {std::string("\0<\0a", 4), "<a", false},
        {std::string("\xFF\xFE<", 3), "", false},
        {std::string("\xFF\xFE\x00\xD8<\0", 6), "invalid utf-16: lone surrogate found", true},
        {std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80", false},
        {std::string("\xEF\xBB\xBF<svg/>"), "<svg/>", false},
        {std::string("<svg/>\0tail", 11), "<svg/>", false},
        {std::string("\xC3("), "stream did not contain valid UTF-8", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const auto decoded = decode_svg_bytes(row.bytes);
        ASSERT_EQ(decoded.has_value(), !row.fails);
        EXPECT_EQ(decoded ? *decoded : decoded.error().message, row.text);
    }
    EXPECT_TRUE(looks_like_svg_markup("  \n<svg width='1'></svg>\t "));
    EXPECT_FALSE(looks_like_svg_markup("<p>no image</p>"));
    EXPECT_FALSE(looks_like_svg_markup("<SVG></SVG>"));
    EXPECT_FALSE(looks_like_svg_markup("<svg> and then text"));
}

TEST(PasteboardReading, FilesAndAddressesComeFromTheUriListInOrder) {
    HeadlessPlatform platform;
    EXPECT_FALSE(*read_pasteboard_urls(platform));
    platform.pasteboard_write(std::string(file_url_type),
                              "# a comment\r\nfile:///tmp/Cafe%CC%81.png\r\n\r\n"
                              "https://example.com/a.svg\r\nfile://localhost/tmp/b.css\r\n");
    const auto entries = read_pasteboard_urls(platform);
    ASSERT_TRUE(entries && *entries);
    ASSERT_EQ((*entries)->size(), 3u);
    EXPECT_TRUE((**entries)[0].file);
    EXPECT_EQ((**entries)[0].text, "/tmp/Caf\u00E9.png") << "in NFC";
    EXPECT_FALSE((**entries)[1].file);
    EXPECT_EQ((**entries)[1].text, "https://example.com/a.svg");
    EXPECT_EQ((**entries)[2].text, "/tmp/b.css");

    const auto pasted = paste_clipboard_images(platform);
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->kind, PastedContent::Kind::files);
    EXPECT_EQ(pasted->paths, (std::vector<std::string>{"/tmp/Caf\u00E9.png", "/tmp/b.css"}));
    EXPECT_EQ(pasted->addresses, std::vector<std::string>{"https://example.com/a.svg"});
}

TEST(PasteboardReading, TheStageIsOfferedWhatIsNotTheEditorsOwnCopy) {
    HeadlessPlatform platform;
    EXPECT_FALSE(*read_canvas_pasteboard(platform, {}));
    platform.pasteboard_write(std::string(file_url_type), "file:///tmp/face.ttf\n");
    EXPECT_FALSE(*read_canvas_pasteboard(platform, {})) << "a font alone";
    platform.pasteboard_write(std::string(file_url_type),
                              "file:///tmp/face.ttf\nfile:///tmp/a.png\n");
    EXPECT_TRUE(*read_canvas_pasteboard(platform, {}));

    // The editor's copy made at this change count is its own.
    CopiedKeys keys;
    keys.change_count = platform.pasteboard_change_count();
    EXPECT_FALSE(*read_canvas_pasteboard(platform, EditorClipboardContent(keys)));
    keys.change_count -= 1;
    EXPECT_TRUE(*read_canvas_pasteboard(platform, EditorClipboardContent(keys)));

    HeadlessPlatform text;
    text.pasteboard_write_types(
        {{std::string(svg_image_type), "  <svg/>  "}, {std::string(plain_text_type), "plain"}});
    EXPECT_TRUE(*read_canvas_pasteboard(text, {}));
    const auto pasted = paste_clipboard_images(text);
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->kind, PastedContent::Kind::text);
    EXPECT_EQ(pasted->text, "  <svg/>  ") << "SVG wins over plain text";
}

} // namespace
} // namespace kesmo::app
