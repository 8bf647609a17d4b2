// Restoring the media size of images and videos.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/model/resources/image_files.hpp>
#include <kesmo/project/resources/original_size.hpp>

#include "../operation_run.hpp"
#include "resource_test_support.hpp"

namespace kesmo::project {
namespace {

namespace fs = std::filesystem;
using testing::expect_changes_below;
using testing::expect_refusal;
using testing::OperationRun;
using testing::ProjectFolder;
using testing::run_operation;
using testing::text_of;

// Answers one picture size and counts the files it was asked about.
class CountingProber final : public MediaProber {
public:
    std::optional<MediaFacts> probe(const fs::path&) const override {
        ++probes;
        return MediaFacts{1000, MediaFacts::PictureSize{320, 240}};
    }
    mutable int probes = 0;
};

// On a 1280 x 960 stage: a pixel-sized image with a breakpoint layout that
// keeps its own width, a percent-sized image, a second user of the first
// image's file, a video with a recorded size and one without, a text, an
// image whose file is missing, one whose file name leaves the folder, a
// percent-sized image in a group of width 0, and a percent-sized video of a
// recorded size near the largest double in a group half a pixel wide.
constexpr std::string_view manifest = R"({"document":{"docVersion":4,"width":1280,"height":960,
  "layoutBreakpoints":{"responsiveMode":RESPONSIVE,"hCurrentId":CURRENT,"vCurrentId":0,"nextId":2,"h":[[1,0]],"v":[]},
  "resources":[{"id":5,"type":0,"fileName":"photo.png"},{"id":6,"type":0,"fileName":"photo.png","deleted":true},
               {"id":8,"type":2,"fileName":"film.mp4","mediaW":1920,"mediaH":1080},
               {"id":9,"type":2,"fileNames":["clip.mp4"],"mediaW":0},
               {"id":10,"type":0,"fileName":"missing.png"},{"id":11,"type":0,"fileName":"../x.png"},
               {"id":12,"type":2,"fileName":"wide.mp4","mediaW":1e308,"mediaH":1e308}],
  "scenes":[{"id":1,"name":"Intro","nextChildId":1020,"children":[
      {"id":1001,"type":0,"name":"Photo","resourceId":5,"respProps":[
        {"hLayoutId":0,"vLayoutId":0,"values":{"path":{"unitX":0,"unitY":0,"l":0,"t":0,"w":10,"h":10}}},
        {"hLayoutId":1,"vLayoutId":0,"values":{"inherit":[4],"path":{"unitX":0,"unitY":0,"l":0,"t":0,"w":20,"h":20}}}]},
      {"id":1002,"type":0,"name":"Scaled","resourceId":5,"respProps":[
        {"hLayoutId":0,"vLayoutId":0,"values":{"path":{"unitX":0,"unitY":0,"l":0,"t":0,"w":0.1,"h":0.1,"unitW":1,"unitH":1}}}]},
      {"id":1003,"type":0,"name":"Again","resourceId":5,"respProps":[
        {"hLayoutId":0,"vLayoutId":0,"values":{"path":{"unitX":0,"unitY":0,"l":0,"t":0,"w":640,"h":5}}}]},
      {"id":1004,"type":2,"name":"Film","resourceId":8,"respProps":[
        {"hLayoutId":0,"vLayoutId":0,"values":{"path":{"unitX":0,"unitY":0,"l":0,"t":0,"w":10,"h":10}}}]},
      {"id":1005,"type":2,"name":"Clip","resourceId":9,"respProps":[
        {"hLayoutId":0,"vLayoutId":0,"values":{"path":{"unitX":0,"unitY":0,"l":0,"t":0,"w":10,"h":10}}}]},
      {"id":1006,"type":4,"name":"Words","respProps":[
        {"hLayoutId":0,"vLayoutId":0,"values":{"path":{"unitX":0,"unitY":0,"l":0,"t":0,"w":10,"h":10}}}]},
      {"id":1007,"type":0,"name":"Lost","resourceId":10,"respProps":[
        {"hLayoutId":0,"vLayoutId":0,"values":{"path":{"unitX":0,"unitY":0,"l":0,"t":0,"w":10,"h":10}}}]},
      {"id":1010,"type":0,"name":"Escape","resourceId":11,"respProps":[
        {"hLayoutId":0,"vLayoutId":0,"values":{"path":{"unitX":0,"unitY":0,"l":0,"t":0,"w":10,"h":10}}}]},
      {"id":1008,"type":6,"name":"Flat","respProps":[
        {"hLayoutId":0,"vLayoutId":0,"values":{"path":{"unitX":0,"unitY":0,"l":0,"t":0,"w":0,"h":100}}}],
       "children":[{"id":1009,"type":0,"name":"Inside","resourceId":5,"respProps":[
        {"hLayoutId":0,"vLayoutId":0,"values":{"path":{"unitX":0,"unitY":0,"l":0,"t":0,"w":0.5,"h":0.5,"unitW":1,"unitH":1}}}]}]},
      {"id":1011,"type":6,"name":"Narrow","respProps":[
        {"hLayoutId":0,"vLayoutId":0,"values":{"path":{"unitX":0,"unitY":0,"l":0,"t":0,"w":0.5,"h":0.5}}}],
       "children":[{"id":1012,"type":2,"name":"Wide","resourceId":12,"respProps":[
        {"hLayoutId":0,"vLayoutId":0,"values":{"path":{"unitX":0,"unitY":0,"l":0,"t":0,"w":0.5,"h":0.5,"unitW":1,"unitH":1}}}]}]}],
    "timelines":{"current_timeline":1,"timelines":[{"id":1,"name":"Main","duration":0,"respAnims":[]}]}}]},
  "locations":{}})";

