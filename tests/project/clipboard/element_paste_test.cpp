// Pasting a placed layer with the assets it uses.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/clipboard/element_layer_copy.hpp>
#include <kesmo/project/clipboard/element_paste.hpp>
#include <kesmo/project/document/manifest.hpp>

#include "../project_test_support.hpp"
#include "../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::manifest_text;
using testing::parse;
using testing::text_of;

// Scene 1 holds rectangle 30, whose action runs `functions`' first entry
// (when `uses_function`).
std::string manifest(const char* functions, bool uses_function = true) {
    // The functions go in as raw JSON. Without uses_function the element loses its action but the
    // function table stays, so a copy can be made that refers to no assets at all.
    return std::string(R"({"document":{"docVersion":4,"width":1000,"height":500,"resources":[],
    "scripts":{"current_id":4,"functions":)") +
           functions + R"(},"scenes":[{"id":1,"name":"A","type":8,"nextChildId":1000,
      "children":[{"id":30,"name":"R","type":5,)" +
           (uses_function ? R"("actions":[{"function_id":1}],)" : "") +
           R"("respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"path":{"l":5,"t":5,"unitX":0,"unitY":0,"w":20,"h":20}}}]}],
      "timelines":{"current_timeline":1,"timelines":[{"id":1,"respAnims":[]}]}}]}})";
}

// Both tables have id 1 and the name init and differ only in the uuid. Matching by id or name
// would confuse the two functions.
const char* source_functions = R"([{"id":1,"name":"init","uuid":"fn-1"}])";
const char* other_functions = R"([{"id":1,"name":"init","uuid":"other"}])";

// Nothing has to be read from this folder: the manifests have no resources.
ResourceSource nowhere() {
    return FolderSource{std::filesystem::path("/nonexistent-kesmo-paste")};
}

// Runs the two steps of a paste in order: first the layer is placed in the scene, then the assets
// are planned and the references of the placed result rewritten. A failed placement is returned as
// it is, before any asset work.
Result<PastedElements> paste(const Project& destination, const CopiedElements& copy,
                             bool same_project) {
    // The document must stay a named local: scene refers into it, and both are handed to the
    // placement and the asset step.
    const json::Value document = *parse(manifest_text(destination)).find("document");
    const json::Value& scene = document.find("scenes")->as_array()[0];
    const PasteContext context{scene, document, {}, 0, same_project, {}};
    auto placed = place_pasted_elements(copy, context);
    if (!placed)
        return std::unexpected(placed.error());
    return paste_clipboard_assets(destination, {}, 1, document, copy, same_project, *placed);
}

// Copies rectangle 30 of scene 1, the element each manifest here has. A failed copy marks the test
// as failed and yields empty CopiedElements.
CopiedElements copy_from(const Project& project) {
    ResourceSource source = nowhere();
    const std::vector<SelectedEntry> selection{{30, 0}};
    auto copy = copy_element_layers(project, source, 1, selection);
    EXPECT_TRUE(copy) << (copy ? "" : copy.error().message);
    return copy ? std::move(*copy) : CopiedElements{};
}

// Relies on the pasted element being the scene's last child. The reference points into the
// document passed in and is valid only as long as that document is.
const json::Value& pasted_element(const json::Value& document) {
    return document.at_pointer("/scenes/0/children")->as_array().back();
}

TEST(PasteClipboardAssets, FunctionsAreReusedInPlaceOrAddedElsewhere) {
    KESMO_PARSE_OK(source, manifest(source_functions));
    const CopiedElements copy = copy_from(source);

    // The same project, its function still there: nothing is added.
    auto same = paste(source, copy, true);
    ASSERT_TRUE(same) << same.error().message;
    json::Value document = *parse(manifest_text(same->project)).find("document");
    EXPECT_EQ(document.at_pointer("/scripts/functions")->as_array().size(), 1u);
    // In the same project the action keeps function id 1, as the table still holds the function
    // with that uuid.
    EXPECT_EQ(text_of(*pasted_element(document).find("actions")), R"([{"function_id":1}])");
    EXPECT_EQ(same->edit.selection.size(), 1u);

    // Another document with another function under id 1: the copied one
    // arrives under a new id and the action follows it.
    KESMO_PARSE_OK(other, manifest(other_functions, false));
    // The text is taken before the paste and compared after it: the destination stays as it was,
    // and the outcome is a separate project in the result.
    const std::string before = manifest_text(other);
    auto across = paste(other, copy, false);
    ASSERT_TRUE(across) << across.error().message;
    EXPECT_EQ(manifest_text(other), before);
    document = *parse(manifest_text(across->project)).find("document");
    // A reference into document, which was assigned anew just above; assigning it again would
    // leave this one dangling.
    const json::Array& functions = document.at_pointer("/scripts/functions")->as_array();
    ASSERT_EQ(functions.size(), 2u);
    EXPECT_EQ(*functions[1].find("uuid"), json::Value("fn-1"));
    const std::int64_t new_id = *functions[1].find("id")->as_integer();
    // Id 1 belongs to the destination's own function, so the copied one needs another. The test
    // reads the id from the table and then expects the action to carry the same number.
    EXPECT_NE(new_id, 1);
    EXPECT_EQ(text_of(*pasted_element(document).find("actions")),
              R"([{"function_id":)" + std::to_string(new_id) + "}]");
}

TEST(PasteClipboardAssets, ContentWithoutAssetsLeavesTheTablesAlone) {
    KESMO_PARSE_OK(source, manifest(source_functions, false));
    const CopiedElements copy = copy_from(source);
    KESMO_PARSE_OK(other, manifest(other_functions, false));
    auto pasted = paste(other, copy, false);
    ASSERT_TRUE(pasted) << pasted.error().message;
    const json::Value before = *parse(manifest_text(other)).find("document");
    const json::Value after = *parse(manifest_text(pasted->project)).find("document");
    // Neither table changes, although the source has a function the destination lacks: nothing in
    // the copied element refers to it, so it was not gathered.
    EXPECT_EQ(*after.find("scripts"), *before.find("scripts"));
    EXPECT_EQ(*after.find("resources"), *before.find("resources"));
    // The destination's own rectangle and the pasted one; both documents started with an element
    // 30.
    EXPECT_EQ(after.at_pointer("/scenes/0/children")->as_array().size(), 2u);
}

TEST(PasteClipboardAssets, AnUngatheredReferenceRefusesThePaste) {
    KESMO_PARSE_OK(source, manifest(source_functions, false));
    CopiedElements copy = copy_from(source);
    // The reference is put in after the copy was made, so the layer names resource 7 while the
    // copied assets know nothing of it.
    copy.layer.elements[0].as_object().set("actions", parse(R"([{"resourceId":7}])"));
    KESMO_PARSE_OK(other, manifest(other_functions, false));
    const std::string before = manifest_text(other);
    auto pasted = paste(other, copy, false);
    ASSERT_FALSE(pasted);
    // The plan meets the reference first: it names the missing asset.
    EXPECT_EQ(pasted.error().message, "Copied resource is unavailable");
    // A refused paste leaves the destination's text exactly as it was.
    EXPECT_EQ(manifest_text(other), before);
}

} // namespace
} // namespace kesmo::project
