// A symbol file added to another project: what its document uses comes
// along under new ids, nested symbols bring theirs, and a damaged file
// fails with the name of what is missing and changes nothing.

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/clipboard/clipboard_assets.hpp>
#include <kesmo/project/clipboard/symbol_export.hpp>
#include <kesmo/project/clipboard/symbol_import.hpp>
#include <kesmo/project/files/open_project.hpp>
#include <kesmo/project/model/resources/stored_resources.hpp>

#include "../project_test_support.hpp"
#include "../storage/save_test_support.hpp"

namespace kesmo::project {
namespace {

using namespace testing;

const fs::path parent_fixture = fs::path(KESMO_FIXTURES) / "project" / "symbol_export";

// Every reference made 0, so documents compare modulo ids.
void zero_references(json::Value& value) {
    // Arrays are searched for objects, but a plain number inside an array stays as it is, because
    // only an object member has a key that can mark it as a reference.
    if (value.is_array()) {
        for (json::Value& item : value.as_array())
            zero_references(item);
    } else if (value.is_object()) {
        for (auto& [key, member] : value.as_object()) {
            // A reference key whose value is not an integer, such as null, falls through to the
            // recursion, which leaves scalars alone. A resourceId of 3 and one of 9 both end as 0,
            // so two documents that differ in numbering compare equal.
            if (reference_kind(key) != ReferenceKind::None && member.as_integer())
                member = json::Value::integer(0);
            else
                zero_references(member);
        }
    }
}

// Gives the first record with that name, or null. The pointer leads into the table, so the
// document that holds the table must outlive it. Records without a string name are passed over.
const json::Value* record_named(const json::Value& table, std::string_view name) {
    for (const json::Value& record : table.as_array())
        if (const json::Value* given = record.find("name");
            given && given->is_string() && given->as_string() == name)
            return &record;
    return nullptr;
}

// Parent.kesmo's symbol 6 "Frame" holds symbol 3 "Inner", which shows image
// 40 and runs function 7. The destination holds image 1 and function 1.
class SymbolImport : public ::testing::Test {
protected:
    // Failures here are EXPECTs because gtest's ASSERT macros return from the function, which a
    // constructor does not allow. If the destination does not open, the test body still runs, with
    // a default Project.
    SymbolImport() {
        fs::copy(parent_fixture, folder / "parent", fs::copy_options::recursive);
        fs::create_directory(folder / "tmp");
        // The value is copied before setenv, since the pointer from getenv may no longer be valid
        // afterwards. An unset variable leaves the optional empty, which the destructor needs to
        // tell apart from an empty value.
        if (const char* old = std::getenv("TMPDIR"))
            saved_tmpdir = old;
        ::setenv("TMPDIR", (folder / "tmp").c_str(), 1);
        // Image id 1 and function id 1 are taken on purpose, so imported items have something to
        // collide with. With current_id at 1, the next function id is 2, which the first test
        // relies on.
        destination_path = write_loose_project_files(
            folder / "dest", "Dest",
            manifest_with(
                "[" + image(1, "own.png", ",\"name\":\"own\",\"uuid\":\"d-1\"") + "]",
                R"("scripts":{"current_id":1,"functions":[{"id":1,"name":"mine","params":[],"content":"","uuid":"d-f1"}]},)"),
            {{"own.png", "\x89PNG own"}});
        auto opened = open_project_file(destination_path, nullptr);
        EXPECT_TRUE(opened) << opened.error().message;
        if (opened)
            destination = std::move(*opened);
    }
    // TMPDIR belongs to the whole process, so it is put back for the tests that follow. This body
    // runs before the members are destroyed, while the folder it pointed to still exists.
    ~SymbolImport() override {
        if (saved_tmpdir)
            ::setenv("TMPDIR", saved_tmpdir->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

    // Opens the copied parent and exports its symbol 6. The stem of the file name matters: an
    // import without a name takes "Frame" from it.
    fs::path exported_frame() {
        auto parent = open_project_file(folder / "parent" / "Parent.kesmo", nullptr);
        EXPECT_TRUE(parent) << parent.error().message;
        const fs::path file = folder / "Frame.kesmosym";
        auto written = build_symbol_export(*parent, folder / "parent" / "Parent.kesmo", 6, file);
        EXPECT_TRUE(written) << written.error().message;
        return file;
    }

    // A symbol file made by hand: its manifest and resource files.
    fs::path handmade(const std::string& resources, const Files& files) {
        // One test calls this several times, so the stage is emptied first. An image left by an
        // earlier call would hide the missing file that a later row is about.
        const fs::path stage = folder / "handmade";
        fs::remove_all(stage);
        write_file(stage / "kesmo-studio.kesmo",
                   manifest_with(resources, R"("width":10,"height":10,)"));
        // The empty scene list is swapped for one with a child that shows resource 3. The 11 is
        // the length of "scenes":[] with its quotes. If the manifest text lacks that spelling,
        // find gives npos and replace throws std::out_of_range.
        std::string document = read_file(stage / "kesmo-studio.kesmo");
        // The symbol's scene shows resource 3.
        document.replace(
            document.find("\"scenes\":[]"), 11,
            R"("scenes":[{"id":1,"name":"s","children":[{"id":2,"type":0,"resourceId":3}]}])");
        write_file(stage / "kesmo-studio.kesmo", document);
        for (const auto& [name, bytes] : files)
            write_file(stage / "kesmo-studio_res" / name, bytes);
        const fs::path file = folder / "Hand.kesmosym";
        // zip adds to an archive that already exists, so entries of an earlier call would survive
        // in the new file.
        fs::remove(file);
        // Changing into the stage first makes the entry names relative to it, as in
        // kesmo-studio_res/x.png, the form that the import's messages use.
        const CommandResult zipped =
            run_command("cd " + shell_quoted(stage) + " && zip -qr " + shell_quoted(file) + " .");
        EXPECT_EQ(zipped.status, 0) << zipped.output;
        return file;
    }

    // There are three endings to tell apart: an error, an empty optional when the progress
    // callback returned false, and an outcome whose changed project holds the import. A null name
    // leaves the naming to the file name.
    Result<std::optional<EditOutcome<json::Value>>> import(
        const fs::path& file, const json::Value& name = json::Value(),
        const SymbolReadProgress& progress = [](std::uint64_t) { return true; }) {
        return import_symbol_file(destination, destination_path, file, file.filename().string(),
                                  name, progress);
    }

    // Declared first and so destroyed last, after the destination project, because TMPDIR pointed
    // into this folder while that project was open.
    TempFolder folder;
    std::optional<std::string> saved_tmpdir;
    fs::path destination_path;
    Project destination;
};

TEST_F(SymbolImport, AnExportedSymbolArrivesWithWhatItUsesUnderNewIds) {
    const fs::path file = exported_frame();
    // The import hands back a changed project beside the old one, so the text taken here must
    // still match afterwards.
    const std::string before = manifest_text(destination);
    auto imported = import(file, json::Value("Badge"));
    ASSERT_TRUE(imported) << imported.error().message;
    ASSERT_TRUE(*imported && (*imported)->changed);
    EXPECT_EQ(manifest_text(destination), before) << "the destination itself is not touched";
    const Project& changed = *(*imported)->changed;
    const json::Value document = *read_manifest_document(changed);
    const json::Value& resources = *document.find("resources");

    // The symbol and the nested symbol, the image and the function, each new.
    const json::Value* badge = record_named(resources, "Badge");
    const json::Value* inner = record_named(resources, "Inner");
    const json::Value* photo = record_named(resources, "photo");
    ASSERT_TRUE(badge && inner && photo) << json::write_compact(resources);
    // The result names the symbol that was asked for, not the nested one that came with it.
    EXPECT_EQ((*imported)->result.find("resource_id")->as_integer(),
              json::integer_at(*badge, "id"));
    // Id 1 belongs to the destination's own image, so an imported record has to lie above it.
    for (const json::Value* record : {badge, inner, photo})
        EXPECT_GT(*json::integer_at(*record, "id"), 1);
    // Functions are numbered apart from resources: the counter stood at 1, so function 7 of the
    // parent becomes 2 here.
    const json::Value* greet = record_named(*document.at_pointer("/scripts/functions"), "greet");
    ASSERT_NE(greet, nullptr);
    EXPECT_EQ(json::integer_at(*greet, "id"), 2);
    EXPECT_EQ(changed.renamed_files.at(photo->find("fileName")->as_string()).read().value_or(""),
              read_file(folder / "parent" / "Parent_res" / "photo.png"));

    // Frame's document, as stored, points at the new Inner; Inner's at the new
    // image and function; otherwise the exported document is kept.
    const std::string frame_name = badge->find("fileName")->as_string();
    json::Value stored = *json::parse(changed.file_set.at(frame_name).contents.view());
    ReferencedIds ids;
    collect_referenced_ids(stored, ids);
    // The whole set is compared, so an extra reference to some other id fails the test just as a
    // missing one does. This has to come before zero_references wipes the ids in the stored
    // document.
    EXPECT_EQ(ids.resources, (std::set<std::int64_t>{*json::integer_at(*inner, "id")}));
    // Pasted symbols wait with the unsaved files, the new one as a sidecar.
    json::Value inner_document =
        *json::parse(*changed.renamed_files.at(inner->find("fileName")->as_string()).read());
    ReferencedIds nested;
    collect_referenced_ids(inner_document, nested);
    EXPECT_EQ(nested.resources, (std::set<std::int64_t>{*json::integer_at(*photo, "id")}));
    EXPECT_EQ(nested.functions, (std::set<std::int64_t>{2}));

    // The package is read with unzip, so the expected document does not pass through the import
    // that is being tested.
    const json::Value package =
        *json::parse(run_command("unzip -p " + shell_quoted(file) + " kesmo-studio.kesmo").output);
    // The package's document is first turned into its stored form, since that is what the import
    // writes. The ids differ by design and were checked above, so both sides are zeroed before the
    // texts are compared.
    json::Value expected = *stored_symbol_document(*package.find("document"));
    zero_references(expected);
    zero_references(stored);
    EXPECT_EQ(json::write_compact(stored), json::write_compact(expected));

    // Without a name the file names it.
    auto unnamed = import(file);
    ASSERT_TRUE(unnamed && *unnamed) << (unnamed ? "" : unnamed.error().message);
    // The first import left the destination alone, so this one starts from the same project.
    // Frame.kesmosym loses its extension to give the name.
    EXPECT_EQ((*unnamed)->result.find("name")->as_string(), "Frame");
}

// Each row breaks the chain from scene to image at another link: first the resource table has no
// entry 3, then the entry exists but its file is not in the package.
TEST_F(SymbolImport, WhatTheFileLacksIsNamed) {
    const struct {
        std::string name, resources;
        Files files;
        std::string message;
    } rows[] = {
        {"no entry for the id", "[]", {}, "Missing referenced resource 3"},
        {"no file for the entry",
         "[" + image(3, "x.png", ",\"name\":\"x\"") + "]",
         {},
         "Missing package entry kesmo-studio_res/x.png"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string before = manifest_text(destination);
        auto imported = import(handmade(row.resources, row.files));
        ASSERT_FALSE(imported);
        EXPECT_EQ(imported.error().message, row.message);
        EXPECT_EQ(manifest_text(destination), before);
    }
    // The counterpart of the second row: the same entry with its file present is accepted, which
    // ties the failures above to what was left out and not to the handmade package itself.
    auto whole =
        import(handmade("[" + image(3, "x.png", ",\"name\":\"x\"") + "]", {{"x.png", "\x89PNG"}}));
    EXPECT_TRUE(whole && *whole) << (whole ? "" : whole.error().message);
}

TEST_F(SymbolImport, ProgressCountsTheBytesOfItsFilesAndAStopAddsNothing) {
    const fs::path file = exported_frame();
    std::uint64_t told = 0;
    // The callback refuses each time it is called, and told keeps the last count it was given.
    auto stopped = import(file, json::Value(), [&](std::uint64_t read) {
        told = read;
        return false;
    });
    ASSERT_TRUE(stopped) << stopped.error().message;
    // A stop is not an error: the Result holds a value, and the optional inside it is empty.
    EXPECT_FALSE(*stopped);
    const std::uint64_t photo = fs::file_size(folder / "parent" / "Parent_res" / "photo.png");
    // Strictly greater, because a count of the image's bytes alone would be equal to its size.
    EXPECT_GT(told, photo) << "the image and the nested symbol's document";
}

} // namespace
} // namespace kesmo::project
