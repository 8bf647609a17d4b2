// Copied assets: what a copy carries, how a paste recognises, numbers and
// names them, and how the references of the pasted content follow.

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/clipboard/clipboard_assets.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/storage/temp_file.hpp>
#include <kesmo/project/storage/zip_writer.hpp>

#include "../project_test_support.hpp"
#include "../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::parse;
using testing::text_of;

// Builds small projects from JSON text, copies assets out of one, plans a paste into another and
// checks the ids, names, files and references that result. Copying goes through copy_from,
// planning through plan_into, and a plan changes the destination only once
// write_destination_asset_tables applies it. File bytes sit in memory in renamed_files, because
// the folder used as container does not exist and cannot supply any. Results are read back by
// parsing the project's text again, so checks see what was written and not a cached tree. The
// later tests call the smaller building blocks directly: package page ids, file lists by kind and
// record equivalence.
ResourceSource no_container() {
    return FolderSource{std::filesystem::path("/nonexistent-kesmo-clipboard-test")};
}

// A manifest that does not parse records a test failure and gives back an empty Project, so the
// calling test runs on instead of dereferencing a failed result. The files are taken by value so
// that their bytes can be moved into FileBytes.
Project project_of(const std::string& document, std::map<std::string, std::string> files = {}) {
    auto project = parse_manifest(R"({"document":)" + document + "}");
    EXPECT_TRUE(project) << document << ": " << (project ? "" : project.error().message);
    Project result = project ? std::move(*project) : Project{};
    // These entries stand in for files on disk: a record's file is found only if its fileName is a
    // key here.
    for (auto& [name, bytes] : files)
        result.renamed_files.emplace(name, FileBytes(std::move(bytes)));
    return result;
}

// Parses the project's current text on each call and returns the document by copy, since the
// parsed manifest dies with the function. A manifest without a document gives a default Value.
json::Value document_of(const ProjectState& project) {
    json::Value manifest = parse(project.text.view());
    const json::Value* document = manifest.find("document");
    return document != nullptr ? *document : json::Value();
}

// The assets of a source document for the given references.
CopiedAssets copy_from(const Project& source, ReferencedIds ids) {
    ResourceSource container = no_container();
    // The ids name only the starting points: resources in the first set, functions in the second.
    // What a symbol's own document uses is added by the call.
    auto assets = referenced_assets(document_of(source), std::move(ids), source, container);
    EXPECT_TRUE(assets) << (assets ? "" : assets.error().message);
    return assets ? std::move(*assets) : CopiedAssets{};
}

// Plans against the destination as it stands now, because document_of parses its text afresh. A
// plan made after write_destination_asset_tables therefore sees the records the first one added.
Result<PastedAssets> plan_into(const CopiedAssets& assets, const Project& destination,
                               ReferencedIds ids) {
    ResourceSource container = no_container();
    return plan_asset_paste(assets, destination, container, document_of(destination), ids);
}

// A ZIP archive holding empty entries of these names.
std::string zip_of(const std::vector<std::string>& names) {
    auto file = new_temp_file(std::filesystem::temp_directory_path());
    // GoogleTest evaluates the streamed message only when the check fails, so error() is not
    // reached on a result that holds a value.
    EXPECT_TRUE(file) << file.error().message;
    {
        // The inner scope ends the writer before the file is opened for reading, so the bytes read
        // back are those of a finished archive.
        ZipWriter writer(*file);
        for (const std::string& name : names) {
            // Begin and end follow each other with nothing written between, which leaves an entry
            // with a name and no content. Counting pages needs no more than the names.
            EXPECT_TRUE(writer.begin_entry(name));
            EXPECT_TRUE(writer.end_entry());
        }
        EXPECT_TRUE(writer.finish());
    }
    // Binary mode matters: newline translation on some platforms would alter the archive's bytes.
    std::ifstream in(file->path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The ids leave gaps (4, 6 to 8 and 10 are not resources), so a test can ask for a missing one and
// tell kept ids from new ones. Records 11 and 12 are two fonts of one family, and 9 names two
// files. The tests count on these ids, uuids and names, so a change here shifts expected values
// further down.
const std::string source_document = R"({"docVersion":4,"scenes":[],"resources":[
    {"id":2,"type":0,"name":"Logo","uuid":"AB-2","fileName":"logo.png"},
    {"id":3,"type":9,"name":"LICENSE","uuid":"cd-3","fileName":"LICENSE"},
    {"id":5,"type":3,"name":"Badge","uuid":"ef-5","fileName":"badge.kesmosym"},
    {"id":9,"type":1,"name":"Song","uuid":"gh-9","fileNames":["a.mp3","a.ogg"]},
    {"id":11,"type":4,"name":"Lato","uuid":"f-11","fileName":"l1.woff","googlefont":{"family":"Lato"}},
    {"id":12,"type":4,"name":"Lato bold","uuid":"f-12","fileName":"l2.woff","googlefont":{"family":"Lato"}}],
    "scripts":{"current_id":4,"functions":[
      {"id":1,"name":"init","uuid":"fn-1"},{"id":4,"name":"go","uuid":"fn-4"}]}})";

