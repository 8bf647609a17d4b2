// Files and resources brought onto the stage through `resource_action`:
// inserted from a dialog, pasted from a drop, placed from the pane, and the
// media of elements replaced; each one undo step, or nothing when refused.

#include <sys/stat.h>

#include <kesmo/app/documents/file_drops.hpp>
#include <kesmo/app/documents/resource_import.hpp>
#include <kesmo/app/edits/file_imports.hpp>
#include <kesmo/export/images/png_images.hpp>
#include <kesmo/json/json_members.hpp>
#include <kesmo/project/clipboard/symbol_export.hpp>
#include <kesmo/project/files/open_project.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>

#include "resource_action_fixture.hpp"

namespace kesmo::app {
namespace {

using namespace testing_pages;
using testing::read_file;
using testing::write_file;
namespace fs = std::filesystem;

// Shifts the most significant byte down first, and each cast keeps only the low eight bits, so 40
// becomes the bytes 00 00 00 28 (hex). The braces build a string of exactly four chars, zero bytes
// included, so callers can join the pieces without losing length.
std::string big_endian(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

// Bit-by-bit CRC-32 as PNG defines it: the register starts as all ones, takes the low bit first
// and is inverted at the end. Dropping either the start value or the final inversion gives a
// checksum that a strict PNG reader refuses.
std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        // Subtracting the low bit from zero gives a mask of all ones when that bit is set and zero
        // when it is not. The polynomial is therefore mixed in only for a set bit, without a
        // branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The signature and header of a PNG of the size: what the importer reads.
std::string png(std::uint32_t width, std::uint32_t height) {
    // Chunk type, width, height and five more bytes: depth 8, colour type 6 (RGBA), then
    // compression, filter and interlace at zero. The explicit length 5 is needed because a plain C
    // string would end at the first of those zero bytes.
    const std::string header =
        "IHDR" + big_endian(width) + big_endian(height) + std::string("\x08\x06\x00\x00\x00", 5);
    // The length field counts the data alone, 4 + 4 + 5 = 13, while the checksum also covers the
    // four letters of the type; that is why `header` begins with "IHDR". No pixel data follows, so
    // these files serve for reading a size and not for decoding.
    return std::string("\x89PNG\r\n\x1a\n", 8) + big_endian(13) + header +
           big_endian(crc32(header));
}

// Adds a folder of files to choose, drop or paste to the project that `ResourceAction` sets up.
// The helpers parse the manifest or read the session anew on each call, so a test sees the state
// left by its last action and has to fetch ids again after an insertion.
class StageImports : public ResourceAction {
protected:
    StageImports() {
        // Scenes as the editor writes them, with their element type.
        std::string text = read_file(project);
        // The project file is patched as text. If this exact snippet were gone from it, `find`
        // would return npos and `replace` would throw, so a changed fixture stops the tests here
        // instead of leaving the scene without its type. Only the first match is changed.
        const std::string intro = R"("name": "Intro",)";
        text.replace(text.find(intro), intro.size(), intro + R"( "type": 8,)");
        write_file(project, text);
        // Placement checks rest on the 40 × 20 size. Changing it moves the expected centred
        // corners in the cascade test.
        write_file(pick / "a.png", png(40, 20));
        write_file(pick / "b.png", png(40, 20));
        // The upper-case extensions here and in Logo.SVG matter: the inline SVG test expects x.PNG
        // to be recognised as an image of the wrong sort, and Logo.SVG to pass as an SVG.
        write_file(pick / "x.PNG", png(40, 20));
        write_file(pick / "Logo.SVG",
                   R"(<svg xmlns="http://www.w3.org/2000/svg" width="60" height="30"/>)");
        write_file(pick / "a.css", "p { color: red; }\n");
        write_file(pick / "font.ttf", "not a font");
        write_file(pick / "site.zip", "PK");
        write_file(pick / "song.mp3", "ID3 not really");
        fs::create_directories(pick / "folder");
    }

    // The element of the scene (1) with its box in the one layout.
    json::Value element(std::int64_t id) {
        // `manifest()` wraps the project's document in a "document" member, hence the longer
        // pointer than in code that edits the document itself. An id that the first scene does not
        // hold yields a null value, not a failure.
        const json::Value document = *json::parse(manifest());
        const json::Value* scene = document.at_pointer("/document/scenes/0");
        const json::Value* found = project::find_element_by_id(*scene, id);
        return found ? *found : json::Value();
    }
    // Gives the left and top of the element's box. An element without a box gives {-1, -1}, which
    // equals none of the places expected below, so a missing element shows up as a failed
    // comparison.
    std::pair<double, double> place(std::int64_t id) {
        const json::Value found = element(id);
        const json::Value* box = found.at_pointer("/respProps/0/values/path");
        return {box ? *json::number_at(box, "l") : -1, box ? *json::number_at(box, "t") : -1};
    }
    // Drops the layer of each selected entry and keeps the selection's own order. Insertions
    // select what they add, which is how the tests learn the ids of new elements.
    std::vector<std::int64_t> selected_ids() {
        return with_session([](const Session& session) {
            std::vector<std::int64_t> ids;
            for (const auto& [id, layer] : session.selection)
                ids.push_back(id);
            return ids;
        });
    }
    std::string path(const char* name) { return (pick / name).string(); }

    // Although declared last, this is initialised before the constructor body that writes into it,
    // and after the base class that owns `home`.
    const fs::path pick = home.root / "pick";
};

TEST_F(StageImports, ChosenFilesBecomeElementsInACascadeAndRefusalsAreListed) {
    drive([&] {
        // The bad requests come first, while no file has been chosen. Each is refused for a
        // different reason: a kind that does not exist, no scene at all, and a scene other than
        // the displayed scene 1. The fourth request is valid and reaches the dialog, where
        // cancelling gives null and not a rejection.
        EXPECT_EQ(call("insert_canvas_files", *json::parse(R"({"scene_id":1,"type":"movie"})")),
                  rejected("Unknown insert file kind"));
        EXPECT_EQ(call("insert_canvas_files", *json::parse(R"({"type":"image"})")),
                  rejected("Missing scene ID"));
        EXPECT_EQ(call("insert_canvas_files", *json::parse(R"({"scene_id":2,"type":"image"})")),
                  rejected("The displayed scene changed"));
        EXPECT_EQ(call("insert_canvas_files", *json::parse(R"({"scene_id":1,"type":"image"})")),
                  json::Value())
            << "a cancelled dialog";

        // The unsupported file stands between two good ones. If failures used up a step of the
        // cascade, b.png would land 100 px from a.png and not 50.
        chosen = {{path("a.png"), path("song.mp3"), path("b.png")}};
        const json::Value reply =
            call("insert_canvas_files", *json::parse(R"({"scene_id":1,"type":"image"})"));
        EXPECT_EQ(reply, *json::parse(R"({"failed":["song.mp3: Unsupported file type"],)"
                                      R"("symbol_refused":false})"));
        EXPECT_EQ(dialogs.back().title, "Insert Image");
        EXPECT_TRUE(dialogs.back().choose_several);
        EXPECT_EQ(undo_labels(), std::vector<std::string>{"Insert Image"});
        // Centred in the 400 × 300 document, the next one 50 px on; the failed
        // file does not move it.
        const auto ids = selected_ids();
        ASSERT_EQ(ids.size(), 2u);
        // A 40 × 20 image centred in 400 × 300 has its corner at (400 - 40) / 2 = 180 and (300 -
        // 20) / 2 = 140. The second adds 50 to both, giving 230 and 190.
        EXPECT_EQ(place(ids[0]), (std::pair<double, double>{180, 140}));
        EXPECT_EQ(place(ids[1]), (std::pair<double, double>{230, 190}));
        EXPECT_EQ(element(ids[0]).find("type")->as_integer(), 0);

        chosen = {{path("x.PNG"), path("Logo.SVG")}};
        const json::Value inline_svg =
            call("insert_canvas_files",
                 *json::parse(R"({"scene_id":1,"type":"image","image_type":"inline_svg"})"));
        // Asking for an inline SVG narrows the dialog's filter, yet the chosen files are checked
        // again afterwards: x.PNG got through the choice and is listed as a failure, while
        // Logo.SVG is still inserted.
        EXPECT_EQ(inline_svg.find("failed")->as_array(),
                  (json::Array{"x.PNG: Invalid image type for the selected file"}));
        EXPECT_EQ(dialogs.back().filters, std::vector<std::string>{"SVG Files (*.svg)"});
        ASSERT_EQ(selected_ids().size(), 1u);
        EXPECT_EQ(element(selected_ids()[0]).find("imageType")->as_integer(), 2);

        // Counts the steps so far because earlier insertions have already left some. An import in
        // which every file fails must still answer with the list of failures, but may not add an
        // empty undo step.
        const std::size_t steps = undo_labels().size();
        chosen = {{path("a.png")}};
        EXPECT_EQ(call("insert_canvas_files", *json::parse(R"({"scene_id":1,"type":"audio"})")),
                  *json::parse(R"({"failed":["a.png: Unsupported file type"],)"
                               R"("symbol_refused":false})"));
        EXPECT_EQ(undo_labels().size(), steps) << "nothing inserted, nothing committed";
    });
}

TEST_F(StageImports, AnUnknownKindFailsEveryFile) {
    drive([&] {
        const auto snapshot = begin_resource_import(harness.app, label, 1);
        ASSERT_TRUE(snapshot) << snapshot.error().message;
        project::InsertProgress progress;
        // Calls the import function directly, since the action turns away the kind "movie" before
        // any file is looked at. At this level the unknown kind is not an error of the whole call:
        // each file gets its own line in `failures` and no element id is returned.
        const InsertedFiles inserted = insert_files_into_scene(
            ImportBase{snapshot->working, snapshot->project_path, std::nullopt}, 1,
            {pick / "a.png", pick / "b.png"}, "movie", "", progress);
        EXPECT_EQ(inserted.failures, (std::vector<std::string>{"a.png: Unknown insert file kind",
                                                               "b.png: Unknown insert file kind"}));
        EXPECT_TRUE(inserted.element_ids.empty());
    });
}

TEST_F(StageImports, PaneResourcesLandAtTheDropPointOrCentred) {
    drive([&] {
        // The refusals up to the comparison below must leave both the manifest and the undo list
        // untouched, so one snapshot taken here serves for all of them.
        const std::string before = manifest();
        EXPECT_EQ(call("insert_pane_resources", *json::parse(R"({"ids":[1]})")),
                  rejected("No active scene"));
        EXPECT_EQ(call("insert_pane_resources", *json::parse(R"({"scene_id":1,"ids":[1,1]})")),
                  rejected("Duplicate resource"));
        // Resource 1 can be placed on its own, as the calls further down show. One unsuitable id
        // refuses the entire request, unlike a file import, where bad files fail singly.
        EXPECT_EQ(call("insert_pane_resources", *json::parse(R"({"scene_id":1,"ids":[1,3]})")),
                  rejected("The selected resource cannot be added to the scene"));
        EXPECT_EQ(call("insert_pane_resources", *json::parse(R"({"scene_id":1,"ids":[]})")),
                  rejected("Select resources to add to the scene"));
        // A null point is not the same as an absent one. Leaving "point" out asks for centring,
        // while an explicit null, or an array of any length but two, is a malformed request.
        EXPECT_EQ(
            call("insert_pane_resources", *json::parse(R"({"scene_id":1,"ids":[1],"point":null})")),
            rejected("invalid type: null, expected an array of length 2"));
        EXPECT_EQ(call("insert_pane_resources",
                       *json::parse(R"({"scene_id":1,"ids":[1],"point":[1,2,3]})")),
                  rejected("invalid length 3, expected an array of length 2"));
        EXPECT_EQ(manifest(), before);
        EXPECT_TRUE(undo_labels().empty());

        EXPECT_EQ(call("insert_pane_resources",
                       *json::parse(R"({"scene_id":1,"ids":[1,5],"point":[100,40]})")),
                  json::Value());
        EXPECT_EQ(undo_labels(), std::vector<std::string>{"Insert Element"});
        auto ids = selected_ids();
        ASSERT_EQ(ids.size(), 2u);
        // The point becomes the left and top of the first box, not its centre. The second resource
        // follows 50 px on in both directions: 100 + 50 = 150 and 40 + 50 = 90.
        EXPECT_EQ(place(ids[0]), (std::pair<double, double>{100, 40}));
        EXPECT_EQ(place(ids[1]), (std::pair<double, double>{150, 90}));
        // After the insertion the keyboard focus is handed from the pane to the canvas. The script
        // is searched for anywhere in the list, so other scripts may run before or after it.
        const auto scripts = harness.platform.scripts(label);
        EXPECT_NE(std::find(scripts.begin(), scripts.end(),
                            "document.getElementById('canvas-frame')?.focus()"),
                  scripts.end());

        // Without a point there is no cascade for pane resources, in contrast to files from the
        // dialog, which step by 50 px even when centred.
        EXPECT_EQ(call("insert_pane_resources", *json::parse(R"({"scene_id":1,"ids":[1,5]})")),
                  json::Value());
        ids = selected_ids();
        ASSERT_EQ(ids.size(), 2u);
        EXPECT_EQ(place(ids[0]), place(ids[1])) << "both centred, one on the other";

        // An infinite point is refused before any resource is looked up.
        with_session([&](const Session& session) {
            // No resource 999 is expected, so a lookup made first would give a different message
            // from the one checked. JSON has no literal for infinity; the direct call passes it as
            // a double.
            const std::int64_t none[] = {999};
            const auto placed = insert_pane_resources(
                session.project(), 1, none, std::nullopt,
                StagePoint{std::numeric_limits<double>::infinity(), 0}, std::nullopt);
            ASSERT_FALSE(placed);
            EXPECT_EQ(placed.error().message, "Invalid drop position");
        });
    });
}

TEST_F(StageImports, DroppedFilesPasteInSortedOrderFromThePoint) {
    drive([&] {
        // Seven paths are dropped, out of order and with a.png twice. Sorted and with the repeat
        // removed they are a.css, a.png, b.png, folder, font.ttf and site.zip. The last three
        // cannot be pasted, which gives the count of 3; the repeated a.png is neither a failure
        // nor a second element.
        drop_files_on_workspace(harness.app, label,
                                {path("b.png"), path("a.png"), path("a.png"), path("a.css"),
                                 path("folder"), path("font.ttf"), path("site.zip")},
                                100, 40);
        // The drop tells the page its token in the script it has just run: 36 characters after a
        // prefix of 25. It has to be taken before another script is sent, because `back()` is then
        // a different one.
        const std::string script = harness.platform.scripts(label).back();
        const std::string token = script.substr(25, 36);
        const json::Value reply =
            call("paste_canvas_files",
                 json::Object{
                     {"scene_id", json::Value::integer(1)},
                     {"point", json::Array{json::Value::integer(100), json::Value::integer(40)}},
                     {"drop_token", token}});
        // A paste reports the number of failed files, where the dialog insertion reports a list of
        // messages. Callers must not treat the two replies alike.
        EXPECT_EQ(reply, *json::parse(R"({"failed":3,"symbol_refused":false})"));
        EXPECT_EQ(undo_labels(), std::vector<std::string>{"Paste"});
        // a.css comes first, adds no element and moves the next one on.
        const auto ids = selected_ids();
        ASSERT_EQ(ids.size(), 2u);
        // With the start at (100, 40), a.css uses up the first place, a.png gets (150, 90) and
        // b.png (200, 140). A file that imports without an element thus still moves the cascade,
        // while one that fails in the dialog insertion does not.
        EXPECT_EQ(place(ids[0]), (std::pair<double, double>{150, 90}));
        EXPECT_EQ(place(ids[1]), (std::pair<double, double>{200, 140}));
        EXPECT_EQ(element(ids[0]).find("name")->as_string(), "a");
        EXPECT_EQ(element(ids[1]).find("name")->as_string(), "b");
        const json::Value rows = call("list_resources", json::Object{{"pane", true}});
        // The project starts with eight rows. The stylesheet and the two images add three, and the
        // repeated a.png adds none.
        EXPECT_EQ(rows.as_array().size(), 8u + 3u);

        // A token that no drop handed out is refused and does not fall back to the pasteboard. The
        // request after it shows that a paste, unlike a pane insertion, cannot do without its
        // point: an absent one is read as null and refused.
        EXPECT_EQ(call("paste_canvas_files",
                       *json::parse(R"({"scene_id":1,"point":[0,0],"drop_token":"x"})")),
                  rejected("No files were dropped"));
        EXPECT_EQ(call("paste_canvas_files", *json::parse(R"({"scene_id":1})")),
                  rejected("invalid type: null, expected an array of length 2"));
    });
}

TEST_F(StageImports, AReplacedSourceKeepsTheSelectionAndChecksWhatThePageSaw) {
    drive([&] {
        chosen = {{path("a.png")}};
        ASSERT_TRUE(call("insert_canvas_files", *json::parse(R"({"scene_id":1,"type":"image"})"))
                        .is_object());
        const std::int64_t image = selected_ids().front();
        // The page sends along the time it was showing. Taking the session's own playhead makes
        // the request match, and adding 1 to it is enough to make the request stale.
        const std::uint32_t time =
            with_session([](const Session& session) { return session.current_playhead_ms(); });
        // Builds a request for the inserted image in layer 0, so that each case below differs from
        // a valid one in a single respect. The element id is captured once; a replacement has to
        // keep it.
        const auto request = [&](const char* source, const char* type, std::int64_t at) {
            return json::Object{{"scene_id", json::Value::integer(1)},
                                {"source", source},
                                {"type", type},
                                {"element_id", json::Value::integer(image)},
                                {"layer", json::Value::integer(0)},
                                {"time_ms", json::Value::integer(at)}};
        };
        // Both counts are taken after the first insertion, which has already opened a dialog and
        // left an undo step. The first two refusals must come before the dialog opens, the third
        // only after a file was chosen, and none of them may add a step.
        const std::size_t steps = undo_labels().size();
        const std::size_t shown = dialogs.size();
        EXPECT_EQ(call("replace_element_source_file", request("background", "video", time)),
                  rejected("The background needs an image"));
        EXPECT_EQ(call("replace_element_source_file", request("element", "image", time + 1)),
                  rejected("The displayed element or time changed"));
        EXPECT_EQ(dialogs.size(), shown) << "no dialog before the checks";
        // The kind of the chosen file can only be judged after the dialog. An audio file for an
        // image is refused outright, with no list of failures, since there is a single file to
        // replace with.
        chosen = {{path("song.mp3")}};
        EXPECT_EQ(call("replace_element_source_file", request("element", "image", time)),
                  rejected("The chosen resource has the wrong file type"));
        EXPECT_EQ(undo_labels().size(), steps);

        // Read before the replacement so that a new resource id can be told from the old one. The
        // element itself stays the same: its id remains the selection, and only the resource it
        // refers to changes.
        const auto before = element(image).find("resourceId")->as_integer();
        chosen = {{path("b.png")}};
        EXPECT_EQ(call("replace_element_source_file", request("element", "image", time)),
                  json::Object{});
        EXPECT_EQ(undo_labels().back(), "Change Image");
        EXPECT_NE(element(image).find("resourceId")->as_integer(), before);
        EXPECT_EQ(selected_ids(), std::vector<std::int64_t>{image});

        // Without a selection the background goes to the listed scenes,
        // which must hold the current one.
        with_session([](Session& session) { session.selection.clear(); });
        // A background request carries scene ids in place of an element and a layer. Scene 2 alone
        // is refused because the displayed scene is 1; setting the list to scene 1 makes the same
        // request pass.
        json::Object background{{"scene_id", json::Value::integer(1)},
                                {"source", "background"},
                                {"type", "image"},
                                {"scene_ids", json::Array{json::Value::integer(2)}},
                                {"time_ms", json::Value::integer(time)}};
        chosen = {{path("a.png")}};
        EXPECT_EQ(
            call("replace_element_source_file", background),
            rejected(
                "Select one or more elements or the current scene before replacing the source"));
        background.set("scene_ids", json::Array{json::Value::integer(1)});
        chosen = {{path("a.png")}};
        EXPECT_EQ(call("replace_element_source_file", background), json::Object{});
        const json::Value document = *json::parse(manifest());
        const json::Value* scene_image =
            document.at_pointer("/document/scenes/0/respProps/0/values/background/imageResourceId");
        ASSERT_NE(scene_image, nullptr);
        // `value_or(-1)` turns an image id that is not a number into a failed comparison, so a
        // null left in the background does not pass for a replaced one.
        EXPECT_GT(scene_image->as_integer().value_or(-1), 0);
    });
}

TEST_F(StageImports, TheCommitRefusesWhatChangedMeanwhile) {
    drive([&] {
        // Takes the snapshot that a later commit is compared with. It uses EXPECT and not ASSERT
        // because a gtest ASSERT returns without a value, which a lambda that returns a snapshot
        // cannot do.
        const auto begin = [&] {
            auto snapshot = begin_resource_import(harness.app, label, 1);
            EXPECT_TRUE(snapshot) << snapshot.error().message;
            return std::move(*snapshot);
        };
        // Gives every commit a new scene name ("Changed 1", "Changed 2" and so on). A name equal
        // to the present one would count as no change, and there would be no changed project to
        // commit.
        int edits = 0;
        const auto finish = [&](const ResourceImportSnapshot& snapshot, bool keep) {
            // Edits a clone, so the snapshot's working copy stays as it was and the same snapshot
            // can be committed again after a refusal, as the playhead case does.
            project::Project changed = project::clone_project(snapshot.working);
            auto outcome = project::apply_manifest_edit(changed, [&](json::Value& document) {
                document.at_pointer("/scenes/1")
                    ->as_object()
                    .set("name", "Changed " + std::to_string(++edits));
                return Result<void>();
            });
            EXPECT_TRUE(outcome && outcome->changed)
                << (outcome ? "unchanged" : outcome.error().message);
            // `keep` selects both the undo label and the strictness of the check: a commit that
            // keeps the selection also requires the playhead to be where it was. Success comes
            // back as an empty string, so each case can compare one text.
            auto done =
                finish_resource_import(harness.app, label, snapshot, std::move(*outcome->changed),
                                       {}, keep ? "Change Image" : "Insert Element", keep);
            return done ? std::string() : done.error().message;
        };
        const std::string before = manifest();

        auto snapshot = begin();
        // The rename changes the project between the snapshot and the commit. Committing the older
        // copy would undo the rename, hence the refusal.
        EXPECT_TRUE(call("rename_pane_resource", *json::parse(R"({"resource_id":2,"name":"x"})"))
                        .find("changed"));
        EXPECT_EQ(finish(snapshot, false), std::string(project_changed_during_import));

        snapshot = begin();
        with_session([](Session& session) { session.current_scene = 2; });
        EXPECT_EQ(finish(snapshot, false), "The displayed scene changed");
        with_session([](Session& session) { session.current_scene = 1; });

        snapshot = begin();
        // Moves the playhead by the smallest step. The same snapshot is then tried in both ways:
        // replacing media depends on the time shown and is refused, while inserting does not and
        // goes through. The `begin()` that follows takes in the moved playhead.
        with_session([](Session& session) { session.playhead_ms += 1; });
        EXPECT_EQ(finish(snapshot, true), "The selected element or playhead has changed");
        const std::string unchanged = manifest();
        EXPECT_EQ(finish(snapshot, false), "") << "an insertion ignores the playhead";
        EXPECT_NE(manifest(), unchanged);

        // A closing document refuses both stages; a closed one has no editor.
        snapshot = begin();
        // Taken after the one commit that succeeded. The closing checks compare with it, so none
        // of the later refusals may have written anything, while the difference from `before`
        // proves that the insertion did.
        const std::string kept = manifest();
        with_session([](Session& session) { session.closing = true; });
        EXPECT_EQ(finish(snapshot, false), "The displayed scene changed");
        const auto begun = begin_resource_import(harness.app, label, 1);
        EXPECT_EQ(begun ? std::string() : begun.error().message, "The displayed scene changed");
        with_session([](Session& session) { session.closing = false; });
        // Extracting takes the entry out of the map without destroying the session, so the same
        // session can be put back afterwards. The temporary from `lock_shared` ends with this
        // statement, before `finish` and `begin_resource_import` run.
        auto closed = lock_shared(harness.app.states.get<SessionMap>().shared)->extract(label);
        EXPECT_EQ(finish(snapshot, false), "Editor closed");
        const auto reopened = begin_resource_import(harness.app, label, 1);
        EXPECT_EQ(reopened ? std::string() : reopened.error().message, "Editor closed");
        // The session goes back under its label before the state is compared and before the test
        // ends, since the helpers look the session up again.
        lock_shared(harness.app.states.get<SessionMap>().shared)->insert(std::move(closed));
        EXPECT_EQ(manifest(), kept);
        EXPECT_NE(manifest(), before);
    });
}

} // namespace
} // namespace kesmo::app

namespace kesmo::app {
namespace {

// A batch of files for the pane in which each bad file fails alone.
TEST_F(StageImports, PaneImportsListEachBadFileAndImportTheRest) {
    const fs::path bad = home.root / "bad";
    write_file(bad / "x.png", "text, not an image");
    write_file(bad / "y.png", "");
    write_file(bad / "z.mp3", "");
    write_file(bad / "f.ttf", "font");
    // The question mark does not make the file fail. It is imported under the name a_b.png, as the
    // list of names at the end shows.
    write_file(bad / "a?b.png", png(4, 4));
    // Two files of the same name in different folders, with different sizes, so they are different
    // images and both have to be kept under separate names.
    write_file(bad / "one" / "photo.png", png(4, 4));
    write_file(bad / "two" / "photo.png", png(8, 8));
    write_file(bad / "loop.OGG", "OggS not really");
    // The byte FF cannot occur in UTF-8. The file is refused for its name, although its content is
    // good, and the message shows U+FFFD (EF BF BD) in place of the byte so that the reply remains
    // valid text.
    write_file(bad / std::string("na\xFFme.png"), png(4, 4));
    // Opening a pipe for reading normally waits until something opens it for writing, and nothing
    // here does. The importer has to notice the file type first; otherwise the test would hang and
    // not fail.
    ASSERT_EQ(::mkfifo((bad / "pipe.png").c_str(), 0600), 0);
    // A symbol file from another project, and one naming a missing id.
    const fs::path parent = fs::path(KESMO_FIXTURES) / "project" / "symbol_export" / "Parent.kesmo";
    fs::copy(parent.parent_path(), home.root / "parent", fs::copy_options::recursive);
    {
        // Opens the copied project and exports its symbol 6 into the folder of files to import.
        // The inner scope closes that project again before the import starts.
        auto opened = project::open_project_file(home.root / "parent" / "Parent.kesmo", nullptr);
        ASSERT_TRUE(opened) << opened.error().message;
        ASSERT_TRUE(project::build_symbol_export(*opened, home.root / "parent" / "Parent.kesmo", 6,
                                                 bad / "Frame.kesmosym"));
    }
    drive([&] {
        // Eleven paths, deliberately not in path order. Six fail (x.png, y.png, z.mp3, f.ttf,
        // pipe.png and the one with the bad byte) and five are imported.
        chosen = {{(bad / "x.png").string(), (bad / "y.png").string(), (bad / "z.mp3").string(),
                   (bad / "f.ttf").string(), (bad / "pipe.png").string(),
                   (bad / "a?b.png").string(), (bad / "one" / "photo.png").string(),
                   (bad / "two" / "photo.png").string(), (bad / "loop.OGG").string(),
                   (bad / "Frame.kesmosym").string(),
                   (bad / std::string("na\xFFme.png")).string()}};
        const json::Value reply = call("import_pane_files", *json::parse(R"({"type":"all"})"));
        ASSERT_TRUE(reply.is_object()) << json::write_compact(reply);
        // With no warning in the reply this becomes an empty string, so the loop below reports
        // each expected line as missing and does not follow a null pointer.
        const std::string warning = reply.find("warning") ? reply.find("warning")->as_string() : "";
        for (const char* expected :
             {"x.png: Unrecognised image format", "y.png: Unrecognised image format",
              "z.mp3: The media file is empty", "pipe.png: Not a regular file",
              "f.ttf: Use google_font to import a font family",
              "na\xEF\xBF\xBDme.png: Invalid resource filename"})
            EXPECT_NE(warning.find(expected), std::string::npos) << expected << "\n" << warning;
        EXPECT_EQ(reply.find("failed")->as_integer(), 6) << warning;
        // The flag must be set although the extension is written in capitals, and although
        // loop.OGG is only one of several imported files.
        ASSERT_NE(reply.find("ogg_media"), nullptr);
        EXPECT_EQ(*reply.find("ogg_media"), json::Value(true));
        ASSERT_NE(reply.find("resource_ids"), nullptr);
        const json::Array& ids = reply.find("resource_ids")->as_array();
        // One id for each imported file. The photo.png that came along inside the symbol is not
        // among them, though it is now a resource of the project. The single "resource_id" repeats
        // the last id of the list.
        ASSERT_EQ(ids.size(), 5u);
        EXPECT_EQ(*reply.find("resource_id"), ids.back());
        EXPECT_EQ(undo_labels(), std::vector<std::string>{"Import Resources"});

        // In path order; the symbol brought its own photo.png along first.
        const json::Value rows = call("list_resources", json::Object{{"pane", true}});
        std::vector<std::string> names;
        // Looks up the names in the order of the returned ids. "Frame" precedes "a?b" because
        // capitals sort before small letters by byte value. The symbol's photo.png has taken the
        // plain name, so one/photo.png becomes photo_1.png and two/photo.png becomes photo_2.png.
        for (const json::Value& id : ids)
            names.push_back(row_of(rows, *id.as_integer()).find("file_name")->as_string());
        EXPECT_EQ(names, (std::vector<std::string>{"Frame.kesmosym", "a_b.png", "loop.OGG",
                                                   "photo_1.png", "photo_2.png"}));
        EXPECT_EQ(row_of(rows, *ids[0].as_integer()).find("type")->as_string(), "symbol");
    });
}

} // namespace
} // namespace kesmo::app

namespace kesmo::app {
namespace {

TEST_F(StageImports, AStopDuringAFileKeepsTheFilesBeforeIt) {
    // Three files of 8 MiB make 24 MiB. In path order they are one, three, two, so the 12 MiB mark
    // lies 4 MiB into three.mp3, after one.mp3 is complete.
    const std::string eight_mib(8 * 1024 * 1024, 'x');
    for (const char* name : {"one.mp3", "two.mp3", "three.mp3"})
        write_file(pick / name, eight_mib);
    drive([&] {
        const auto snapshot = begin_resource_import(harness.app, label, 1);
        ASSERT_TRUE(snapshot) << snapshot.error().message;
        project::InsertProgress progress;
        // Without a window function and a threshold nothing would be reported, and the test could
        // not tell when to stop. The paste threshold is low enough for these 24 MiB.
        progress.threshold = project::paste_report_threshold;
        std::vector<std::string> reports;
        // The user stops once the second file (in path order, three.mp3) is half read.
        progress.window = [&](const std::string& script) {
            reports.push_back(script);
            // The script has the form name(done,total). Parsing starts just after the bracket and
            // `stoull` stops at the comma, so only the number of bytes done is read. The stop flag
            // is raised from inside the report, while the file is still being read.
            const auto start = script.find('(') + 1;
            if (std::stoull(script.substr(start)) >= 12u * 1024 * 1024)
                progress.stop->store(true);
        };
        const ImportedResources imported = import_files_as_resources(
            ImportBase{snapshot->working, snapshot->project_path, std::nullopt}, {},
            {pick / "one.mp3", pick / "two.mp3", pick / "three.mp3"}, std::nullopt, progress);
        // A stop still gives back a project, holding what was finished. Only one.mp3 counts: the
        // half-read three.mp3 is dropped without becoming a failure, and two.mp3 is not begun.
        ASSERT_TRUE(imported.project);
        EXPECT_EQ(imported.result.find("resource_ids")->as_array().size(), 1u);
        EXPECT_TRUE(imported.failures.empty()) << "a stop is no failure";
        const std::string last = "window.kesmoInsertProgress?.(" +
                                 std::to_string(12u * 1024 * 1024) + "," +
                                 std::to_string(24u * 1024 * 1024) + ")";
        EXPECT_EQ(reports.back(), last) << "nothing of two.mp3 is read";
        // The number of reports is bounded however small the reads are, so a large import does not
        // flood the page with scripts.
        EXPECT_LE(reports.size(), 101u);
    });
}

TEST_F(StageImports, TwentyMebibytesShowProgressForAPasteButNotForAnInsert) {
    // 20,971,520 bytes are exactly 20 × 1024 × 1024. The same file goes through both ways in, so
    // the different outcome comes from their thresholds and not from the size.
    write_file(pick / "long.mp3", std::string(20'971'520, 'x'));
    // Searches every script sent to the window so far. The insertion therefore has to be checked
    // before the paste, whose reports would otherwise be found as well.
    const auto progress_shown = [&] {
        const auto scripts = harness.platform.scripts(label);
        return std::any_of(scripts.begin(), scripts.end(), [](const std::string& script) {
            return script.starts_with("window.kesmoInsertProgress?.(");
        });
    };
    drive([&] {
        chosen = {{path("long.mp3")}};
        const json::Value inserted =
            call("insert_canvas_files", *json::parse(R"({"scene_id":1,"type":"audio"})"));
        EXPECT_EQ(inserted.find("failed")->as_array(), json::Array{});
        EXPECT_FALSE(progress_shown());
        drop_files_on_workspace(harness.app, label, {path("long.mp3")}, 0, 0);
        const std::string token = harness.platform.scripts(label).back().substr(25, 36);
        const json::Value pasted = call(
            "paste_canvas_files",
            json::Object{{"scene_id", json::Value::integer(1)},
                         {"point", json::Array{json::Value::integer(0), json::Value::integer(0)}},
                         {"drop_token", token}});
        EXPECT_EQ(pasted.find("failed")->as_integer(), 0);
        EXPECT_TRUE(progress_shown());
    });
}

} // namespace
} // namespace kesmo::app

namespace kesmo::app {
namespace {

TEST_F(StageImports, StageContentPastesBackAsOneStep) {
    drive([&] {
        const auto edit = [&](json::Value content) {
            // The callback refers to this local promise, which is sound only because the lambda
            // waits for the answer before it returns. A refusal is wrapped in the same shape that
            // `rejected()` builds, so both can be compared directly.
            std::promise<json::Value> answer;
            const json::Object arguments{{"document", document},
                                         {"page", page},
                                         {"action", "paste-canvas-content"},
                                         {"scene", json::Value::integer(1)},
                                         {"changes", std::move(content)}};
            harness.platform.invoke(label, "edit", json::write_compact(arguments),
                                    [&](bool resolved, const json::Value& value) {
                                        answer.set_value(resolved
                                                             ? json::Value(true)
                                                             : json::Object{{"rejected", value}});
                                    });
            return answer.get_future().get();
        };
        // Asked for again before each paste: a successful paste changes the stage, and content
        // sent with the previous revision would be refused as stale.
        const auto revision = [&] {
            return with_session([](const Session& session) {
                return json::Value::integer(static_cast<std::int64_t>(session.stage->revision()));
            });
        };
        const std::string before = manifest();
        const json::Value old_revision = json::Value::integer(*revision().as_integer() - 1);
        // All rows take their revision before the loop starts. That works because a refused paste
        // changes nothing, so the number is still current for the last row. The third row differs
        // from the second in its capital letter, which makes it an unknown kind.
        const struct {
            json::Value content;
            std::string message;
        } refusals[] = {
            {json::Object{{"revision", old_revision}, {"kind", "text"}, {"value", "x"}},
             "The Canvas changed before paste"},
            {json::Object{{"revision", revision()}, {"kind", "shapes"}, {"items", json::Array{}}},
             "No pasted shapes"},
            {json::Object{{"revision", revision()}, {"kind", "Shapes"}}, "Invalid Canvas paste"},
            {json::Object{{"revision", revision()}, {"kind", "image"}}, "Missing pasted SVG"},
        };
        for (const auto& row : refusals) {
            SCOPED_TRACE(row.message);
            EXPECT_EQ(edit(row.content), rejected(row.message));
            EXPECT_EQ(manifest(), before);
        }

        // Empty objects are enough for a shape; missing fields do not make an item fail. Three
        // items give three elements but a single undo step.
        json::Array shapes;
        for (int i = 0; i < 3; ++i)
            shapes.push_back(json::Object{});
        EXPECT_EQ(
            edit(json::Object{{"revision", revision()}, {"kind", "shapes"}, {"items", shapes}}),
            json::Value(true));
        EXPECT_EQ(undo_labels(), std::vector<std::string>{"Paste"});
        const auto ids = selected_ids();
        ASSERT_EQ(ids.size(), 3u);
        for (const std::int64_t id : ids)
            EXPECT_EQ(element(id).find("type")->as_integer(), 11);

        const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"/>)";
        // Pastes the same SVG twice. The second paste must not reuse the first resource or
        // overwrite its file; the set of names counted below would then have one entry and not
        // two.
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(
                edit(json::Object{{"revision", revision()}, {"kind", "image"}, {"value", svg}}),
                json::Value(true));
        const json::Value rows = call("list_resources", json::Object{{"pane", true}});
        std::set<std::string> vectors;
        for (const json::Value& row : rows.as_array())
            if (row.find("file_name")->as_string().starts_with("tempVector"))
                vectors.insert(row.find("file_name")->as_string());
        EXPECT_EQ(vectors.size(), 2u) << "two resources under different names";
        EXPECT_EQ(element(selected_ids().front()).find("imageType")->as_integer(), 2);

        // A text without a position is placed by element creation.
        EXPECT_EQ(edit(json::Object{{"revision", revision()}, {"kind", "text"}, {"value", "Hi"}}),
                  json::Value(true));
        EXPECT_EQ(element(selected_ids().front()).find("type")->as_integer(), 4);
        // With a position the text's box starts exactly there: x becomes the left and y the top,
        // with no centring and no offset.
        EXPECT_EQ(edit(json::Object{{"revision", revision()},
                                    {"kind", "text"},
                                    {"value", "There"},
                                    {"x", json::Value::integer(30)},
                                    {"y", json::Value::integer(70)}}),
                  json::Value(true));
        EXPECT_EQ(place(selected_ids().front()), (std::pair<double, double>{30, 70}));
    });
}

} // namespace
} // namespace kesmo::app

namespace kesmo::app {
namespace {

TEST_F(StageImports, TheStageAsksForWhatAnotherProgramCopied) {
    drive([&] {
        const auto page_call = [&](const std::string& name, json::Object arguments) {
            // The promise is shared with the callback because this helper returns a future without
            // waiting. The answer may arrive after the call has returned, which the check with the
            // held pasteboard depends on.
            auto answer = std::make_shared<std::promise<json::Value>>();
            arguments.set("document", document);
            arguments.set("page", page);
            harness.platform.invoke(
                label, name, json::write_compact(json::Value(arguments)),
                [answer](bool resolved, const json::Value& value) {
                    answer->set_value(resolved ? value : json::Object{{"rejected", value}});
                });
            return answer->get_future();
        };
        const auto read = [&](std::int64_t scene) {
            return page_call("read_canvas_clipboard",
                             json::Object{{"scene", json::Value::integer(scene)}})
                .get();
        };
        // The flag tells the page whether there is something from another program to paste. A
        // missing flag counts as false.
        const auto outside = [&] {
            const json::Value state = page_call("editor_info", {}).get();
            const json::Value* flag = state.find("external_paste");
            return flag && flag->is_true();
        };
        EXPECT_EQ(read(1), json::Value()) << "an empty pasteboard";
        EXPECT_FALSE(outside());
        EXPECT_EQ(read(2), rejected("The displayed scene changed"));
        // The text comes back with its outer spaces, so nothing trims or rewrites the SVG on the
        // way to the page.
        harness.platform.pasteboard_write("public.svg-image", " <svg/> ");
        EXPECT_EQ(read(1), json::Value(" <svg/> "));
        EXPECT_TRUE(outside());

        // A copy on the stage is newer than what another program copied.
        with_session([](Session& session) { session.selection = {{12, 0}}; });
        // The copy replaces the SVG as the newest content. Reading then gives null and the flag
        // drops, which leaves the paste to the stage's own copied elements.
        const json::Value copied =
            page_call("edit", json::Object{{"action", "copy-elements"},
                                           {"scene", json::Value::integer(1)},
                                           {"elements", *json::parse("[[12,0]]")}})
                .get();
        ASSERT_FALSE(copied.find("rejected")) << json::write_compact(copied);
        EXPECT_EQ(read(1), json::Value());
        EXPECT_FALSE(outside());

        // A font gives the stage nothing to show, so a list of fonts alone is no external content.
        // One image beside the font is enough to change the answer, and the page is told only that
        // there are files, not which.
        harness.platform.pasteboard_write("public.file-url", "file:///tmp/face.ttf\n");
        EXPECT_FALSE(outside()) << "a font alone";
        EXPECT_EQ(read(1), json::Value());
        harness.platform.pasteboard_write("public.file-url",
                                          "file:///tmp/face.ttf\nfile:///tmp/a.png\n");
        EXPECT_EQ(read(1), *json::parse(R"({"files":true})"));
        EXPECT_TRUE(outside());
        // A bitmap alone is read by the file paste that follows.
        harness.platform.pasteboard_write("public.png", "not decoded here");
        EXPECT_EQ(read(1), *json::parse(R"({"files":true})"));
        EXPECT_TRUE(outside());

        // A floating pane window of the document is no stage.
        const std::string pane = "workspace-resources-" + document;
        // The pane's window gets its own page id in the session, and the request below carries the
        // same one. The refusal then concerns the kind of window and not an outdated page.
        with_session(
            [&](Session& session) { session.floating_groups["resources"].page = "pane-load"; });
        WindowSpec spec;
        spec.label = pane;
        ASSERT_TRUE(harness.platform.build_window(spec));
        std::promise<json::Value> from_pane;
        // Invoked by hand because `page_call` sends from the document's main window and sets that
        // window's page id.
        harness.platform.invoke(
            pane, "read_canvas_clipboard",
            json::write_compact(json::Object{
                {"document", document}, {"page", "pane-load"}, {"scene", json::Value::integer(1)}}),
            [&](bool resolved, const json::Value& value) {
                from_pane.set_value(resolved ? value : json::Object{{"rejected", value}});
            });
        EXPECT_EQ(from_pane.get_future().get(), rejected("The displayed scene changed"));

        // The state is built while the pasteboard's owner does not answer.
        auto held = harness.platform.hold_pasteboard();
        auto state = page_call("editor_info", {});
        const bool built = state.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        held.unlock();
        ASSERT_TRUE(built) << "the state waited for the pasteboard";
        EXPECT_TRUE(state.get().find("external_paste")->is_true());
    });
}

TEST_F(StageImports, APastedBitmapBecomesAnImageOfItsOwn) {
    // Three by two pixels of four bytes each, 24 bytes in all. Unlike the header-only files of
    // `png()`, the encoder gives a complete image that can be decoded.
    html_export::RgbaImage image{3, 2, std::vector<std::uint8_t>(3 * 2 * 4, 128)};
    const auto encoded = html_export::encode_rgba_png(image);
    ASSERT_TRUE(encoded);
    // The size is passed explicitly because PNG data contains zero bytes, at which a plain C
    // string would end.
    harness.platform.pasteboard_write(
        "public.png", std::string(reinterpret_cast<const char*>(encoded->data()), encoded->size()));
    drive([&] {
        // Without a drop token the paste takes its content from the pasteboard. A bitmap has no
        // file name, so the element is called tempImg and its resource tempImg.png.
        const json::Value reply = call("paste_canvas_files", *json::parse(R"({"scene_id":1,
                                                                   "point":[10,20]})"));
        EXPECT_EQ(reply, *json::parse(R"({"failed":0,"symbol_refused":false})"));
        EXPECT_EQ(undo_labels(), std::vector<std::string>{"Paste"});
        const auto ids = selected_ids();
        ASSERT_EQ(ids.size(), 1u);
        EXPECT_EQ(element(ids[0]).find("name")->as_string(), "tempImg");
        EXPECT_EQ(place(ids[0]), (std::pair<double, double>{10, 20}));
        const json::Value listed = call("list_resources", json::Object{{"type", "image"}});
        const auto& rows = listed.as_array();
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const json::Value& row) {
            return row.find("file_name")->as_string() == "tempImg.png";
        })) << json::write_compact(listed);

