// Listing a project's related documents, their identity, the preloader's
// sidecar keys, the text resource file names and restoring symbol file
// names.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/related/related_documents.hpp>

#include "../project_test_support.hpp"
#include "../test_json.hpp"

namespace kesmo::project {
namespace {

using namespace testing;

// The members are spliced in right after a comma, so they must be non-empty and must not begin or
// end with a comma. The final braces close the document and the manifest.
std::string manifest_of(const std::string& document_members) {
    return R"({"appName":"Kesmo Studio","document":{"docVersion":4,"scenes":[],)" +
           document_members + "}}";
}

// Type 3 marks a resource as a symbol. The members follow a comma here as well, so they cannot be
// empty.
std::string symbol(const std::string& members) {
    return R"({"type":3,)" + members + "}";
}

using Listing = std::vector<RelatedEntry>;

RelatedEntry symbol_entry(std::int64_t id, std::string name, std::string path) {
    return RelatedEntry{RelatedKind::Symbol, id, std::move(name), std::move(path)};
}

// What the listing gives for a custom preloader. The tests' manifests supply no more than the
// flag; id, name and path are fixed.
const RelatedEntry preloader_entry{RelatedKind::Preloader, 0, "Custom Preloader",
                                   "preloader/preloader.kesmo"};

TEST(RelatedDocuments, Listing) {
    struct Row {
        std::string name;
        std::string document_members;
        std::optional<Listing> listed; // none: the listing fails
        // Compared only for rows whose listing fails; the others leave it empty.
        std::string message = {};
    };
    const std::string a = symbol(R"("id":5,"name":"A","fileName":"a.kesmosym")");
    // The rows pin down how strictly values are read. `hasCustomLoader` and `deleted` count only
    // as JSON true, so "true" and 1 have no effect. Ids and types must be written as integers, but
    // the results differ: 7.0 as an id is an error, while 3.0 as a type just means the entry is
    // not a symbol. A missing or non-string name falls back to the file name, so id 8 with name 9
    // is listed as "b.kesmosym".
    const Row rows[] = {
        {"custom loader as a string", R"("hasCustomLoader":"true","resources":[])", Listing{}},
        {"custom loader as a number", R"("hasCustomLoader":1,"resources":[])", Listing{}},
        {"custom loader first, beside symbols",
         R"("resources":[)" + a + R"(],"hasCustomLoader":true)",
         Listing{preloader_entry, symbol_entry(5, "A", "a.kesmosym")}},
        {"deleted symbol",
         R"("resources":[)" + symbol(R"("id":5,"fileName":"a.kesmosym","deleted":true)") + "]",
         Listing{}},
        {"deleted false, absent or a string",
         R"("resources":[)" +
             symbol(R"("id":1,"name":"F","fileName":"f.kesmosym","deleted":false)") + "," +
             symbol(R"("id":2,"name":"N","fileName":"n.kesmosym")") + "," +
             symbol(R"("id":3,"name":"S","fileName":"s.kesmosym","deleted":"true")") + "]",
         Listing{symbol_entry(1, "F", "f.kesmosym"), symbol_entry(2, "N", "n.kesmosym"),
                 symbol_entry(3, "S", "s.kesmosym")}},
        {"fractional id", R"("resources":[)" + symbol(R"("id":7.0,"fileName":"a.kesmosym")") + "]",
         std::nullopt, "Missing symbol ID"},
        {"file name ending in a full stop",
         R"("resources":[)" + symbol(R"("id":7,"fileName":"x.")") + "]", std::nullopt,
         "Invalid project resource filename"},
        {"file name with <",
         R"("resources":[)" + symbol(R"("id":7,"fileName":"a<b.kesmosym")") + "]",
         Listing{symbol_entry(7, "a<b.kesmosym", "a<b.kesmosym")}},
        {"no name", R"("resources":[)" + symbol(R"("id":8,"name":9,"fileName":"b.kesmosym")") + "]",
         Listing{symbol_entry(8, "b.kesmosym", "b.kesmosym")}},
        {"no file name", R"("resources":[)" + symbol(R"("id":8,"name":"B")") + "]", std::nullopt,
         "Missing symbol filename"},
        {"other kinds and kinds not written as integers",
         R"("resources":[{"id":1,"type":0,"fileName":"a.png"},{"id":2,"type":"3","fileName":"b"},)"
         R"({"id":3,"type":3.0,"fileName":"c"}])",
         Listing{}},
        {"a later bad symbol fails the whole list",
         R"("hasCustomLoader":true,"resources":[)" + a + "," +
             symbol(R"("id":"6","fileName":"b")") + "]",
         std::nullopt, "Missing symbol ID"},
    };
    for (const Row& row : rows) {
        // All rows share the same checks, so the trace is what tells which row failed.
        SCOPED_TRACE(row.name);
        KESMO_PARSE_OK(project, manifest_of(row.document_members));
        auto listed = list_related_documents(project);
        if (row.listed) {
            ASSERT_TRUE(listed) << listed.error().message;
            EXPECT_EQ(*listed, *row.listed);
        } else {
            ASSERT_FALSE(listed);
            EXPECT_EQ(listed.error().message, row.message);
        }
    }
}

TEST(RelatedDocuments, NothingListedWithoutADocument) {
    // The state is filled by hand, without parsing. A manifest that lacks a document gives an
    // empty list and no error, unlike the text resource names below, which fail without a resource
    // table.
    ProjectState bare;
    bare.text = SharedText(R"({"appName":"Kesmo Studio"})");
    auto listed = list_related_documents(bare);
    ASSERT_TRUE(listed) << listed.error().message;
    EXPECT_TRUE(listed->empty());
}

TEST(RelatedDocuments, SameKeyIgnoresTheNameOnly) {
    const RelatedEntry button = symbol_entry(5, "Button", "Button.kesmosym");
    EXPECT_TRUE(same_related_key(button, symbol_entry(5, "Renamed", "Button.kesmosym")));
    EXPECT_FALSE(same_related_key(button, symbol_entry(6, "Button", "Button.kesmosym")));
    // Paths are compared with case, so button.kesmosym counts as a different document even though
    // the id is the same.
    EXPECT_FALSE(same_related_key(button, symbol_entry(5, "Button", "button.kesmosym")));
    EXPECT_FALSE(same_related_key(
        button, RelatedEntry{RelatedKind::Preloader, 5, "Button", "Button.kesmosym"}));
    // The preloader has no id to compare.
    EXPECT_TRUE(same_related_key(preloader_entry, RelatedEntry{RelatedKind::Preloader, 3, "Other",
                                                               "preloader/preloader.kesmo"}));
}

TEST(RelatedDocuments, PreloaderPackagePaths) {
    // The document must match exactly, while resources match by the prefix
    // "preloader/preloader_res/" including its final slash. The bare prefix is accepted.
    for (const char* path : {"preloader/preloader.kesmo", "preloader/preloader_res/",
                             "preloader/preloader_res/logo.png"})
        EXPECT_TRUE(preloader_package_paths(path)) << path;
    // Without the slash in the prefix, "preloader_resx/logo.png" and "preloader_res.png" would
    // pass as preloader files.
    for (const char* path : {"preloader/preloader_res", "preloader/preloader_resx/logo.png",
                             "preloader/preloader_res.png", "preloader/preloader.kesmobak",
                             "preloader/preloader.kesmo/", "Preloader/preloader.kesmo", "logo.png"})
        EXPECT_FALSE(preloader_package_paths(path)) << path;
}

TEST(RelatedDocuments, TextResourceFileNames) {
    // Type and extension decide together: b.svg is kept and a.png dropped, though both have type
    // 0, and notes.js is dropped for its type 9. A `resourceType` of 1 excludes local.js, and a
    // type written as the string "0" excludes d.svg. Names inside a `fileNames` list count too,
    // giving c.svg, and the repeated b.svg appears once because the result is a set.
    KESMO_PARSE_OK(project, manifest_of(R"("resources":[
        {"id":1,"type":0,"fileName":"b.svg"},
        {"id":2,"type":0,"fileName":"a.png"},
        {"id":3,"type":5,"fileName":"app.JS"},
        {"id":4,"type":5,"resourceType":1,"fileName":"local.js"},
        {"id":5,"type":6,"fileName":"style.css"},
        {"id":6,"type":7,"fileName":"page.html"},
        {"id":7,"type":9,"fileName":"notes.js"},
        {"id":8,"type":0,"fileNames":["c.svg"]},
        {"id":9,"type":"0","fileName":"d.svg"},
        {"id":10,"type":0,"fileName":"b.svg"},
        {"id":11,"type":5,"fileName":"a?.js"}])"));
    auto names = text_resource_file_names(project);
    ASSERT_TRUE(names) << names.error().message;
    // "a?.js" stays: a name the resource folder accepts must not make the
    // project unreadable.
    EXPECT_EQ(*names, (std::set<std::string>{"a?.js", "app.JS", "b.svg", "c.svg", "page.html",
                                             "style.css"}));

    // A colon makes the name unfit, and one such name fails the whole call instead of being
    // skipped.
    KESMO_PARSE_OK(unfit, manifest_of(R"("resources":[{"id":1,"type":5,"fileName":"a:b.js"}])"));
    auto refused = text_resource_file_names(unfit);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Invalid project resource filename");

    // A document without resources is an error here, not an empty set.
    KESMO_PARSE_OK(tableless, manifest_of(R"("width":1)"));
    auto missing = text_resource_file_names(tableless);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "Missing resource table");
}

TEST(RelatedDocuments, RestoresSymbolFileNames) {
    // Both resources carry the same file name and differ in type, so a rename that looked at names
    // alone would change the image entry as well.
    const std::string text =
        manifest_of(R"("resources":[{"id":5,"type":3,"fileName":"kesmo-recovery-1.kesmosym"},)"
                    R"({"id":6,"type":0,"fileName":"kesmo-recovery-1.kesmosym"}])");
    KESMO_PARSE_OK(project, text);
    // This entry and the undo step below stand for state outside the manifest text. They would be
    // lost if the restored project were merely parsed from the new text.
    project.file_set["x.kesmosym"] = FileSetEntry{"x", std::nullopt, false};
    project.undo_list.emplace_back();
    project.undo_list.back().label = "Step";

    // The map leads from the recovery copy's name to the original one. The result is a changed
    // copy, and the project passed in keeps its text, as the last check on `project` shows.
    auto restored =
        restore_symbol_file_names(project, {{"kesmo-recovery-1.kesmosym", "Button.kesmosym"}});
    ASSERT_TRUE(restored) << restored.error().message;
    ASSERT_TRUE(restored->has_value());
    // Only the symbol's entry changes; history and side state come along.
    EXPECT_EQ(manifest_text(**restored),
              manifest_of(R"("resources":[{"id":5,"type":3,"fileName":"Button.kesmosym"},)"
                          R"({"id":6,"type":0,"fileName":"kesmo-recovery-1.kesmosym"}])"));
    EXPECT_TRUE((*restored)->file_set.contains("x.kesmosym"));
    ASSERT_EQ((*restored)->undo_list.size(), 1u);
    EXPECT_EQ((*restored)->undo_list[0].label, "Step");
    EXPECT_EQ(manifest_text(project), text);

    // With no matching symbol the call succeeds but holds no project, so a caller must test for a
    // value before using it.
    auto unmatched = restore_symbol_file_names(project, {{"other.kesmosym", "Button.kesmosym"}});
    ASSERT_TRUE(unmatched) << unmatched.error().message;
    EXPECT_FALSE(unmatched->has_value());
}

TEST(RelatedDocuments, RestoringNoNameIsNothingAlsoWhenCountersWouldRise) {
    // The text stores a `nextId` of 1 while the session's floor is set to 40, so a rewritten
    // manifest could differ through its counter alone. The outcome must depend on a matching name:
    // b.kesmosym matches nothing, so no copy is returned.
    KESMO_PARSE_OK(project,
                   manifest_of(R"("resources":[{"id":5,"type":3,"fileName":"a.kesmosym"}],)"
                               R"("layoutBreakpoints":{"nextId":1})"));
    // The session has seen higher counters than the text stores.
    project.counter_floors[CounterKey{CounterKind::Breakpoints, 0}] = 40;
    auto unmatched = restore_symbol_file_names(project, {{"b.kesmosym", "c.kesmosym"}});
    ASSERT_TRUE(unmatched) << unmatched.error().message;
    EXPECT_FALSE(unmatched->has_value());
}

} // namespace
} // namespace kesmo::project