class OriginalSize : public ::testing::Test {
protected:
    void SetUp() override { testing::make_image(folder.resource("photo.png"), 640, 480); }

    Project open(bool responsive = false, int current = 0) {
        std::string text(manifest);
        text.replace(text.find("RESPONSIVE"), 10, responsive ? "true" : "false");
        text.replace(text.find("CURRENT"), 7, std::to_string(current));
        return testing::open_in(folder, text);
    }

    OperationRun restore(Project& project, std::vector<SelectedEntry> selection,
                         std::int64_t scene = 1) {
        reads.clear();
        report = {};
        OriginalSizeRequest request{scene, 1, 0, selection, &prober, {}};
        request.read_image = [&](std::string_view name) {
            reads.emplace_back(name);
            ResourceSource source = *open_resource_source(project.file_path);
            return read_image_file(project, source, name);
        };
        return run_operation(project, [&] {
            auto outcome = restore_original_size(project, request);
            if (outcome)
                report = outcome->result;
            return outcome;
        });
    }

    static std::string box(const OperationRun& run, std::size_t child, std::size_t layout = 0) {
        const std::string at = "/scenes/0/children/" + std::to_string(child) + "/respProps/" +
                               std::to_string(layout) + "/values/path/";
        return text_of(*run.document_after.at_pointer(at + "w")) + " x " +
               text_of(*run.document_after.at_pointer(at + "h"));
    }

    ProjectFolder folder;
    CountingProber prober;
    std::vector<std::string> reads;
    OriginalSizeReport report;
};

TEST_F(OriginalSize, GivesAnImageItsPictureSizeWhereLayoutsFollowTheBase) {
    Project project = open();
    const OperationRun run = restore(project, {{1001, 0}});
    expect_changes_below(run, {"/scenes/0/children/0/respProps/0/values/path/w",
                               "/scenes/0/children/0/respProps/0/values/path/h",
                               "/scenes/0/children/0/respProps/1/values/path/h"});
    EXPECT_EQ(box(run, 0), "640 x 480");
    EXPECT_EQ(box(run, 0, 1), "20 x 480") << "the layout keeps the width it set apart";
    EXPECT_TRUE(report.skipped.empty());
}