Project source_project() {
    return project_of(source_document,
                      {{"logo.png", "PNG"},
                       {"LICENSE", "MIT"},
                       {"badge.kesmosym", R"({"resourceId":2,"actions":[{"function_id":4}]})"},
                       {"a.mp3", "mp3"},
                       {"a.ogg", "ogg"},
                       {"l1.woff", "w1"},
                       {"l2.woff", "w2"}});
}

TEST(ClipboardAssets, ReferencesAreFoundAndRewrittenByKey) {
    // The content mixes the three resource keys at different depths with two values that must not
    // count as ids: -20 and 1.0.
    json::Value content = parse(R"([{"resourceId":7,"x":{"imageResourceId":2}},
        {"fontResourceId":3,"function_id":1,"resourceId":-20,"other":{"resourceId":1.0}}])");
    ReferencedIds ids;
    collect_referenced_ids(content, ids);
    // 7, 2 and 3 come from resourceId, imageResourceId and fontResourceId. The negative number is
    // left out, and so is 1.0, which is a real number and not an integer in the JSON.
    EXPECT_EQ(ids.resources, (std::set<std::int64_t>{2, 3, 7}));
    EXPECT_EQ(ids.functions, (std::set<std::int64_t>{1}));

    PastedAssets plan;
    // Resource 7 is left out of the map on purpose, so the first rewrite meets a collected
    // reference that has no target.
    plan.resource_map = {{2, 20}, {3, 30}};
    plan.function_map = {{1, 10}};
    // The rewrite works in place and is expected to fail here, so it gets a copy. The content
    // itself stays as parsed for the second, complete rewrite.
    json::Value copy = content;
    auto unresolved = resolve_clipboard_reference(plan, copy);
    ASSERT_FALSE(unresolved);
    EXPECT_EQ(unresolved.error().message, "Unresolved clipboard reference");

    // With 7 mapped, each collected id has a target and the same content resolves.
    plan.resource_map[7] = 70;
    ASSERT_TRUE(resolve_clipboard_reference(plan, content));
    // Mapped ids change under their own keys (7 to 70, 2 to 20, 3 to 30, function 1 to 10), while
    // -20 and 1.0 come through untouched. An id the collector skips must also be skipped by the
    // rewrite, or it would be reported as unresolved.
    EXPECT_EQ(text_of(content), testing::compact(R"([{"resourceId":70,"x":{"imageResourceId":20}},
        {"fontResourceId":30,"function_id":10,"resourceId":-20,"other":{"resourceId":1.0}}])"));
}

