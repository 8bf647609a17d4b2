/*
 * Runs remove_pane_resources on a table of selections and checks two things for an accepted one:
 * the answer, and where the manifest changed. The rows share one folder with two symbol files,
 * while the project is parsed anew for each, so that no deletion reaches the next row. A row whose
 * answer is not JSON expects a refusal with that message.
 */
#include <gtest/gtest.h>

#include <kesmo/project/resources/resource_deletion.hpp>

#include "../operation_run.hpp"
#include "resource_test_support.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::text_of;

TEST(RemovePaneResources, DeletesOnlyWhatNothingUses) {
    testing::ProjectFolder folder;
    testing::write_bytes(folder.resource("s5.kesmosym"), R"({"scenes":[{"resourceId":6}]})");
    testing::write_bytes(folder.resource("s7.kesmosym"), R"({"scenes":[]})");
    // Change paths count positions in this array, not ids: id 5 stands at /resources/3 and id 6 at
    // /resources/4. Id 1 is held by the scene, id 3 by includeHeader, and id 6 by the file of
    // symbol 5 alone, so 6 can go when 5 goes with it.
    const std::string manifest = R"({"document":{"docVersion":4,"events":[],
        "scenes":[{"id":1,"name":"S","children":[{"id":1000,"type":4,"resourceId":1}]}],
        "resources":[
        {"id":1,"type":0,"fileName":"shown.png"},
        {"id":3,"type":5,"resourceType":0,"fileName":"a.js","includeHeader":true},
        {"id":4,"type":4,"fileName":"f.woff"},
        {"id":5,"type":3,"fileName":"s5.kesmosym"},
        {"id":6,"type":0,"fileName":"inside.png"},
        {"id":7,"type":3,"fileName":"s7.kesmosym"},
        {"id":8,"type":0,"fileName":"spare.png"},
        {"id":12,"type":0,"fileName":"gone.png","deleted":true}]}})";
    const struct {
        const char* name;
        std::vector<std::int64_t> ids;
        const char* answer;               // the result, or the message
        std::vector<std::string> changes; // where the manifest changes
    } rows[] = {
        {"a shown image", {1}, R"({"remaining":[1],"removed":[]})", {}},
        {"an included script", {3}, R"({"remaining":[3],"removed":[]})", {}},
        {"a symbol open in its editor", {7}, R"({"remaining":[7],"removed":[]})", {}},
        {"an unused symbol with what only it shows",
         {6, 5},
         R"({"remaining":[],"removed":[5,6]})",
         {"/resources/3/deleted", "/resources/4/deleted"}},
        {"what an unused symbol shows, alone", {6}, R"({"remaining":[6],"removed":[]})", {}},
        {"one id twice", {8, 8}, R"({"remaining":[],"removed":[8]})", {"/resources/6/deleted"}},
        {"a font nothing names",
         {4},
         R"({"remaining":[],"removed":[4]})",
         {"/resources/2/deleted"}},
        {"an id deleted meanwhile", {8, 12}, "The resource list changed", {}},
        {"nothing", {}, "Select resources to delete", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // With a shared project, id 8 would already be deleted when the row {8, 12} runs, and its
        // refusal would no longer be due to 12 alone.
        Project project = testing::open_in(folder, manifest);
        json::Value result;
        auto run = testing::run_operation(project, [&]() -> Result<EditOutcome<json::Value>> {
            // The last argument holds the symbols open in an editor; 7 stays because of it, as
            // nothing in the manifest refers to 7.
            auto outcome = remove_pane_resources(project, folder.manifest(), row.ids, {7});
            if (outcome)
                result = outcome->result;
            return outcome;
        });
        if (!row.answer[0] || row.answer[0] != '{') {
            testing::expect_refusal(run, row.answer);
            continue;
        }
        testing::expect_changes_below(run, row.changes);
        EXPECT_EQ(text_of(result), compact(row.answer));
    }
}

} // namespace
} // namespace kesmo::project
