/*
 * Checks how one image of an export is shrunk: optimised, resized, recompressed, given a WebP
 * version or left as it is. Each test passes encoded bytes and an ExportUsage through the
 * fixture's shrink, then looks at the returned bytes and size and at what the shared
 * PublishContext gathered: the reduced images, the kept ones and the progress. The context lives
 * as long as one test, so its lists and its count of processed images grow with each call, and the
 * order of the calls matters to the expected reports.
 */
#include <gtest/gtest.h>

#include <kesmo/export/images/image_reduction.hpp>

#include "image_fixtures.hpp"
#include "sfnt_builder.hpp"

namespace kesmo::html_export {
namespace {

using namespace testing;

// A slow gradient, which compresses well. At (100, 60) the colour is 100, 60 and (100 + 60) / 4 =
// 40, fully opaque.
Sample smooth(std::uint32_t x, std::uint32_t y) {
    return {std::uint16_t(x % 256), std::uint16_t(y % 256), std::uint16_t((x + y) / 4 % 256), 255};
}

// Three separate noise channels, which compress badly; used where a new encoding must not pay off.
Sample noisy(std::uint32_t x, std::uint32_t y) {
    return {noise(x, y, 0), noise(x, y, 1), noise(x, y, 2), 255};
}

// The plan's target sizes, the named_in_text list and the shrink call must all use the same id, or
// the settings would not apply to the image.
constexpr std::int64_t image_id = 7;

} // namespace

// Readable failure messages for the report records.
void PrintTo(const ImageReportEntry& e, std::ostream* out) {
    *out << "{" << e.path << ", " << e.before << " -> " << e.after << ", " << e.width << "x"
         << e.height << " -> " << e.new_width << "x" << e.new_height
         << (e.recompressed ? ", recompressed}" : "}");
}

// GoogleTest finds PrintTo by argument-dependent lookup, which does not look into an unnamed
// namespace. That is why the unnamed namespace is closed before these overloads and opened again
// after them.
void PrintTo(const KeptImage& e, std::ostream* out) {
    *out << "{" << e.path << ", " << e.bytes << "}";
}

namespace {

class ShrinkExportImage : public ::testing::Test {
protected:
    // The reports give paths relative to export_folder, so "/out/export/resources/image.png" is
    // listed as "resources/image.png". The progress callback stores each percentage and returns
    // answer; a test sets answer to false to cancel.
    ShrinkExportImage() {
        context.export_folder = "/out/export";
        context.total = 1;
        context.progress = [this](std::uint32_t percent) {
            percents.push_back(percent);
            return answer;
        };
    }

    // Without a target the size map stays empty, so no resizing is asked for. A default
    // ExportUsage, which has no plan at all, is a separate case.
    static ExportUsage plan(bool optimize_png, bool recompress_jpeg,
                            std::optional<ImageSize> target = std::nullopt) {
        ExportUsage usage;
        usage.image_plan = ImagePlan{optimize_png, recompress_jpeg, 80, {}};
        if (target)
            usage.image_plan->image_sizes[image_id] = *target;
        return usage;
    }

    Result<ShrunkImage> shrink(const ExportUsage& usage, const Bytes& bytes,
                               const char* file = "/out/export/resources/image.png") {
        return shrink_export_image(context, usage, image_id, file, bytes);
    }

