#include <gtest/gtest.h>

#include <kesmo/export/woff/woff.hpp>

#include "sfnt_builder.hpp"
#include "support.hpp"

namespace kesmo::html_export {
namespace {

using namespace testing;
namespace ws = woff_warning;

// Fast enough for many small fonts; the export's own count is tested below.
constexpr std::int32_t quick = 1;

Bytes sample_sfnt(const SfntLayout& layout = {}) {
    return build_sfnt({{"head", head_table()},
                       {"glyf", table_bytes(3000, 1)},
                       {"loca", table_bytes(6, 2)},
                       {"cmap", table_bytes(301, 4)},
                       {"DSIG", table_bytes(8, 5)}},
                      layout);
}

Result<WoffData> encode(const Bytes& sfnt, std::int32_t iterations = quick) {
    return encode_woff(sfnt, 1, 0, iterations);
}

// Sum of the big-endian words of a whole font; 0xB1B0AFBA when its
// checkSumAdjustment is right.
std::uint32_t font_sum(const Bytes& sfnt) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 3 < sfnt.size(); i += 4)
        sum += be32(sfnt, i);
    return sum;
}

Bytes table_of(const Bytes& sfnt, const std::string& tag) {
    std::size_t entry = sfnt_entry_offset(sfnt, tag);
    std::uint32_t offset = be32(sfnt, entry + 8);
    std::uint32_t length = be32(sfnt, entry + 12);
    return Bytes(sfnt.begin() + offset, sfnt.begin() + offset + length);
}

TEST(WoffEncoder, PacksASoundFontInOnePassThatDecodesToTheSameBytes) {
    Bytes sfnt = sample_sfnt();
    auto out = encode(sfnt);
    ASSERT_TRUE(out) << out.error().message;
    EXPECT_EQ(out->warnings, 0u);
    const Bytes& woff = out->bytes;

    EXPECT_EQ(be32(woff, 0), 0x774F4646u); // "wOFF"
    EXPECT_EQ(be32(woff, 4), 0x00010000u);
    EXPECT_EQ(be32(woff, 8), woff.size());
    EXPECT_EQ(woff.size() % 4, 0u);
    EXPECT_EQ(be16(woff, 12), 5);
    EXPECT_EQ(be32(woff, 16), sfnt.size());
    EXPECT_EQ(be16(woff, 20), 1);
    EXPECT_EQ(be16(woff, 22), 0);
    for (std::size_t field = 24; field < 44; field += 4)
        EXPECT_EQ(be32(woff, field), 0u) << "metadata and private fields";

    auto tables = woff_tables(woff);
    std::vector<std::string> tags;
    for (const WoffTable& t : tables) {
        SCOPED_TRACE(t.tag);
        tags.push_back(t.tag);
        std::size_t entry = sfnt_entry_offset(sfnt, t.tag);
        EXPECT_EQ(t.orig_checksum, be32(sfnt, entry + 4));
        EXPECT_EQ(t.orig_length, be32(sfnt, entry + 12));
        EXPECT_EQ(t.offset % 4, 0u);
    }
    EXPECT_EQ(tags, (std::vector<std::string>{"DSIG", "cmap", "glyf", "head", "loca"}));
    EXPECT_LT(tables[2].comp_length, tables[2].orig_length) << "glyf compresses";
    EXPECT_EQ(tables[4].comp_length, tables[4].orig_length) << "a 6-byte loca is stored";

    auto decoded = decode_woff(woff);
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(decoded->warnings, 0u);
    EXPECT_EQ(decoded->bytes, sfnt);
}

TEST(WoffEncoder, KeepsTheSfntsPhysicalTableOrderBehindATagOrderedDirectory) {
    // cmap's data comes last in the file although its tag sorts first.
    Bytes sfnt = build_sfnt(
        {{"head", head_table()}, {"glyf", table_bytes(400, 1)}, {"cmap", table_bytes(40, 9)}},
        {.data_order = {"glyf", "head", "cmap"}});
    auto out = encode(sfnt);
    ASSERT_TRUE(out) << out.error().message;
    EXPECT_EQ(out->warnings, 0u);
    auto tables = woff_tables(out->bytes);
    ASSERT_EQ(tables.size(), 3u);
    EXPECT_EQ(tables[0].tag, "cmap");
    EXPECT_LT(tables[1].offset, tables[2].offset) << "glyf's block before head's";
    EXPECT_GT(tables[0].offset, tables[2].offset) << "cmap's block last";
}