TEST(ClipboardAssets, CopyReadsFilesOnceAndFollowsSymbols) {
    Project source = source_project();
    CopiedAssets assets = copy_from(source, {{5, 9}, {}});
    // The symbol brings the image and the function its document uses.
    EXPECT_EQ(assets.resources.size(), 3u);
    // A fatal assertion, as the at(2) lookups below would throw if the image had not been brought
    // along.
    ASSERT_TRUE(assets.resources.contains(2));
    EXPECT_EQ(assets.resources.at(5).resource_ids, (std::set<std::int64_t>{2}));
    EXPECT_EQ(assets.resources.at(5).function_ids, (std::set<std::int64_t>{4}));
    // The symbol keeps its parsed document next to its file, together with the ids found in it;
    // the other checks on 5 read those two sets.
    ASSERT_TRUE(assets.resources.at(5).document);
    ASSERT_TRUE(assets.functions.contains(4));
    EXPECT_EQ(assets.resources.at(9).files.size(), 2u);
    // Unsaved bytes are shared with the source, not copied.
    EXPECT_TRUE(assets.resources.at(2)
                    .files.at("logo.png")
                    .shares_with(source.renamed_files.at("logo.png")));

    ResourceSource container = no_container();
    json::Value document = document_of(source);
    // Neither id exists in the source: resources jump from 5 to 9 and functions from 1 to 4. The
    // whole copy is refused and the message names the kind and the id, so a dangling reference is
    // not dropped silently.
    for (auto [ids, message] : std::vector<std::pair<ReferencedIds, std::string>>{
             {{{8}, {}}, "Missing referenced resource 8"},
             {{{}, {6}}, "Missing referenced function 6"}}) {
        auto refused = referenced_assets(document, ids, source, container);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, message);
    }
}

// Which files a record brings depends on its type and, for some types, on resourceType: type 5
// with resourceType 1 lists nothing although it names x.js, while type 6 with resourceType 2 lists
// x.css. A bad record gives an error: a number among fileNames, a type 8 record without a name, an
// unknown type 10, or a type written as the string "0", which is reported as missing.
TEST(ClipboardAssets, CopiedResourceFilesByKind) {
    struct Case {
        const char* record;
        const char* files; // names joined by ",", or the message
    };
    for (const Case& c :
         std::vector<Case>{{R"({"type":0,"fileName":"a.png"})", "a.png"},
                           {R"({"type":2,"fileNames":["v.mp4","v.webm"]})", "v.mp4,v.webm"},
                           {R"({"type":1})", ""},
                           {R"({"type":5,"resourceType":1,"fileName":"x.js"})", ""},
                           {R"({"type":6,"resourceType":2,"fileName":"x.css"})", "x.css"},
                           {R"({"type":2,"fileNames":[3]})", "Invalid media filename"},
                           {R"({"type":8})", "Missing resource filename"},
                           {R"({"type":10,"fileName":"x"})", "Unsupported copied resource type"},
                           {R"({"type":"0","fileName":"x"})", "Missing type in clipboard data"}}) {
        auto files = copied_resource_files(parse(c.record));
        // Success and failure land in one string, so a case that should list files but fails shows
        // its error message in the mismatch.
        std::string got;
        if (files) {
            for (const std::string& name : *files)
                got += (got.empty() ? "" : ",") + name;
        } else {
            got = files.error().message;
        }
        EXPECT_EQ(got, c.files) << c.record;
    }
}