    PublishContext context;
    std::vector<std::uint32_t> percents;
    bool answer = true;
};

TEST_F(ShrinkExportImage, LeavesImagesAloneWhenNothingIsAsked) {
    Bytes jpeg = make_jpeg(64, 48, JpegColour::rgb, 90, smooth);
    // The four bytes after the signature are width and height, low byte first: 10, 0 and 20, 0
    // give the 10 by 20 expected below.
    Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 10, 0, 20, 0, 0, 0, 0, ';'};
    Bytes svg = {'<', 's', 'v', 'g', '/', '>'};
    struct Row {
        const char* name;
        ExportUsage usage;
        Bytes bytes;
        std::optional<ImageSize> size;
    };
    // The GIF and SVG rows ask for everything, including a 1 by 1 target, and still come back
    // unchanged. The SVG has no size to report.
    const Row rows[] = {
        {"no plan", ExportUsage{}, jpeg, ImageSize{64, 48}},
        {"JPEG without recompression or target", plan(true, false), jpeg, ImageSize{64, 48}},
        {"target that is not worth it", plan(false, false, ImageSize{60, 45}), jpeg,
         ImageSize{64, 48}},
        {"GIF", plan(true, true, ImageSize{1, 1}), gif, ImageSize{10, 20}},
        {"SVG", plan(true, true, ImageSize{1, 1}), svg, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto shrunk = shrink(row.usage, row.bytes);
        ASSERT_TRUE(shrunk);
        EXPECT_EQ(shrunk->bytes, row.bytes);
        EXPECT_EQ(shrunk->size, row.size);
        EXPECT_FALSE(shrunk->webp);
    }
    // An image for which nothing was attempted appears in neither list; kept is for those that
    // were tried without gain.
    EXPECT_TRUE(context.images.empty());
    EXPECT_TRUE(context.kept.empty());
}

TEST_F(ShrinkExportImage, ReportsWhatItReducedAndWhatItKept) {
    Bytes png = make_png({.width = 96, .height = 64, .pixel = smooth});
    Bytes photo = make_jpeg(400, 300, JpegColour::rgb, 90, smooth);
    // Noise saved at a low quality only grows when saved at a higher one.
    Bytes rough = make_jpeg(128, 128, JpegColour::rgb, 30, noisy);

    auto optimised = shrink(plan(true, false), png);
    ASSERT_TRUE(optimised);
    EXPECT_LT(optimised->bytes.size(), png.size());
    EXPECT_EQ(optimised->size, (ImageSize{96, 64}));

    auto resized =
        shrink(plan(false, false, ImageSize{100, 100}), photo, "/out/export/resources/photo.jpg");
    ASSERT_TRUE(resized);
    // The target is covered, not fitted into: the larger of 100/400 and 100/300 is the scale, so
    // the height becomes 100 and the width 400/3 = 133.3, rounded up to 134.
    EXPECT_EQ(resized->size, (ImageSize{134, 100}));
    EXPECT_EQ(probe_image_size(resized->bytes), (ImageSize{134, 100}));

    auto kept = shrink(plan(false, true), rough, "/out/export/resources/rough.jpg");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->bytes, rough);