TEST(WoffEncoder, RefusesBrokenSfnts) {
    struct Row {
        const char* name;
        Bytes sfnt;
        std::string message;
    };
    Bytes sound = sample_sfnt();
    auto changed = [&](auto change) {
        Bytes copy = sound;
        change(copy);
        return copy;
    };
    std::size_t glyf = sfnt_entry_offset(sound, "glyf");
    std::size_t cmap = sfnt_entry_offset(sound, "cmap");
    // Tables that overlap: each lies within the data, but their lengths add
    // up to more than the font holds.
    Bytes overlapping = build_sfnt({{"head", head_table()}, {"glyf", table_bytes(400, 1)}});
    {
        std::size_t head = sfnt_entry_offset(overlapping, "head");
        std::size_t g = sfnt_entry_offset(overlapping, "glyf");
        put_be32(overlapping, g + 8, 12 + 32);
        put_be32(overlapping, g + 12, std::uint32_t(overlapping.size() - 44));
        put_be32(overlapping, head + 8, 12 + 32);
    }
    const std::string outside = "A table of the font lies outside its data";
    const std::string unordered = "The font's table tags are not in ascending order";
    const std::string past_end = "The font's table directory runs past its end";
    Row rows[] = {
        {"11 bytes", Bytes(sound.begin(), sound.begin() + 11),
         "The font is shorter than its header"},
        {"no tables", changed([](Bytes& s) { put_be16(s, 4, 0); }), "The font has no tables"},
        // 60 entries fit in the data; those past the real ones read table bytes.
        {"directory past the tables", changed([](Bytes& s) { put_be16(s, 4, 60); }), outside},
        {"absurd table count", changed([](Bytes& s) { put_be16(s, 4, 0xFFFF); }), past_end},
        {"table past the data",
         changed([&](Bytes& s) { put_be32(s, glyf + 12, std::uint32_t(s.size())); }), outside},
        {"offset out of range", changed([&](Bytes& s) { put_be32(s, glyf + 8, 0xFFFFFFF0); }),
         outside},
        {"length above 0xFFFFFFFC", changed([&](Bytes& s) { put_be32(s, glyf + 12, 0xFFFFFFFD); }),
         outside},
        {"repeated tag", changed([&](Bytes& s) { put_be32(s, glyf, be32(s, cmap)); }), unordered},
        {"tags out of order", changed([&](Bytes& s) { put_be32(s, cmap, 0x7A7A7A7A); }), unordered},
        {"no head table", build_sfnt({{"glyf", table_bytes(40, 1)}, {"cmap", table_bytes(40, 2)}}),
         "The font has no head table"},
        {"head of 53 bytes", build_sfnt({{"head", head_table(53)}}),
         "The font's head table is shorter than 54 bytes"},
        {"overlapping tables", overlapping, "The font's tables add up to more than it holds"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto out = encode(row.sfnt);
        ASSERT_FALSE(out);
        EXPECT_EQ(out.error().message, row.message);
        EXPECT_EQ(out.error().kind, ErrorKind::invalid_data);
    }

    auto nothing = encode_woff({}, 1, 0, quick);
    ASSERT_FALSE(nothing);
    EXPECT_EQ(nothing.error().message, "No font data was given");
    EXPECT_TRUE(encode(build_sfnt({{"head", head_table(54)}}))) << "54 bytes suffice";
}

TEST(WoffEncoder, RepairsWrongChecksumsByDecodingAndEncodingAgain) {
    Bytes sfnt = sample_sfnt();
    std::size_t glyf = sfnt_entry_offset(sfnt, "glyf");
    std::uint32_t right = be32(sfnt, glyf + 4);
    put_be32(sfnt, glyf + 4, right + 1);

    auto out = encode(sfnt);
    ASSERT_TRUE(out) << out.error().message;
    EXPECT_EQ(out->warnings, ws::checksum_fixed | ws::dsig_dropped);
    auto tables = woff_tables(out->bytes);
    ASSERT_EQ(tables.size(), 4u);
    for (const WoffTable& t : tables)
        EXPECT_NE(t.tag, "DSIG");
    EXPECT_EQ(tables[1].tag, "glyf");
    EXPECT_EQ(tables[1].orig_checksum, right) << "the computed checksum";
    EXPECT_EQ(be16(out->bytes, 12), 4);

    auto decoded = decode_woff(out->bytes);
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(font_sum(decoded->bytes), 0xB1B0AFBAu) << "checkSumAdjustment fits the rebuilt font";
    for (const char* tag : {"glyf", "loca", "cmap"})
        EXPECT_EQ(table_of(decoded->bytes, tag), table_of(sfnt, tag)) << tag;
}

TEST(WoffEncoder, WarnsAboutIrregularFontsItCanStillPack) {
    struct Row {
        const char* name;
        Bytes sfnt;
        WoffWarnings expected;
        // The rebuilt font's checksums agree with its data.
        bool consistent = true;
    };
    Bytes wrong_adjustment = sample_sfnt();
    std::size_t head = be32(wrong_adjustment, sfnt_entry_offset(wrong_adjustment, "head") + 8);
    put_be32(wrong_adjustment, head + 8, 12345);
    Bytes zero_checksum = build_sfnt(
        {{"head", head_table()}, {"glyf", table_bytes(400, 1)}, {"zzzz", table_bytes(5, 7)}},
        {.drop_final_padding = true});
    put_be32(zero_checksum, sfnt_entry_offset(zero_checksum, "zzzz") + 4, 0);
    set_adjustment_from_directory(zero_checksum);
    Row rows[] = {
        {"unknown version", sample_sfnt({.version = 0x12345678}), ws::flavour_unrecognised},
        {"16 extra bytes", sample_sfnt({.trailing_bytes = 16}), 0},
        {"17 extra bytes", sample_sfnt({.trailing_bytes = 17}), ws::extra_data},
        {"wrong checkSumAdjustment", wrong_adjustment, ws::checksum_fixed | ws::dsig_dropped},
        {"ends inside the last padding",
         build_sfnt({{"head", head_table()}, {"zzzz", table_bytes(5, 7)}},
                    {.drop_final_padding = true}),
         ws::short_padding | ws::checksum_fixed},
        // The stored 0 agrees with what the checksum rule gives for a table
        // that runs past the data, so the font passes as it is.
        {"short padding with a stored checksum of 0", zero_checksum, ws::short_padding, false},
        {"unaligned table", build_sfnt({{"head", head_table()}, {"glyf", table_bytes(400, 1), 2}}),
         ws::table_unaligned | ws::checksum_fixed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto out = encode(row.sfnt);
        ASSERT_TRUE(out) << out.error().message;
        EXPECT_EQ(out->warnings, row.expected);
        EXPECT_EQ(be32(out->bytes, 4), be32(row.sfnt, 0)) << "flavor copied";
        auto decoded = decode_woff(out->bytes);
        ASSERT_TRUE(decoded) << decoded.error().message;
        if (row.consistent) {
            EXPECT_EQ(font_sum(decoded->bytes), 0xB1B0AFBAu);
        }
    }
}

TEST(WoffEncoder, StoresTinyAndEmptyTablesUncompressed) {
    Bytes sfnt = build_sfnt(
        {{"head", head_table()}, {"aaaa", {}}, {"bbbb", table_bytes(3, 1)}, {"cccc", {}}});
    auto out = encode(sfnt);
    ASSERT_TRUE(out) << out.error().message;
    EXPECT_EQ(out->warnings, 0u);
    auto tables = woff_tables(out->bytes);
    ASSERT_EQ(tables.size(), 4u);
    EXPECT_EQ(tables[0].comp_length, 0u);
    EXPECT_EQ(tables[0].orig_length, 0u);
    EXPECT_EQ(tables[1].comp_length, 3u);
    // An empty table's entry points at where the next block begins.
    EXPECT_EQ(tables[0].offset, tables[1].offset);
    EXPECT_EQ(tables[2].offset, tables[1].offset + 4);
}

TEST(WoffEncoder, GivesTheWarningsOfEachCallWithItsResultAndAFailureWithItsReason) {
    Bytes unknown = sample_sfnt({.version = 0x12345678});
    auto warned = encode(unknown);
    ASSERT_TRUE(warned) << warned.error().message;
    EXPECT_EQ(warned->warnings, ws::flavour_unrecognised);
    // Nothing carries over from one call to the next.
    auto sound = encode(sample_sfnt());
    ASSERT_TRUE(sound) << sound.error().message;
    EXPECT_EQ(sound->warnings, 0u);

    // A failure gives its reason, whatever was noticed before it.
    Bytes broken = unknown;
    put_be16(broken, 4, 0);
    auto refused = encode(broken);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), Error("The font has no tables", ErrorKind::invalid_data));
}