TEST_F(OriginalSize, APercentSizeIsAFractionOfTheContainer) {
    Project project = open();
    const OperationRun run = restore(project, {{1002, 0}});
    expect_changes_below(run, {"/scenes/0/children/1/respProps/0/values/path/w",
                               "/scenes/0/children/1/respProps/0/values/path/h"});
    EXPECT_EQ(box(run, 1), "0.5 x 0.5");
}

TEST_F(OriginalSize, ReadsAFileSharedByTwoImagesOnce) {
    Project project = open();
    const OperationRun run = restore(project, {{1001, 0}, {1003, 0}});
    ASSERT_TRUE(run.result) << run.result.error().message;
    EXPECT_EQ(reads, std::vector<std::string>{"photo.png"});
    EXPECT_EQ(box(run, 2), "640 x 480");
}

TEST_F(OriginalSize, AVideoUsesItsRecordedSizeBeforeAProbe) {
    Project project = open();
    const OperationRun recorded = restore(project, {{1004, 0}});
    expect_changes_below(recorded, {"/scenes/0/children/3/respProps/0/values/path"});
    EXPECT_EQ(box(recorded, 3), "1920 x 1080");
    EXPECT_EQ(prober.probes, 0);

    testing::write_bytes(folder.resource("clip.mp4"), "frames the prober never reads");
    const OperationRun probed = restore(project, {{1005, 0}});
    expect_changes_below(probed, {"/scenes/0/children/4/respProps/0/values/path"});
    EXPECT_EQ(box(probed, 4), "320 x 240");
    EXPECT_EQ(prober.probes, 1);
}

TEST_F(OriginalSize, WithABreakpointCurrentOnlyItsLayoutChangesAndIsMarked) {
    Project project = open(true, 1);
    const OperationRun run = restore(project, {{1001, 0}});
    expect_changes_below(run, {"/scenes/0/children/0/respProps/1/values"});
    EXPECT_EQ(text_of(*run.document_after.at_pointer("/scenes/0/children/0/respProps/1/values")),
              R"({"inherit":[4,5],"path":{"h":480,"l":0,"t":0,"unitX":0,"unitY":0,"w":640}})");
}

TEST_F(OriginalSize, ReportsMediaItCouldNotMeasure) {
    Project project = open();
    const OperationRun mixed = restore(project, {{1007, 0}, {1001, 0}, {1006, 0}});
    ASSERT_TRUE(mixed.result) << mixed.result.error().message;
    ASSERT_EQ(report.skipped.size(), 1u);
    EXPECT_EQ(report.skipped[0].element_id, 1007);

    // Nothing else to change: a refusal, not a silent "unchanged".
    for (std::int64_t id : {1007, 1010}) {
        SCOPED_TRACE(id);
        expect_refusal(restore(project, {{id, 0}}),
                       "The original size of the selected media could not be read");
    }
    // A text is no media: passing it over is no failure.
    expect_changes_below(restore(project, {{1006, 0}}), {});
}

TEST_F(OriginalSize, Refusals) {
    const struct {
        const char* name;
        std::int64_t scene;
        std::vector<SelectedEntry> selection;
        const char* message;
    } rows[] = {
        {"unknown scene", 7, {{1001, 0}}, "Unknown scene"},
        {"unknown element", 1, {{1001, 0}, {4444, 0}}, "Missing selected element"},
        {"no across layer", 1, {{1001, 1}}, "Missing selected element"},
        {"zero-width group",
         1,
         {{1001, 0}, {1009, 0}},
         "Cannot restore size in the current coordinate system"},
        {"size past the largest number",
         1,
         {{1012, 0}},
         "Cannot restore size in the current coordinate system"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Project project = open();
        expect_refusal(restore(project, row.selection, row.scene), row.message);
    }
}

} // namespace
} // namespace kesmo::project