    // The photo counts as recompressed although the plan did not ask for it, because a resized
    // JPEG has to be encoded again. The rough image is missing here and stands in kept.
    EXPECT_EQ(context.images,
              (std::vector<ImageReportEntry>{{"resources/image.png", png.size(),
                                              optimised->bytes.size(), 96, 64, 96, 64, false},
                                             {"resources/photo.jpg", photo.size(),
                                              resized->bytes.size(), 400, 300, 134, 100, true}}));
    EXPECT_EQ(context.kept, (std::vector<KeptImage>{{"resources/rough.jpg", rough.size()}}));
}

TEST_F(ShrinkExportImage, JudgesImagesByContentAndRefusesBrokenOnes) {
    Bytes png = make_png({.width = 96, .height = 64, .pixel = smooth});
    Bytes jpeg = make_jpeg(400, 300, JpegColour::rgb, 90, smooth);
    Bytes bomb = png;
    // A PNG has its width at byte 16 and its height at byte 20, after the 8-byte signature and the
    // length and type of the first chunk. The header now claims 3.6 billion pixels while the data
    // stays small.
    put_be32(bomb, 16, 60000);
    put_be32(bomb, 20, 60000);
    Bytes truncated(png.begin(), png.begin() + std::ptrdiff_t(png.size() / 2));

    auto png_named_jpg = shrink(plan(true, true), png, "/out/export/resources/a.jpg");
    auto jpeg_named_png = shrink(plan(true, true), jpeg, "/out/export/resources/b.png");
    ASSERT_TRUE(png_named_jpg);
    ASSERT_TRUE(jpeg_named_png);
    ASSERT_EQ(context.images.size(), 2u);
    EXPECT_FALSE(context.images[0].recompressed) << "optimised as the PNG it is";
    EXPECT_TRUE(context.images[1].recompressed) << "recompressed as the JPEG it is";

    // A broken image does not fail the export: the call succeeds, hands back the same bytes and
    // lists the image as kept.
    for (const Bytes* broken : {&bomb, &truncated}) {
        auto shrunk = shrink(plan(true, true, ImageSize{10, 10}), *broken);
        ASSERT_TRUE(shrunk);
        EXPECT_EQ(shrunk->bytes, *broken);
    }
    EXPECT_EQ(context.images.size(), 2u);
    EXPECT_EQ(context.kept, (std::vector<KeptImage>{{"resources/image.png", bomb.size()},
                                                    {"resources/image.png", truncated.size()}}));
}

TEST_F(ShrinkExportImage, AddsWebpVersionsThatAreSmallerUnlessNamedInText) {
    Bytes photo = make_jpeg(400, 300, JpegColour::rgb, 95, smooth);
    Bytes gamma_png = with_chunk(make_png({.width = 96, .height = 64, .pixel = smooth}), "gAMA",
                                 {0, 0, 0xB1, 0x8F});

    ExportUsage usage = plan(false, true, ImageSize{100, 100});
    usage.webp = true;
    auto reduced = shrink(usage, photo);
    ASSERT_TRUE(reduced);
    ASSERT_TRUE(reduced->webp);
    EXPECT_LT(reduced->webp->size(), reduced->bytes.size());
    EXPECT_EQ(probe_image_size(*reduced->webp), (ImageSize{134, 100}));

    // There is no image plan here, so a WebP version does not depend on one; it then has the full
    // 400 by 300.
    ExportUsage untouched;
    untouched.webp = true;
    auto plain = shrink(untouched, photo);
    ASSERT_TRUE(plain);
    ASSERT_TRUE(plain->webp);
    EXPECT_EQ(probe_image_size(*plain->webp), (ImageSize{400, 300}));

    // The only change from the first call, so the missing WebP version is due to the id in this
    // list.
    usage.named_in_text = {image_id};
    auto named = shrink(usage, photo);
    ASSERT_TRUE(named);
    EXPECT_FALSE(named->webp);

    // The added gAMA chunk rules out both resizing and a WebP version, while the optimisation
    // still takes place.
    ExportUsage gamma_usage = plan(true, false, ImageSize{10, 10});
    gamma_usage.webp = true;
    auto gamma = shrink(gamma_usage, gamma_png);
    ASSERT_TRUE(gamma);
    EXPECT_EQ(gamma->size, (ImageSize{96, 64})) << "optimised, not resized";
    EXPECT_FALSE(gamma->webp);
}

// Every call advances the count, even one that leaves its image alone. Shares are rounded down: 1
// of 3 is 33 and 2 of 3 is 66; the fourth image would give 133 and is held at 100.
TEST_F(ShrinkExportImage, AdvancesTheProgressAndStopsWhenAsked) {
    Bytes png = make_png({.width = 32, .height = 32, .pixel = smooth});
    context.total = 3;
    ASSERT_TRUE(shrink(plan(true, false), png));
    ASSERT_TRUE(shrink(ExportUsage{}, png));
    ASSERT_TRUE(shrink(ExportUsage{}, png));
    // More images than counted: the share never passes 100.
    ASSERT_TRUE(shrink(ExportUsage{}, png));
    EXPECT_EQ(percents, (std::vector<std::uint32_t>{33, 66, 100, 100}));

    answer = false;
    auto stopped = shrink(plan(true, false), png);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error(), Error("The export was canceled", ErrorKind::interrupted));
    // The fifth image was counted before the callback's refusal took effect.
    EXPECT_EQ(context.processed, 5u);
}

} // namespace
} // namespace kesmo::html_export