TEST(WoffEncoder, AnIterationCountOfZeroMeansFifteen) {
    Bytes sfnt = build_sfnt({{"head", head_table()}, {"glyf", table_bytes(5000, 1)}});
    auto zero = encode(sfnt, 0);
    auto fifteen = encode(sfnt, 15);
    ASSERT_TRUE(zero);
    ASSERT_TRUE(fifteen);
    EXPECT_EQ(zero->bytes, fifteen->bytes);
}

// A WOFF holding one table, written by hand.
Bytes hand_woff(std::uint32_t comp_length, std::uint32_t orig_length, const Bytes& block) {
    Bytes woff(44 + 20, 0);
    put_be32(woff, 0, 0x774F4646);
    put_be32(woff, 4, 0x00010000);
    put_be16(woff, 12, 1);
    put_be32(woff, 16, 12 + 16 + ((orig_length + 3) & ~3u));
    put_be32(woff, 44, 0x676C7966); // "glyf"
    put_be32(woff, 48, 64);
    put_be32(woff, 52, comp_length);
    put_be32(woff, 56, orig_length);
    woff.insert(woff.end(), block.begin(), block.end());
    woff.resize((woff.size() + 3) & ~std::size_t(3), 0);
    put_be32(woff, 8, std::uint32_t(woff.size()));
    return woff;
}

