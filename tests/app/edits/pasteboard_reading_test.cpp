// What the system pasteboard offers a paste on the stage, over the headless
// pasteboard: files and addresses, SVG text in its encodings, whether it
// holds something newer than the editor's own copy, pasted file names, and
// bitmaps made by ImageMagick.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include <kesmo/app/edits/pasteboard_reading.hpp>
#include <kesmo/app/platform/headless.hpp>

#include "../../support/command_output.hpp"

namespace kesmo::app {
namespace {

// Each row runs one entry through safe_pasted_file_name with tempImg.png as the fallback. For an
// address the last path segment is taken without its query and percent-decoded, so a%3Ab.png?x=1
// becomes a:b.png and then a_b.png. Reserved device names get a leading underscore even with an
// extension, and a superscript two counts as their digit, but COM10 has two digits and passes.
// Trailing dots and spaces are trimmed, which leaves nothing of "..", so the fallback is used. A
// backslash separates folders just as a slash does.
TEST(PastedFileNames, CharactersAndDeviceNamesAFileNameCannotHold) {
    const struct {
        // The flag is true for a file path and false for an address; nullopt stands for a paste
        // with no entry to name it.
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

// UTF-16 is recognised in either byte order, with a byte order mark or by where the zero bytes
// fall, and the mark is not part of the result. A zero unit ends the text, so "<a", zero, "b"
// gives "<a". An odd last byte is dropped, which leaves the three-byte row empty. The units D83D
// and DE00 join into U+1F600, while D800 followed by "<" is an error.
TEST(PastedSvg, EncodingsAreReadAndAZeroEndsTheText) {
    const struct {
        // Rows with zero bytes pass an explicit length, since building a string from the bare
        // literal would stop at the first zero. For example, 10 is the two mark bytes plus four
        // two-byte units.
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
        // A mismatch here ends the whole test, so the rows after it do not run.
        ASSERT_EQ(decoded.has_value(), !row.fails);
        EXPECT_EQ(decoded ? *decoded : decoded.error().message, row.text);
    }
    // Whitespace around the markup is ignored, but the tag must be lower case, and opening with
    // <svg> is not enough when plain text follows the tag.
    EXPECT_TRUE(looks_like_svg_markup("  \n<svg width='1'></svg>\t "));
    EXPECT_FALSE(looks_like_svg_markup("<p>no image</p>"));
    EXPECT_FALSE(looks_like_svg_markup("<SVG></SVG>"));
    EXPECT_FALSE(looks_like_svg_markup("<svg> and then text"));
}

TEST(PasteboardReading, FilesAndAddressesComeFromTheUriListInOrder) {
    HeadlessPlatform platform;
    // The outer result tells whether the read worked and the inner optional whether there was a
    // list. An empty pasteboard is a successful read without one.
    EXPECT_FALSE(*read_pasteboard_urls(platform));
    // Of these five CRLF-ended lines, the comment and the blank one are skipped, which leaves
    // three entries. The name is written as a plain e plus a combining accent (CC 81) and must
    // come back as the single character U+00E9. A localhost host is dropped from the path.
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

    // The paste splits the same list into local paths and addresses, keeping the order within
    // each. The style sheet is passed on too, so this step does not filter by kind of file.
    const auto pasted = paste_clipboard_images(platform, true);
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->kind, PastedContent::Kind::files);
    EXPECT_EQ(pasted->paths, (std::vector<std::string>{"/tmp/Caf\u00E9.png", "/tmp/b.css"}));
    EXPECT_EQ(pasted->addresses, std::vector<std::string>{"https://example.com/a.svg"});
}

// The live read and the kept offer, which must agree.
bool offered(const HeadlessPlatform& platform, const EditorClipboardContent& copied = {}) {
    // Tests ask through this helper so that each question checks both routes. A failed read counts
    // as no offer, and its error is only touched when the expectation above it fails.
    const auto read = read_canvas_pasteboard(platform, copied);
    EXPECT_TRUE(read) << read.error().message;
    EXPECT_EQ(offers_outside_paste(platform, copied), read && *read) << "the kept offer";
    return read && *read;
}

TEST(PasteboardReading, TheStageIsOfferedWhatIsNotTheEditorsOwnCopy) {
    HeadlessPlatform platform;
    EXPECT_FALSE(offered(platform));
    // Each write replaces what was there. A font by itself is no offer, but a picture beside it in
    // the list makes one.
    platform.pasteboard_write(std::string(file_url_type), "file:///tmp/face.ttf\n");
    EXPECT_FALSE(offered(platform)) << "a font alone";
    platform.pasteboard_write(std::string(file_url_type),
                              "file:///tmp/face.ttf\nfile:///tmp/a.png\n");
    EXPECT_TRUE(offered(platform));
    // The address is judged by its extension with the query left out: clip.mp4?x=1 is offered and
    // site.zip is not.
    platform.pasteboard_write(std::string(url_type), "https://example.com/clip.mp4?x=1\n");
    EXPECT_TRUE(offered(platform)) << "an address of a video";
    platform.pasteboard_write(std::string(url_type), "https://example.com/site.zip\n");
    EXPECT_FALSE(offered(platform));

    // The editor's copy made at this change count is its own.
    CopiedKeys keys;
    // The count is taken before the next write, so the editor's copy is older than the pasteboard
    // and the new file is offered. Taken again after the write, the counts are equal and the same
    // file is treated as the editor's own.
    keys.change_count = platform.pasteboard_change_count();
    platform.pasteboard_write(std::string(file_url_type), "file:///tmp/a.png\n");
    EXPECT_TRUE(offered(platform, EditorClipboardContent(keys))) << "copied before";
    keys.change_count = platform.pasteboard_change_count();
    EXPECT_FALSE(offered(platform, EditorClipboardContent(keys)));

    // The content is a lone "x", neither a picture nor SVG, so these offers rest on the type
    // alone. A fresh platform for each type keeps one from answering for another.
    for (const std::string_view type : {svg_image_type, plain_text_type, png_image_type,
                                        tiff_image_type, std::string_view("public.html")}) {
        HeadlessPlatform other;
        other.pasteboard_write(std::string(type), "x");
        EXPECT_EQ(offered(other), type != "public.html") << type;
    }

    HeadlessPlatform text;
    // Both types go in with one call, because a second single write would replace the first. The
    // SVG text must come back with its surrounding spaces untouched.
    text.pasteboard_write_types(
        {{std::string(svg_image_type), "  <svg/>  "}, {std::string(plain_text_type), "plain"}});
    EXPECT_TRUE(offered(text));
    const auto pasted = paste_clipboard_images(text, true);
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->kind, PastedContent::Kind::text);
    EXPECT_EQ(pasted->text, "  <svg/>  ") << "SVG wins over plain text";
}

TEST(PasteboardReading, TheKeptOfferAnswersWhileThePasteboardIsHeld) {
    HeadlessPlatform platform;
    platform.pasteboard_write_types({{std::string(png_image_type), "png"},
                                     {std::string(file_url_type), "file:///tmp/face.ttf\n"}});
    // The result is kept in a variable to the end of the test, so that both questions below are
    // asked during the hold.
    const auto held = platform.hold_pasteboard();
    EXPECT_FALSE(offers_outside_paste(platform, {})) << "a font's file wins over the bitmap";
    // The order is compared as well: the file type comes first although the bitmap is listed first
    // in the write.
    EXPECT_EQ(platform.pasteboard_offer().types,
              (std::vector<std::string>{std::string(file_url_type), std::string(png_image_type)}));
}

namespace fs = std::filesystem;

// Binary mode keeps the picture bytes unchanged. A file that cannot be opened gives an empty
// string rather than an error.
std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

using kesmo::testing::command_output;

// Pictures of each kind, made once by `convert`.
class PastedBitmaps : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char folder[] = "/tmp/kesmo-pasted-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        s_folder = folder;
        const std::string run = "cd '" + s_folder.string() + "' && ";
        // The commands are chained with &&, so one failing convert gives a nonzero status and
        // fails the setup. The set covers PNG and TIFF with and without alpha, plus a PNG with 16
        // bits a sample.
        ASSERT_EQ(std::system((run + "convert -size 6x4 xc:'rgba(255,0,0,0.5)' PNG32:alpha.png && "
                                     "convert -size 6x4 xc:blue PNG24:opaque.png && "
                                     "convert -size 6x4 xc:green -depth 16 PNG48:deep.png && "
                                     "convert -size 6x4 xc:'rgba(0,0,255,0.5)' alpha.tiff && "
                                     "convert -size 6x4 xc:yellow -alpha off opaque.tiff")
                                  .c_str()),
                  0);
    }
    static void TearDownTestSuite() { fs::remove_all(s_folder); }