TEST(ClipboardAssets, NewAssetsTakeFreeIdsNamesAndFiles) {
    Project source = source_project();
    CopiedAssets assets = copy_from(source, {{2, 3}, {1}});
    // Each thing the copy brings collides with something here. Logo and Logo_1 are taken, logo.png
    // belongs to record 1, and LICENSE exists as a file without any record. Function ids go by
    // current_id 7, not by the highest function id 3. In the package, a.html, b/C.HTML and d.html
    // count as pages, whatever the case or folder, but c.htm does not.
    Project destination = project_of(
        R"({"docVersion":4,"scenes":[],"resources":[
        {"id":1,"type":0,"name":"Logo","uuid":"x1","fileName":"logo.png"},
        {"id":4,"type":0,"name":"Logo_1","uuid":"x4","fileName":"b.png"},
        {"id":6,"type":8,"name":"Site","uuid":"x6","fileName":"site.zip"}],
        "scripts":{"current_id":7,"functions":[
          {"id":2,"name":"init","uuid":"y2"},{"id":3,"name":"init_0","uuid":"y3"}]}})",
        {{"site.zip", zip_of({"a.html", "b/C.HTML", "c.htm", "d.html"})}, {"LICENSE", "other"}});
    auto plan = plan_into(assets, destination, {{2, 3}, {1}});
    ASSERT_TRUE(plan) << plan.error().message;
    // The package at 6 holds three pages: 6, 7 and 8.
    EXPECT_EQ(plan->resource_map, (std::map<std::int64_t, std::int64_t>{{2, 9}, {3, 10}}));
    // The next function id is current_id plus one: 7 gives 8, although 4 to 7 are unused in the
    // table.
    EXPECT_EQ(plan->function_map, (std::map<std::int64_t, std::int64_t>{{1, 8}}));
    ASSERT_EQ(plan->resources.size(), 2u);
    const json::Value& logo = plan->resources[0];
    // Logo is taken, then Logo_1, so the resource becomes Logo_2.
    EXPECT_EQ(text_of(*logo.find("name")), R"("Logo_2")");
    // The source record has no deleted member; the pasted one states it as false.
    EXPECT_TRUE(logo.find("deleted")->is_bool() && !logo.find("deleted")->as_bool());
    const std::string logo_file = logo.find("fileName")->as_string();
    // A taken file name is replaced by a generated one: 36 characters, the length of a UUID in
    // text form, plus the 4 of ".png". The extension is kept from the source.
    EXPECT_EQ(logo_file.size(), 36u + 4u);
    EXPECT_TRUE(logo_file.ends_with(".png")) << logo_file;
    // The uuid is kept while id, name and file change. That is what lets the second paste below
    // recognise the record.
    EXPECT_EQ(text_of(*logo.find("uuid")), R"("AB-2")");
    // LICENSE has no extension, so the generated name stands alone at 36 characters. The hyphen
    // check tells it from the original name.
    const std::string& license_file = plan->resources[1].find("fileName")->as_string();
    EXPECT_EQ(license_file.size(), 36u) << license_file;
    EXPECT_NE(license_file.find('-'), std::string::npos);
    EXPECT_EQ(plan->files.size(), 2u);
    // The plan refers to the source's bytes under the new file name and makes no second copy of
    // them.
    EXPECT_TRUE(plan->files.at(logo_file).shares_with(source.renamed_files.at("logo.png")));
    ASSERT_EQ(plan->functions.size(), 1u);
    // Function names are numbered differently from resource names: init and init_0 are both taken,
    // and the result is init_0_1.
    EXPECT_EQ(text_of(plan->functions[0]), R"({"id":8,"name":"init_0_1","uuid":"fn-1"})");

    // Up to here the destination is unchanged. This applies the plan: 3 resources and 2 new ones
    // make 5, and current_id moves to 8 so that the next function gets 9.
    ASSERT_TRUE(write_destination_asset_tables(*plan, destination));
    json::Value written = document_of(destination);
    EXPECT_EQ(written.find("resources")->as_array().size(), 5u);
    EXPECT_EQ(text_of(*written.at_pointer("/scripts/current_id")), "8");
    EXPECT_TRUE(destination.renamed_files.contains(logo_file));
    // Writing the tables records no undo step of its own.
    EXPECT_TRUE(destination.undo_list.empty());
    // A second paste of the same copy reuses what the first added.
    auto again = plan_into(assets, destination, {{2, 3}, {1}});
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(again->resource_map, plan->resource_map);
    EXPECT_EQ(again->function_map, plan->function_map);
    EXPECT_TRUE(again->resources.empty() && again->functions.empty() && again->files.empty());
    EXPECT_TRUE(assets_already_present(assets, document_of(source)));
    // The written document does hold these uuids, but under 9, 10 and 8 instead of 2, 3 and 1.
    // Being already present takes the same id as well, so references could not be left as they
    // are.
    EXPECT_FALSE(assets_already_present(assets, written));
}

// A destination record replaces the copied one only if its uuid matches without regard to case,
// its type is the same and it is not deleted. A reused record maps 2 to 1 and adds nothing. In the
// other three cases the copy arrives as id 2, one above the existing record, which holds on to id
// 1 even when deleted.
TEST(ClipboardAssets, RecognitionByUuid) {
    Project source = source_project();
    CopiedAssets assets = copy_from(source, {{2}, {}});
    struct Case {
        const char* image; // the destination's record of id 1
        std::int64_t mapped;
    };
    for (const Case& c : std::vector<Case>{
             {R"({"id":1,"type":0,"name":"Mine","uuid":"ab-2","fileName":"m.png"})", 1},
             {R"({"id":1,"type":0,"name":"Mine","uuid":"ab-2","fileName":"m.png","deleted":true})",
              2},
             {R"({"id":1,"type":9,"name":"Mine","uuid":"AB-2","fileName":"m"})", 2},
             {R"({"id":1,"type":0,"name":"Mine","uuid":"AB-22","fileName":"m.png"})", 2}}) {
        Project destination = project_of(
            std::string(R"({"docVersion":4,"scenes":[],"resources":[)") + c.image + "]}");
        auto plan = plan_into(assets, destination, {{2}, {}});
        ASSERT_TRUE(plan) << plan.error().message;
        EXPECT_EQ(plan->resource_map.at(2), c.mapped) << c.image;
        EXPECT_EQ(plan->resources.size(), c.mapped == 1 ? 0u : 1u) << c.image;
    }
}