TEST(WoffDecoder, RefusesBrokenWoffs) {
    struct Row {
        const char* name;
        Bytes woff;
        std::string message;
        // Found by the header tests, not only while inflating.
        bool by_check = true;
    };
    Bytes good = encode(sample_sfnt()).value().bytes;
    auto changed = [&](auto change) {
        Bytes copy = good;
        change(copy);
        return copy;
    };
    // zlib of 100 zero bytes, claimed to be 200 bytes of table.
    const Bytes short_stream = {0x78, 0x9C, 0x63, 0x60, 0xA0, 0x3D,
                                0x00, 0x00, 0x00, 0x64, 0x00, 0x01};
    const std::string other_length = "The WOFF header gives another length than the data's";
    const std::string short_inflate = "A WOFF table does not inflate to its stated length";
    Row rows[] = {
        {"empty", {}, "No WOFF data was given"},
        {"shorter than a header", Bytes(good.begin(), good.begin() + 43),
         "The WOFF data is shorter than its header"},
        {"no signature", changed([](Bytes& w) { w[0] = 'x'; }), "The data is not a WOFF font"},
        {"length one byte off", changed([](Bytes& w) { put_be32(w, 8, be32(w, 8) + 1); }),
         other_length},
        {"truncated", Bytes(good.begin(), good.end() - 4), other_length},
        {"reserved not 0", changed([](Bytes& w) { put_be16(w, 14, 1); }),
         "The WOFF header's reserved field is not 0"},
        {"absurd table count", changed([](Bytes& w) { put_be16(w, 12, 0xFFFF); }),
         "The WOFF table directory runs past its end"},
        {"wrong totalSfntSize", changed([](Bytes& w) { put_be32(w, 16, be32(w, 16) + 4); }),
         "The WOFF header's totalSfntSize does not match its tables"},
        {"block out of range", changed([](Bytes& w) { put_be32(w, 44 + 4, 0xFFFFFFF0); }),
         "A WOFF table lies outside its data"},
        {"compLength above origLength",
         changed([](Bytes& w) { put_be32(w, 44 + 8, be32(w, 44 + 12) + 1); }),
         "A WOFF table is stored longer than its original"},
        {"origLength above 0xFFFFFFFC", hand_woff(8, 0xFFFFFFFD, Bytes(8, 0)),
         "A WOFF table is 4 GiB or longer"},
        {"inflates short", hand_woff(12, 200, short_stream), short_inflate, false},
        {"not zlib", hand_woff(8, 200, Bytes(8, 0xEE)), short_inflate, false},
        {"claims more than deflate can give", hand_woff(8, 0x40000000, Bytes(8, 0)), short_inflate,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto decoded = decode_woff(row.woff);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().message, row.message);
        auto checked = check_woff(row.woff);
        if (row.by_check) {
            ASSERT_FALSE(checked);
            EXPECT_EQ(checked.error(), decoded.error());
        } else {
            EXPECT_TRUE(checked) << checked.error().message;
        }
    }
}

