#include <gtest/gtest.h>

#include <kesmo/export/woff.hpp>

#include "sfnt_builder.hpp"
#include "support.hpp"

namespace kesmo::html_export {
namespace {

using namespace testing;
namespace ws = woff_status;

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

struct Encoded {
    std::optional<Bytes> woff;
    WoffStatus status = 0;
};

Encoded encode(const Bytes& sfnt, std::int32_t iterations = quick) {
    Encoded out;
    out.woff = encode_woff(sfnt, 1, 0, iterations, &out.status);
    return out;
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
    Encoded out = encode(sfnt);
    ASSERT_TRUE(out.woff);
    EXPECT_EQ(out.status, ws::ok);
    const Bytes& woff = *out.woff;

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

    WoffStatus status = 0;
    auto decoded = decode_woff(woff, &status);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(status, ws::ok);
    EXPECT_EQ(*decoded, sfnt);
}

TEST(WoffEncoder, KeepsTheSfntsPhysicalTableOrderBehindATagOrderedDirectory) {
    // cmap's data comes last in the file although its tag sorts first.
    Bytes sfnt = build_sfnt(
        {{"head", head_table()}, {"glyf", table_bytes(400, 1)}, {"cmap", table_bytes(40, 9)}},
        {.data_order = {"glyf", "head", "cmap"}});
    Encoded out = encode(sfnt);
    ASSERT_TRUE(out.woff);
    EXPECT_EQ(out.status, ws::ok);
    auto tables = woff_tables(*out.woff);
    ASSERT_EQ(tables.size(), 3u);
    EXPECT_EQ(tables[0].tag, "cmap");
    EXPECT_LT(tables[1].offset, tables[2].offset) << "glyf's block before head's";
    EXPECT_GT(tables[0].offset, tables[2].offset) << "cmap's block last";
}

TEST(WoffEncoder, RefusesBrokenSfnts) {
    struct Row {
        const char* name;
        Bytes sfnt;
        WoffStatus expected;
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
    Row rows[] = {
        {"11 bytes", Bytes(sound.begin(), sound.begin() + 11), ws::malformed},
        {"no tables", changed([](Bytes& s) { put_be16(s, 4, 0); }), ws::malformed},
        {"directory past the data", changed([](Bytes& s) { put_be16(s, 4, 60); }), ws::malformed},
        {"absurd table count", changed([](Bytes& s) { put_be16(s, 4, 0xFFFF); }), ws::malformed},
        {"table past the data",
         changed([&](Bytes& s) { put_be32(s, glyf + 12, std::uint32_t(s.size())); }),
         ws::malformed},
        {"offset out of range", changed([&](Bytes& s) { put_be32(s, glyf + 8, 0xFFFFFFF0); }),
         ws::malformed},
        {"length above 0xFFFFFFFC", changed([&](Bytes& s) { put_be32(s, glyf + 12, 0xFFFFFFFD); }),
         ws::malformed},
        {"repeated tag", changed([&](Bytes& s) { put_be32(s, glyf, be32(s, cmap)); }),
         ws::malformed},
        {"tags out of order", changed([&](Bytes& s) { put_be32(s, cmap, 0x7A7A7A7A); }),
         ws::malformed},
        {"no head table", build_sfnt({{"glyf", table_bytes(40, 1)}, {"cmap", table_bytes(40, 2)}}),
         ws::malformed},
        {"head of 53 bytes", build_sfnt({{"head", head_table(53)}}), ws::malformed},
        {"overlapping tables", overlapping, ws::malformed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Encoded out = encode(row.sfnt);
        EXPECT_FALSE(out.woff);
        EXPECT_EQ(woff_error_code(out.status), row.expected);
    }

    WoffStatus status = 0;
    EXPECT_FALSE(encode_woff({}, 1, 0, quick, &status));
    EXPECT_EQ(status, ws::bad_argument);
    EXPECT_TRUE(encode(build_sfnt({{"head", head_table(54)}})).woff) << "54 bytes suffice";
}

TEST(WoffEncoder, RepairsWrongChecksumsByDecodingAndEncodingAgain) {
    Bytes sfnt = sample_sfnt();
    std::size_t glyf = sfnt_entry_offset(sfnt, "glyf");
    std::uint32_t right = be32(sfnt, glyf + 4);
    put_be32(sfnt, glyf + 4, right + 1);

    Encoded out = encode(sfnt);
    ASSERT_TRUE(out.woff);
    EXPECT_EQ(out.status, ws::checksum_fixed | ws::dsig_dropped);
    auto tables = woff_tables(*out.woff);
    ASSERT_EQ(tables.size(), 4u);
    for (const WoffTable& t : tables)
        EXPECT_NE(t.tag, "DSIG");
    EXPECT_EQ(tables[1].tag, "glyf");
    EXPECT_EQ(tables[1].orig_checksum, right) << "the computed checksum";
    EXPECT_EQ(be16(*out.woff, 12), 4);

    auto decoded = decode_woff(*out.woff);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(font_sum(*decoded), 0xB1B0AFBAu) << "checkSumAdjustment fits the rebuilt font";
    for (const char* tag : {"glyf", "loca", "cmap"})
        EXPECT_EQ(table_of(*decoded, tag), table_of(sfnt, tag)) << tag;
}

TEST(WoffEncoder, WarnsAboutIrregularFontsItCanStillPack) {
    struct Row {
        const char* name;
        Bytes sfnt;
        WoffStatus expected;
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
        {"16 extra bytes", sample_sfnt({.trailing_bytes = 16}), ws::ok},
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
        Encoded out = encode(row.sfnt);
        ASSERT_TRUE(out.woff);
        EXPECT_EQ(out.status, row.expected);
        EXPECT_EQ(be32(*out.woff, 4), be32(row.sfnt, 0)) << "flavor copied";
        WoffStatus status = 0;
        auto decoded = decode_woff(*out.woff, &status);
        ASSERT_TRUE(decoded);
        if (row.consistent) {
            EXPECT_EQ(font_sum(*decoded), 0xB1B0AFBAu);
        }
    }
}

TEST(WoffEncoder, StoresTinyAndEmptyTablesUncompressed) {
    Bytes sfnt = build_sfnt(
        {{"head", head_table()}, {"aaaa", {}}, {"bbbb", table_bytes(3, 1)}, {"cccc", {}}});
    Encoded out = encode(sfnt);
    ASSERT_TRUE(out.woff);
    EXPECT_EQ(out.status, ws::ok);
    auto tables = woff_tables(*out.woff);
    ASSERT_EQ(tables.size(), 4u);
    EXPECT_EQ(tables[0].comp_length, 0u);
    EXPECT_EQ(tables[0].orig_length, 0u);
    EXPECT_EQ(tables[1].comp_length, 3u);
    // An empty table's entry points at where the next block begins.
    EXPECT_EQ(tables[0].offset, tables[1].offset);
    EXPECT_EQ(tables[2].offset, tables[1].offset + 4);
}

TEST(WoffEncoder, FollowsTheStatusConvention) {
    Bytes sfnt = sample_sfnt({.version = 0x12345678});
    WoffStatus failed = ws::inflate_failed;
    EXPECT_FALSE(encode_woff(sfnt, 1, 0, quick, &failed));
    EXPECT_EQ(failed, ws::inflate_failed);

    WoffStatus warned = ws::extra_data;
    EXPECT_TRUE(encode_woff(sfnt, 1, 0, quick, &warned));
    EXPECT_EQ(warned, ws::extra_data | ws::flavour_unrecognised);

    // A failure replaces the incoming warnings with the call's own.
    Bytes broken = sfnt;
    put_be16(broken, 4, 0);
    WoffStatus replaced = ws::extra_data;
    EXPECT_FALSE(encode_woff(broken, 1, 0, quick, &replaced));
    EXPECT_EQ(replaced, ws::malformed | ws::flavour_unrecognised);

    EXPECT_TRUE(encode_woff(sfnt, 1, 0, quick, nullptr)) << "the status is optional";
}

TEST(WoffEncoder, AnIterationCountOfZeroMeansFifteen) {
    Bytes sfnt = build_sfnt({{"head", head_table()}, {"glyf", table_bytes(5000, 1)}});
    auto zero = encode(sfnt, 0);
    auto fifteen = encode(sfnt, 15);
    ASSERT_TRUE(zero.woff);
    ASSERT_TRUE(fifteen.woff);
    EXPECT_EQ(*zero.woff, *fifteen.woff);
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
        WoffStatus expected;
    };
    Bytes good = *encode(sample_sfnt()).woff;
    auto changed = [&](auto change) {
        Bytes copy = good;
        change(copy);
        return copy;
    };
    // zlib of 100 zero bytes, claimed to be 200 bytes of table.
    const Bytes short_stream = {0x78, 0x9C, 0x63, 0x60, 0xA0, 0x3D,
                                0x00, 0x00, 0x00, 0x64, 0x00, 0x01};
    Row rows[] = {
        {"empty", {}, ws::bad_argument},
        {"shorter than a header", Bytes(good.begin(), good.begin() + 43), ws::malformed},
        {"no signature", changed([](Bytes& w) { w[0] = 'x'; }), ws::not_woff},
        {"length one byte off", changed([](Bytes& w) { put_be32(w, 8, be32(w, 8) + 1); }),
         ws::malformed},
        {"truncated", Bytes(good.begin(), good.end() - 4), ws::malformed},
        {"reserved not 0", changed([](Bytes& w) { put_be16(w, 14, 1); }), ws::malformed},
        {"absurd table count", changed([](Bytes& w) { put_be16(w, 12, 0xFFFF); }), ws::malformed},
        {"wrong totalSfntSize", changed([](Bytes& w) { put_be32(w, 16, be32(w, 16) + 4); }),
         ws::malformed},
        {"block out of range", changed([](Bytes& w) { put_be32(w, 44 + 4, 0xFFFFFFF0); }),
         ws::malformed},
        {"compLength above origLength",
         changed([](Bytes& w) { put_be32(w, 44 + 8, be32(w, 44 + 12) + 1); }), ws::malformed},
        {"origLength above 0xFFFFFFFC", hand_woff(8, 0xFFFFFFFD, Bytes(8, 0)), ws::malformed},
        {"inflates short", hand_woff(12, 200, short_stream), ws::inflate_failed},
        {"not zlib", hand_woff(8, 200, Bytes(8, 0xEE)), ws::inflate_failed},
        {"claims more than deflate can give", hand_woff(8, 0x40000000, Bytes(8, 0)),
         ws::inflate_failed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WoffStatus status = 0;
        EXPECT_FALSE(decode_woff(row.woff, &status));
        EXPECT_EQ(status, row.expected);
        EXPECT_EQ(check_woff(row.woff), row.expected == ws::inflate_failed ? ws::ok : row.expected);
    }
}

TEST(WoffDecoder, RebuildsATwelveByteFontFromAnEmptyWoff) {
    Bytes woff(44, 0);
    put_be32(woff, 0, 0x774F4646);
    put_be32(woff, 4, 0x4F54544F); // "OTTO"
    put_be32(woff, 8, 44);
    put_be32(woff, 16, 12);
    WoffStatus status = 0;
    auto sfnt = decode_woff(woff, &status);
    ASSERT_TRUE(sfnt);
    EXPECT_EQ(status, ws::ok);
    EXPECT_EQ(*sfnt, (Bytes{0x4F, 0x54, 0x54, 0x4F, 0, 0, 0, 0, 0, 0, 0, 0}));

    Bytes small(11);
    EXPECT_EQ(rebuild_sfnt(woff, small, &status), 0u) << "destination too small";
    EXPECT_EQ(status, ws::bad_argument);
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
    EXPECT_EQ(ots.exit_code, 0) << ots.output;
    auto tables =
        run_command(std::string(debian_python) + " " + quoted(test_script("woff_tables_match.py")) +
                    " " + quoted(dir / "source") + " " + quoted(dir / "font.woff") + " " + changed);
    EXPECT_EQ(tables.exit_code, 0) << tables.output;
}

TEST(WoffEncoder, SystemFontsGiveWoffsThatOtsAcceptsAndFontToolsReadsBack) {
    for (const SystemFont& font : system_fonts) {
        SCOPED_TRACE(font.path);
        TempDir dir;
        Bytes sfnt = read_file(font.path);
        Encoded out = encode(sfnt);
        ASSERT_TRUE(out.woff);
        EXPECT_EQ(woff_error_code(out.status), ws::ok);
        EXPECT_LT(out.woff->size(), sfnt.size());
        EXPECT_EQ(be32(*out.woff, 4), font.flavour);
        bool fixed = (out.status & ws::checksum_fixed) != 0;
        expect_valid_woff(dir, sfnt, *out.woff, fixed ? "checksums" : "nothing");
    }
}

TEST(WoffEncoder, ASystemFontWithAWrongChecksumIsRepairedAndStillValid) {
    TempDir dir;
    Bytes sfnt = read_file(system_fonts[1].path);
    std::size_t entry = sfnt_entry_offset(sfnt, "cmap");
    put_be32(sfnt, entry + 4, be32(sfnt, entry + 4) ^ 0x1000);
    Encoded out = encode(sfnt);
    ASSERT_TRUE(out.woff);
    EXPECT_NE(out.status & ws::checksum_fixed, 0u);
    EXPECT_EQ(woff_error_code(out.status), ws::ok);
    expect_valid_woff(dir, sfnt, *out.woff, "checksums");
}

} // namespace
} // namespace kesmo::html_export