        // SVG text is the stage's own to paste.
        harness.platform.pasteboard_write("public.svg-image", "<svg/>");
        // A null reply says that this action had nothing to do, which differs from a reply with
        // zero failures. The SVG reaches the project through the stage's own paste instead.
        EXPECT_EQ(call("paste_canvas_files", *json::parse(R"({"scene_id":1,"point":[0,0]})")),
                  json::Value());
    });
}

// Addresses on the pasteboard are fetched into a private folder that goes
// with the operation; each one that fails counts once.
class PastedAddresses : public StageImports {
protected:
    // TMPDIR holds for the whole process, so the folder must exist before anything under test asks
    // for a temporary file, and the destructor removes the variable again. The server member is
    // already running when this body starts.
    PastedAddresses() {
        fs::create_directories(temporary);
        ::setenv("TMPDIR", temporary.c_str(), 1);
        server.use_in_this_process();
        // Describes a body by a text and a repeat count, so a response of 200 MiB need not be
        // written out in the script.
        const auto body = [](std::int64_t count) {
            return json::Object{
                {"body_repeat",
                 json::Object{{"text", "x"}, {"count", json::Value::integer(count)}}}};
        };
        // 209,715,200 bytes are 200 × 1024 × 1024: whole.js is exactly at the limit and over.js
        // one byte beyond it. loop.js redirects to itself and so has no end, and slow.js holds its
        // answer back long enough for a stop to arrive.
        server.set_script(json::Object{
            {"rules",
             json::Array{
                 json::Object{{"path", "/whole.js"}, {"respond", body(209'715'200)}},
                 json::Object{{"path", "/over.js"}, {"respond", body(209'715'201)}},
                 json::Object{
                     {"path", "/slow.js"},
                     {"respond", json::Object{{"body_repeat",
                                               json::Object{{"text", "x"},
                                                            {"count", json::Value::integer(1000)}}},
                                              {"stall", json::Value::integer(10)}}}},
                 json::Object{
                     {"path", "/loop.js"},
                     {"respond",
                      json::Object{{"status", json::Value::integer(302)},
                                   {"headers", json::Object{{"Location", "/loop.js"}}}}}}}}});
    }
    ~PastedAddresses() override { ::unsetenv("TMPDIR"); }