TEST(ClipboardAssets, SymbolsAllocateInDiscoveryOrderAndMatchByWhatTheyUse) {
    Project source = source_project();
    CopiedAssets assets = copy_from(source, {{5, 9}, {}});
    Project empty = project_of(R"({"docVersion":4,"scenes":[],"resources":[]})");
    auto plan = plan_into(assets, empty, {{5, 9}, {}});
    ASSERT_TRUE(plan) << plan.error().message;
    // The symbol gets its id before the image it uses, and the image before the next requested
    // resource: 5 becomes 1, 2 stays 2 by coincidence, 9 becomes 3.
    EXPECT_EQ(plan->resource_map, (std::map<std::int64_t, std::int64_t>{{2, 2}, {5, 1}, {9, 3}}));
    std::vector<std::string> order;
    for (const json::Value& record : plan->resources)
        order.push_back(name_member(record).value_or(""));
    EXPECT_EQ(order, (std::vector<std::string>{"Badge", "Logo", "Song"}));
    // The symbol's document is written again with the new ids.
    const FileBytes& symbol = plan->files.at("badge.kesmosym");
    // Function 4 became 1, the first id in a destination without scripts. The members come out in
    // another order than in the source text, so the comparison is with the rewritten text and not
    // the original.
    EXPECT_EQ(*symbol.memory(), R"({"actions":[{"function_id":1}],"resourceId":2})");
    // The record's dataSize is that of the rewritten document, whose length can differ once ids
    // gain or lose digits.
    EXPECT_EQ(text_of(*plan->resources[0].find("dataSize")),
              std::to_string(symbol.memory()->size()));

    // The destination's symbol of the same uuid counts only when its document
    // uses resources and functions of the same uuids.
    for (auto [function_uuid, reused] :
         std::vector<std::pair<std::string, bool>>{{"FN-4", true}, {"fn-other", false}}) {
        // The destination's symbol uses ids 1 and 3 where the copied one uses 2 and 4, so the two
        // can match only through the uuids behind those ids. Only the function's uuid varies
        // between the two rounds.
        Project destination = project_of(
            R"({"docVersion":4,"scenes":[],"resources":[
            {"id":1,"type":0,"name":"L","uuid":"ab-2","fileName":"l.png"},
            {"id":2,"type":3,"name":"B","uuid":"EF-5","fileName":"b.kesmosym"}],
            "scripts":{"functions":[{"id":3,"name":"g","uuid":")" +
                function_uuid + R"("}]}})",
            {{"b.kesmosym", R"({"resourceId":1,"function_id":3})"}, {"l.png", "PNG"}});
        auto pasted = plan_into(assets, destination, {{5}, {}});
        ASSERT_TRUE(pasted) << pasted.error().message;
        // With FN-4 the existing symbol 2 is reused. With another function the symbol is added as
        // 3, the next free id; its image still maps to record 1, so a single resource is new.
        EXPECT_EQ(pasted->resource_map.at(5), reused ? 2 : 3) << function_uuid;
        EXPECT_EQ(pasted->resources.size(), reused ? 0u : 1u) << function_uuid;
    }
}

