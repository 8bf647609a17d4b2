#include <gtest/gtest.h>

#include <kesmo/app/stage/stage_data.hpp>
#include <kesmo/project/files/open_project.hpp>

#include "../support/test_support.hpp"

namespace kesmo::app {
namespace {

namespace fs = std::filesystem;

Result<CanvasData> stage_of(const fs::path& path, const project::Project& project) {
    return build_canvas_data(project, path, KESMO_TRY(canvas_document_resources(project)), 1);
}

// Whatever the editor opens, the stage shows: every stored document among
// the fixtures that opens gets its stage data.
// Stored scenes without their kind or transition, tracks with missing
// segments or keys without values, effects without text flags and media of
// unknown length are among them, and so are a symbol sidecar listing
// resources of its own, symbol scenes without timelines and display keys
// stored as style texts.
TEST(StageDocuments, EveryDocumentTheEditorOpensHasItsStage) {
    std::size_t opened = 0;
    for (const auto& entry : fs::recursive_directory_iterator(KESMO_FIXTURES)) {
        if (entry.path().extension() != ".kesmo")
            continue;
        auto project = project::open_project_file(entry.path(), nullptr);
        if (!project)
            continue;
        ++opened;
        const auto stage = stage_of(entry.path(), *project);
        EXPECT_TRUE(stage) << entry.path() << ": " << stage.error().message;
    }
    EXPECT_GT(opened, 10u);
}

} // namespace
} // namespace kesmo::app