    const fs::path temporary = home.root / "tmp";
    kesmo::testing::ScriptedServer server{KESMO_SOURCE_DIR "/tests/http/scripted_server.py",
                                          {"files.test"}};
};

TEST_F(PastedAddresses, TheLimitIsTwoHundredMebibytesAndFailuresAreCounted) {
    // One good address and three that fail in different ways: too large, an endless redirect, and
    // gone.js, for which the server has no rule. The failures after whole.js must not cost it its
    // place in the project.
    harness.platform.pasteboard_write("public.url", "https://files.test/whole.js\n"
                                                    "https://files.test/over.js\n"
                                                    "https://files.test/loop.js\n"
                                                    "https://files.test/gone.js\n");
    drive([&] {
        const json::Value reply =
            call("paste_canvas_files", *json::parse(R"({"scene_id":1,"point":[0,0]})"));
        EXPECT_EQ(reply, *json::parse(R"({"failed":3,"symbol_refused":false})"));
        EXPECT_EQ(undo_labels(), std::vector<std::string>{"Paste"});
        const json::Value listed = call("list_resources", json::Object{{"type", "javascript"}});
        // The project already lists three scripts; only whole.js is added, as the last row and at
        // its full size, so it was not cut off at the limit.
        ASSERT_EQ(listed.as_array().size(), 3u + 1u) << json::write_compact(listed);
        const json::Value& added = listed.as_array().back();
        EXPECT_EQ(added.find("file_name")->as_string(), "whole.js");
        EXPECT_EQ(added.find("data_size")->as_integer(), 209'715'200);

        const auto scripts = harness.platform.scripts(label);
        // Picks out the reports whose last argument is true, which here count addresses and not
        // bytes. One is sent before each address, from 0 of 4 to 3 of 4, and a failed address
        // moves the count on like a good one.
        std::vector<std::string> told;
        for (const std::string& script : scripts)
            if (script.ends_with(",true)"))
                told.push_back(script);
        EXPECT_EQ(told, (std::vector<std::string>{"window.kesmoInsertProgress?.(0,4,true)",
                                                  "window.kesmoInsertProgress?.(1,4,true)",
                                                  "window.kesmoInsertProgress?.(2,4,true)",
                                                  "window.kesmoInsertProgress?.(3,4,true)"}));
        // What stays is the project's own copy of the large script.
        for (const auto& left : fs::directory_iterator(temporary))
            EXPECT_TRUE(left.path().filename().string().starts_with("kesmo-file-"))
                << "left behind: " << left.path();
    });
}

TEST_F(PastedAddresses, AStopTriesNoFurtherAddress) {
    harness.platform.pasteboard_write("public.url", "https://files.test/slow.js\n"
                                                    "https://files.test/whole.js\n");
    drive([&] {
        // The user stops while the first answer is held back.
        std::thread stopper([&] {
            // The paste below blocks its thread until it is done, so the stop has to come from
            // another one. It waits until the server has seen a request; cancelling earlier could
            // miss the import. The time limit lets the thread end even if no request arrives.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (server.requests().empty() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_EQ(call("cancel_canvas_import", json::Object{}), json::Value());
        });
        const json::Value reply =
            call("paste_canvas_files", *json::parse(R"({"scene_id":1,"point":[0,0]})"));
        // Joined before the results are checked, so the cancel call has finished and its own
        // expectation is counted within this test.
        stopper.join();
        // An address cut short by the stop is not a failure, and with nothing imported there is no
        // undo step either.
        EXPECT_EQ(reply, *json::parse(R"({"failed":0,"symbol_refused":false})"));
        EXPECT_TRUE(undo_labels().empty());
        for (const json::Value& request : server.requests())
            EXPECT_EQ(request.find("path")->as_string(), "/slow.js");
        // Here the folder must be entirely empty, in contrast to the test above, where the
        // project's own copy of the large script may stay.
        for (const auto& left : fs::directory_iterator(temporary))
            ADD_FAILURE() << "left behind: " << left.path();
    });
}

} // namespace
} // namespace kesmo::app