    static std::string picture(const char* name) { return read_bytes(s_folder / name); }
    // What `identify` makes of encoded bytes: format, alpha, size, and a
    // JPEG's quality.
    static std::string identified(const std::vector<std::uint8_t>& bytes) {
        // The same file is overwritten on each call, and it has no extension, so the name gives
        // identify no hint of the format.
        const fs::path file = s_folder / "pasted";
        // The stream is a temporary that closes at the end of this statement, so the bytes are on
        // disk before identify opens the file.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        const std::string quoted = "'" + file.string() + "'";
        std::string seen = command_output("identify -format '%m %A %wx%h' " + quoted);
        // Quality is added for JPEG only, giving for example "JPEG False 6x4 q75" against "PNG
        // True 6x4".
        if (seen.starts_with("JPEG"))
            seen += " q" + command_output("identify -format %Q " + quoted);
        return seen;
    }

    // Set once for the suite and shared by its tests; picture and identified both need it filled
    // in first.
    static inline fs::path s_folder;
};

TEST_F(PastedBitmaps, FilesAddressesTextAndBitmapsArePickedInTurn) {
    const std::string png = std::string(png_image_type);
    const std::string tiff = std::string(tiff_image_type);
    const std::string files = std::string(file_url_type);
    const std::string addresses = std::string(url_type);
    struct Case {
        const char* what;
        // Pasteboard type to content, handed over in one write, so that types compete within a
        // single paste.
        std::map<std::string, std::string> offered;
        bool read_bitmap;
        PastedContent::Kind kind;
        std::vector<std::string> paths;
        std::vector<std::string> addresses;
        std::string bitmap; // its name, empty for none
        std::string identified;
    };
    // File entries and SVG text come before bitmaps, and an image file suppresses the bitmap. A
    // font or an address does not, but lends its name: face.ttf gives face.png. With no name to
    // borrow it is tempImg. Alpha decides the encoding: pictures with it become PNG, those without
    // become JPEG at quality 75, whichever format they came in. A broken PNG falls back to the
    // TIFF, or to nothing when there is none.
    const Case cases[] = {
        {"a PNG file wins over the bitmap",
         {{files, "file:///tmp/a.png\n"}, {png, picture("alpha.png")}},
         true,
         PastedContent::Kind::files,
         {"/tmp/a.png"},
         {},
         "",
         ""},
        {"a font does not, and names the bitmap",
         {{files, "file:///tmp/face.ttf\n"}, {png, picture("alpha.png")}},
         true,
         PastedContent::Kind::files,
         {"/tmp/face.ttf"},
         {},
         "face.png",
         "PNG True 6x4"},
        {"an address names the bitmap",
         {{addresses, "https://example.com/shots/a%3Ab.png\n"}, {png, picture("alpha.png")}},
         true,
         PastedContent::Kind::files,
         {},
         {"https://example.com/shots/a%3Ab.png"},
         "a_b.png",
         "PNG True 6x4"},
        {"alpha alone",
         {{png, picture("alpha.png")}},
         true,
         PastedContent::Kind::files,
         {},
         {},
         "tempImg.png",
         "PNG True 6x4"},
        {"no alpha alone",
         {{png, picture("opaque.png")}},
         true,
         PastedContent::Kind::files,
         {},
         {},
         "tempImg.jpg",
         "JPEG False 6x4 q75"},
        {"16 bits a sample",
         {{png, picture("deep.png")}},
         true,
         PastedContent::Kind::files,
         {},
         {},
         "tempImg.jpg",
         "JPEG False 6x4 q75"},
        {"a TIFF with alpha",
         {{tiff, picture("alpha.tiff")}},
         true,
         PastedContent::Kind::files,
         {},
         {},
         "tempImg.png",
         "PNG True 6x4"},
        {"a TIFF without",
         {{tiff, picture("opaque.tiff")}},
         true,
         PastedContent::Kind::files,
         {},
         {},
         "tempImg.jpg",
         "JPEG False 6x4 q75"},
        {"a PNG that does not decode gives way to the TIFF",
         {{png, "\x89PNG broken"}, {tiff, picture("opaque.tiff")}},
         true,
         PastedContent::Kind::files,
         {},
         {},
         "tempImg.jpg",
         "JPEG False 6x4 q75"},
        {"no bitmap data is nothing",
         {{png, "\x89PNG broken"}},
         true,
         PastedContent::Kind::nothing,
         {},
         {},
         "",
         ""},
        {"SVG text wins over the bitmap",
         {{std::string(svg_image_type), "  <svg/>\n"}, {png, picture("alpha.png")}},
         true,
         PastedContent::Kind::text,
         {},
         {},
         "",
         ""},
        {"without reading bitmaps, files of nothing",
         {{std::string(plain_text_type), "words"}, {png, picture("alpha.png")}},
         false,
         PastedContent::Kind::files,
         {},
         {},
         "",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeadlessPlatform platform;
        platform.pasteboard_write_types(c.offered);
        const auto pasted = paste_clipboard_images(platform, c.read_bitmap);
        ASSERT_TRUE(pasted) << pasted.error().message;
        EXPECT_EQ(pasted->kind, c.kind);
        EXPECT_EQ(pasted->paths, c.paths);
        EXPECT_EQ(pasted->addresses, c.addresses);
        // An empty name in the row means no bitmap is expected. The check below is still needed,
        // because a failed EXPECT does not stop the test.
        EXPECT_EQ(pasted->bitmap.has_value(), !c.bitmap.empty());
        if (pasted->bitmap) {
            EXPECT_EQ(pasted->bitmap->name, c.bitmap);
            EXPECT_EQ(identified(pasted->bitmap->bytes), c.identified);
        }
    }
}

// Unlike a broken PNG, which counts as no bitmap, a TIFF that cannot be decoded makes the whole
// paste fail with a message.
TEST_F(PastedBitmaps, ATiffThatDoesNotReadIsRefused) {
    HeadlessPlatform platform;
    platform.pasteboard_write(std::string(tiff_image_type), "II* truncated");
    // The bitmap question is answered without decoding, so it says yes even for these truncated
    // bytes; only the paste finds out.
    EXPECT_TRUE(*pasteboard_has_bitmap(platform));
    const auto pasted = paste_clipboard_images(platform, true);
    // This must stop the test on failure, since the next line reads an error that exists only when
    // there is no value.
    ASSERT_FALSE(pasted);
    EXPECT_EQ(pasted.error().message, "Cannot read the clipboard image");
}

} // namespace
} // namespace kesmo::app