TEST(ClipboardAssets, OneWebFontPerMissingFamily) {
    Project source = source_project();
    CopiedAssets assets = copy_from(source, {{11, 12}, {}});
    // Web fonts are planned from this set and not from the requested ids, which is why plan_into
    // below gets none.
    assets.web_fonts = {11, 12};
    Project destination = project_of(R"({"docVersion":4,"scenes":[],"resources":[
        {"id":3,"type":4,"name":"Old","uuid":"q","fileName":"q.woff","googlefont":{"family":"Lato"},"deleted":true}]})");
    auto plan = plan_into(assets, destination, {});
    ASSERT_TRUE(plan) << plan.error().message;
    // The destination's Lato is deleted, so the family counts as missing, yet its id 3 stays taken
    // and the new font gets 4. Font 12 is of the same family and is left out once 11 covers it.
    EXPECT_EQ(plan->resource_map, (std::map<std::int64_t, std::int64_t>{{11, 4}}));
    // With the family already present, neither 11 nor 12 is needed.
    std::set<std::string> present{"Lato"};
    EXPECT_TRUE(missing_web_fonts(assets, present).empty());
}

TEST(ClipboardAssets, IdsRunOutAtTheLargestId) {
    Project source = source_project();
    CopiedAssets assets = copy_from(source, {{2, 3}, {}});
    // One id is left above this record: 2147483647, the largest signed 32-bit value.
    Project destination = project_of(R"({"docVersion":4,"scenes":[],"resources":[
        {"id":2147483646,"type":9,"name":"Last","uuid":"z","fileName":"z"}]})");
    auto one = plan_into(assets, destination, {{2}, {}});
    ASSERT_TRUE(one) << one.error().message;
    EXPECT_EQ(one->resource_map.at(2), 2147483647);
    // Planning the first paste wrote nothing, so this plan starts from the same single free id and
    // fails on its second resource.
    auto two = plan_into(assets, destination, {{2, 3}, {}});
    ASSERT_FALSE(two);
    EXPECT_EQ(two.error().message, "No available clipboard IDs");
    // Record 9 exists in the source but was not gathered into these assets. The plan fails instead
    // of leaving the reference open.
    auto unavailable = plan_into(assets, destination, {{9}, {}});
    ASSERT_FALSE(unavailable);
    EXPECT_EQ(unavailable.error().message, "Copied resource is unavailable");
}

TEST(ClipboardAssets, HtmlPackagesHoldOneIdPerPage) {
    // The first page takes the package's own id, so the last one is id plus pages minus one: 10 +
    // 3 - 1 = 12.
    EXPECT_EQ(html_package_last_id(10, FileBytes(zip_of({"a.html", "b.HTML", "c.html"}))), 12);
    // Without pages the package still holds its own id, and the result does not drop below 10.
    EXPECT_EQ(html_package_last_id(10, FileBytes(zip_of({"a.txt"}))), 10);
    // Three pages from 2147483646 would end at 2147483648, one past the largest id.
    auto full = html_package_last_id(2147483646, FileBytes(zip_of({"a.html", "b.html", "c.html"})));
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().message, "No available HTML package IDs");
    // Bytes that cannot be read as an archive give an error, not a package without pages.
    EXPECT_FALSE(html_package_last_id(1, FileBytes(std::string("not a zip"))));
}

// Equivalence needs the same id in every case. With it, an equal uuid is enough, ignoring case;
// otherwise a record whose uuid and name differ still matches if the rest agrees, as x does for id
// 2 in the third case but not in the fourth. A deleted table record does not match even its own
// copy.
TEST(ClipboardAssets, EquivalentRecords) {
    json::Array table =
        parse(R"([{"id":1,"type":0,"uuid":"A"},{"id":2,"type":3,"name":"S","uuid":"old","x":1},
        {"id":3,"type":0,"uuid":"c","deleted":true}])")
            .as_array();
    struct Case {
        const char* record;
        bool equivalent;
    };
    for (const Case& c :
         std::vector<Case>{{R"({"id":1,"uuid":"a"})", true},
                           {R"({"id":4,"uuid":"a"})", false},
                           {R"({"id":2,"type":3,"name":"T","uuid":"new","x":1})", true},
                           {R"({"id":2,"type":3,"name":"T","uuid":"new","x":2})", false},
                           {R"({"id":3,"type":0,"uuid":"c","deleted":true})", false}})
        EXPECT_EQ(table_has_equivalent(table, parse(c.record)), c.equivalent) << c.record;
    EXPECT_FALSE(same_uuid(parse(R"({"uuid":""})"), parse(R"({"uuid":""})")));
}

} // namespace
} // namespace kesmo::project