namespace kesmo::app {
namespace {

// Pane resources of every kind the stage shows differently.
class PlacedKinds : public StageImports {
protected:
    PlacedKinds() {
        std::string text = read_file(project);
        // The base constructor has already rewritten the project file, and this one edits the
        // result. The new resources are inserted straight after the list's known last entry,
        // starting with a comma to keep the JSON valid. If that entry changed, `replace` would
        // throw.
        const std::string last = R"("fileNames":["clip.mp4"]})";
        text.replace(text.find(last), last.size(),
                     last + R"(,{"id":9,"type":0,"name":"logo","fileName":"logo.svg"},
                     {"id":10,"type":0,"name":"mark","fileName":"mark.svg"},
                     {"id":11,"type":7,"name":"page","fileName":"page.html"},
                     {"id":12,"type":6,"name":"look","fileName":"look.css"},
                     {"id":13,"type":3,"name":"Badge","fileName":"Badge.kesmosym"},
                     {"id":14,"type":3,"name":"Frame","fileName":"Frame.kesmosym"})");
        write_file(project, text);
        const fs::path folder = project.parent_path() / "Show_res";
        for (const char* name : {"logo.svg", "mark.svg"})
            write_file(folder / name,
                       R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10"/>)");
        write_file(folder / "page.html", "<p>hi</p>");
        write_file(folder / "look.css", "p {}");
        // The frame shows the badge.
        write_file(folder / "Badge.kesmosym", R"({"scenes":[{"id":1,"elements":[]}]})");
        // Element 4 of the frame refers to resource 13, the badge. This link is what the check for
        // a symbol containing itself has to follow.
        write_file(folder / "Frame.kesmosym",
                   R"({"scenes":[{"id":1,"elements":[{"id":4,"resourceId":13}]}]})");
    }