TEST(WoffDecoder, RebuildsATwelveByteFontFromAnEmptyWoff) {
    Bytes woff(44, 0);
    put_be32(woff, 0, 0x774F4646);
    put_be32(woff, 4, 0x4F54544F); // "OTTO"
    put_be32(woff, 8, 44);
    put_be32(woff, 16, 12);
    auto sfnt = decode_woff(woff);
    ASSERT_TRUE(sfnt) << sfnt.error().message;
    EXPECT_EQ(sfnt->warnings, 0u);
    EXPECT_EQ(sfnt->bytes, (Bytes{0x4F, 0x54, 0x54, 0x4F, 0, 0, 0, 0, 0, 0, 0, 0}));

    Bytes small(11);
    auto rebuilt = rebuild_sfnt(woff, small);
    ASSERT_FALSE(rebuilt);
    EXPECT_EQ(rebuilt.error().message, "The destination is smaller than the font");
}

// Fonts of Debian's font packages, read where the packages put them.
struct SystemFont {
    const char* path;
    std::uint32_t flavour; // TrueType outlines, or "OTTO" for CFF
};

const SystemFont system_fonts[] = {
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0x00010000},
    {"/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf", 0x00010000},
    {"/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf", 0x4F54544F},
    {"/usr/share/fonts/opentype/urw-base35/C059-Italic.otf", 0x4F54544F},
};

// Checks a WOFF with OTS and with fontTools against its source font;
// `changed` names what the encoder was allowed to change.
void expect_valid_woff(const TempDir& dir, const Bytes& source, const Bytes& woff,
                       const std::string& changed) {
    write_file(dir / "source", source);
    write_file(dir / "font.woff", woff);
    auto ots =
        run_command("ots-sanitize " + quoted(dir / "font.woff") + " " + quoted(dir / "sanitized"));
    EXPECT_EQ(ots.status, 0) << ots.output;
    auto tables =
        run_command(std::string(debian_python) + " " + quoted(test_script("woff_tables_match.py")) +
                    " " + quoted(dir / "source") + " " + quoted(dir / "font.woff") + " " + changed);
    EXPECT_EQ(tables.status, 0) << tables.output;
}

TEST(WoffEncoder, SystemFontsGiveWoffsThatOtsAcceptsAndFontToolsReadsBack) {
    for (const SystemFont& font : system_fonts) {
        SCOPED_TRACE(font.path);
        TempDir dir;
        Bytes sfnt = read_file(font.path);
        auto out = encode(sfnt);
        ASSERT_TRUE(out) << out.error().message;
        EXPECT_LT(out->bytes.size(), sfnt.size());
        EXPECT_EQ(be32(out->bytes, 4), font.flavour);
        bool fixed = (out->warnings & ws::checksum_fixed) != 0;
        expect_valid_woff(dir, sfnt, out->bytes, fixed ? "checksums" : "nothing");
    }
}

TEST(WoffEncoder, ASystemFontWithAWrongChecksumIsRepairedAndStillValid) {
    TempDir dir;
    Bytes sfnt = read_file(system_fonts[1].path);
    std::size_t entry = sfnt_entry_offset(sfnt, "cmap");
    put_be32(sfnt, entry + 4, be32(sfnt, entry + 4) ^ 0x1000);
    auto out = encode(sfnt);
    ASSERT_TRUE(out) << out.error().message;
    EXPECT_NE(out->warnings & ws::checksum_fixed, 0u);
    expect_valid_woff(dir, sfnt, out->bytes, "checksums");
}

} // namespace
} // namespace kesmo::html_export