    // Each placed element as the scene holds it, in order.
    std::vector<json::Value> placed(std::vector<std::int64_t> ids, std::optional<StagePoint> point,
                                    std::optional<std::int64_t> edited = std::nullopt,
                                    std::string* refusal = nullptr) {
        // Calls the insertion on the session's project and reads the elements from the project it
        // returns. Nothing is committed, so the calls of a test do not build on each other.
        // `edited` is the symbol whose own document is being edited, if there is one.
        return with_session([&](const Session& session) {
            std::vector<json::Value> elements;
            auto done =
                insert_pane_resources(session.project(), 1, ids, edited, point, std::nullopt);
            // A refusal gives an empty list, and its message goes to the caller only when a place
            // for it was passed.
            if (!done) {
                if (refusal)
                    *refusal = done.error().message;
                return elements;
            }
            const json::Value document = *project::read_manifest_document(done->project);
            for (const std::int64_t id : done->element_ids)
                elements.push_back(
                    *project::find_element_by_id(*document.at_pointer("/scenes/0"), id));
            return elements;
        });
    }
    static std::optional<std::int64_t> image_type(const json::Value& element) {
        return json::integer_at(element, "imageType");
    }
};

TEST_F(PlacedKinds, SvgIsInlineWithAPointOrWhenAllAreSvgAndPagesAreWidgets) {
    drive([&] {
        // The same two resources are placed with and without a point. With a point the SVG is
        // inline whatever stands beside it; without one, the PNG in the list is enough to keep it
        // an ordinary image. Two SVGs without a point are both inline.
        const auto mixed = placed({1, 9}, StagePoint{100, 40});
        ASSERT_EQ(mixed.size(), 2u);
        EXPECT_NE(image_type(mixed[0]), 2) << "the PNG";
        EXPECT_EQ(image_type(mixed[1]), 2) << "the SVG";
        const auto centred = placed({1, 9}, std::nullopt);
        ASSERT_EQ(centred.size(), 2u);
        EXPECT_NE(image_type(centred[1]), 2) << "not all SVG, no point";
        for (const json::Value& element : placed({9, 10}, std::nullopt))
            EXPECT_EQ(image_type(element), 2);

        // The page becomes a widget that shows resource 11 itself. It has no size of its own to
        // read, and its box is 200 × 200.
        const auto widget = placed({11}, std::nullopt);
        ASSERT_EQ(widget.size(), 1u);
        EXPECT_EQ(json::integer_at(widget[0], "resourceId"), 11);
        EXPECT_TRUE(widget[0].find("useresource") && widget[0].find("useresource")->is_true());
        const json::Value* box = widget[0].at_pointer("/respProps/0/values/path");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(json::number_at(box, "w"), 200);
        EXPECT_EQ(json::number_at(box, "h"), 200);

        std::string refusal;
        // The PNG could be placed but the stylesheet cannot, and one such resource refuses both. A
        // stylesheet is welcome in a file paste, where it is imported without an element.
        EXPECT_TRUE(placed({1, 12}, StagePoint{0, 0}, std::nullopt, &refusal).empty());
        EXPECT_EQ(refusal, "The selected resource cannot be added to the scene");
        // In the badge's own document, neither it nor the frame showing it.
        for (const std::int64_t symbol : {13, 14}) {
            // Cleared on each round, so the message of the previous refusal cannot satisfy the
            // check for the next symbol.
            refusal.clear();
            EXPECT_TRUE(placed({symbol}, std::nullopt, 13, &refusal).empty());
            EXPECT_EQ(refusal, "A symbol cannot contain itself") << symbol;
        }
        // The frame shows only resource 13, so with 12 as the edited document there is no cycle
        // and it is accepted. Without a point its corner is at (0, 0), where pane images would be
        // centred.
        const auto framed = placed({14}, std::nullopt, 12, &refusal);
        ASSERT_EQ(framed.size(), 1u) << "another document takes the frame";
        const json::Value* corner = framed[0].at_pointer("/respProps/0/values/path");
        ASSERT_NE(corner, nullptr);
        EXPECT_EQ(json::number_at(corner, "l"), 0) << "a symbol without a point";
        EXPECT_EQ(json::number_at(corner, "t"), 0);
    });
}

} // namespace
} // namespace kesmo::app
