/*
 * Tests how playback lengths are filled in for media elements and symbols, and how changed symbol
 * sidecars are ordered and stored. Media cases put sound bytes in a folder, a package or memory,
 * then check which elements receive the probed length. Symbol cases depend on order: a contained
 * symbol must be finished before the one that holds it, so that its new length can travel outwards
 * to the project's own timeline. Rewritten sidecars end up in the project's file_set, or in
 * renamed_files when the name is already there, and not on disk.
 */
#include <string>

#include <gtest/gtest.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/timelines/playback_durations.hpp>

#include "../media_prober.hpp"
#include "../storage/files_test_support.hpp"
#include "../storage/zip_builder.hpp"

namespace kesmo::project {
namespace {

using namespace testing;

const fs::path fixtures = fs::path(KESMO_FIXTURES) / "project" / "open";

// Writing the project out and parsing it again lets the checks see what a save would contain. The
// result is a copy, because the parsed manifest ends with this function.
json::Value document_of(const Project& project) {
    json::Value manifest = json::parse(write_manifest_text(project).value()).value();
    return *manifest.find("document");
}

// The duration is pasted in as raw JSON, so a test can pass a fraction or a quoted string; a null
// pointer leaves the member out.
std::string audio(int id, const char* duration) {
    std::string text = R"({"id":)" + std::to_string(id) + R"(,"name":"A)" + std::to_string(id) +
                       R"(","type":1,"resourceId":2)";
    if (duration)
        text += std::string(R"(,"duration":)") + duration;
    return text + "}";
}

TEST(FillMediaDurations, GivesEveryElementLackingADurationTheProbedLength) {
    TempFolder folder;
    // Media for p.kesmo is looked up in the p_res folder beside it. The project file itself is
    // never written here; its path is enough.
    write_file(folder / "p_res" / "beep.wav", read_file(fixtures / "v4" / "Show_res" / "beep.wav"));
    std::string text =
        R"({"document":{"docVersion":4,"resources":[{"id":2,"type":1,"fileNames":["beep.wav"]}],)"
        R"("scenes":[{"id":1,"name":"S","children":[)" +
        audio(10, "0") + "," + audio(11, "2.5") + "," + audio(12, "1") + "," + audio(13, nullptr) +
        "," + audio(14, "\"9\"") + "]}]}}";
    auto filled =
        fill_media_durations(parse_manifest(text).value(), folder / "p.kesmo", test_prober());
    ASSERT_TRUE(filled) << filled.error().message;
    json::Value children = *document_of(*filled).at_pointer("/scenes/0/children");
    // Zero, the fraction 2.5, a missing member and the string "9" all count as lacking a duration
    // and receive the probed 250. The whole number 1 is kept, even though the sound is longer.
    const char* expected[] = {"250", "250", "1", "250", "250"};
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(children.as_array()[i].find("duration")->number_text(), expected[i]);
    }
    // Filling durations must not leave a step for the user to undo.
    EXPECT_TRUE(filled->undo_list.empty());
}

TEST(FillMediaDurations, LeavesEverythingAloneWhenNoElementLacksADuration) {
    // The symbol's playback would be refreshed to 2000 if refreshing ran.
    std::string text = read_file(fixtures / "v4" / "Show.kesmo");
    std::string with_duration = text;
    // The 16 characters replaced are exactly the searched text, so the edit only inserts a
    // duration. If the fixture no longer held that text, find would return npos and replace would
    // throw.
    with_duration.replace(with_duration.find(R"("resourceId": 2,)"), 16,
                          R"("resourceId": 2, "duration": 99,)");
    TempFolder folder;
    // The sidecars are copied too, so a refresh would find its symbol and the test would notice
    // it.
    fs::copy(fixtures / "v4", folder.path(), fs::copy_options::recursive);
    auto project = fill_media_durations(parse_manifest(with_duration).value(),
                                        folder / "Show.kesmo", test_prober());
    ASSERT_TRUE(project) << project.error().message;
    // The comparison is on the full text, so even a change of spacing counts as a difference.
    EXPECT_EQ(write_manifest_text(*project).value(), with_duration);
    EXPECT_TRUE(project->file_set.empty());
}

TEST(FillMediaDurations, ProbesPackageEntriesAndInMemoryFiles) {
    std::string wav = read_file(fixtures / "v4" / "Show_res" / "beep.wav");
    std::string text =
        R"({"document":{"docVersion":4,"resources":[)"
        R"({"id":2,"type":1,"fileNames":["beep.wav"]},{"id":3,"type":2,"fileNames":["held.wav"]},)"
        R"({"id":4,"type":1,"fileNames":["noise.wav"]}],)"
        R"("scenes":[{"id":1,"name":"S","children":[)"
        R"({"id":10,"type":1,"resourceId":2},{"id":11,"type":2,"resourceId":3},)"
        R"({"id":12,"type":1,"resourceId":4}]}]}})";
    TempFolder folder;
    ZipBuilder builder;
    // Inside a package the media folder is kesmo-studio_res, whatever the package file is called.
    // The entry held.wav is left out on purpose: its bytes exist only in the project's
    // renamed_files.
    builder.add("kesmo-studio.kesmo", text)
        .add("kesmo-studio_res/beep.wav", wav)
        .add("kesmo-studio_res/noise.wav", "not a sound");
    write_file(folder / "p.kesmopack", builder.build());
    Project project = parse_manifest(text).value();
    project.renamed_files["held.wav"] = FileBytes(wav);
    auto filled = fill_media_durations(std::move(project), folder / "p.kesmopack", test_prober());
    ASSERT_TRUE(filled) << filled.error().message;
    json::Value children = *document_of(*filled).at_pointer("/scenes/0/children");
    EXPECT_EQ(children.as_array()[0].find("duration")->number_text(), "250");
    EXPECT_EQ(children.as_array()[1].find("duration")->number_text(), "250");
    // A file that cannot be probed leaves its element without a duration, and the fill as a whole
    // still succeeds.
    EXPECT_EQ(children.as_array()[2].find("duration"), nullptr);
}

// A symbol sidecar whose scene holds one element and a main timeline.
std::string symbol_document(const std::string& children, const std::string& animations,
                            int duration) {
    return R"({"scenes":[{"id":1,"children":[)" + children +
           R"(],"timelines":{"timelines":[{"id":1,"duration":)" + std::to_string(duration) +
           R"(,"respAnims":[{"hLayoutId":0,"vLayoutId":0,"animations":[)" + animations +
           "]}]}]}}]}";
}

// The action starts at time 0 and has a speed but no duration; the refresh has to add that member.
std::string symbol_playback(int element) {
    return R"({"element_id":)" + std::to_string(element) +
           R"(,"playback":[{"action":20,"event":201,"event_value":{"action_time":0},"action_data":{"speed":100}}]})";
}

TEST(RefreshPlaybackDurations, RefreshesNestedSymbolsFirst) {
    TempFolder folder;
    // Outer contains inner (resource 6): the outer's playback of the inner
    // takes the inner's length, and the project's playback of the outer
    // reaches as far as the inner's playback inside it.
    write_file(folder / "p_res" / "inner.kesmosym", symbol_document("", "", 3000));
    // The outer timeline is set to 1000, shorter than the 3000 of the inner symbol, so a length
    // taken before the outer is refreshed would show up as 1000.
    write_file(folder / "p_res" / "outer.kesmosym",
               symbol_document(R"({"id":7,"type":7,"resourceId":6})", symbol_playback(7), 1000));
    std::string text =
        R"({"document":{"docVersion":4,"resources":[{"id":5,"type":3,"fileName":"outer.kesmosym"},)"
        R"({"id":6,"type":3,"fileName":"inner.kesmosym"}],"scenes":[{"id":1,"name":"S",)"
        R"("children":[{"id":8,"type":7,"resourceId":5}],"timelines":{"timelines":[{"id":1,"duration":0,)"
        R"("respAnims":[{"hLayoutId":0,"vLayoutId":0,"animations":[)" +
        symbol_playback(8) + "]}]}]}}]}}";
    Project project = parse_manifest(text).value();
    // The manifest has only symbol resources, so no prober is passed.
    ASSERT_TRUE(refresh_playback_durations(project, folder / "p.kesmo", nullptr, false));

    // Only the outer symbol is stored: the inner one has no playback to refresh, so its file stays
    // as it is.
    ASSERT_EQ(project.file_set.size(), 1u);
    const FileSetEntry& outer = project.file_set.at("outer.kesmosym");
    EXPECT_FALSE(outer.automatic);
    json::Value outer_document = json::parse(outer.contents).value();
    const json::Value* timeline = outer_document.at_pointer("/scenes/0/timelines/timelines/0");
    EXPECT_EQ(timeline->at_pointer("/respAnims/0/animations/0/playback/0/action_data/duration")
                  ->number_text(),
              "3000");
    // The outer timeline grows from 1000 to 3000 to cover the playback inside it.
    EXPECT_EQ(timeline->find("duration")->number_text(), "3000");
    json::Value document = document_of(project);
    const json::Value* main = document.at_pointer("/scenes/0/timelines/timelines/0");
    EXPECT_EQ(main->at_pointer("/respAnims/0/animations/0/playback/0/action_data/duration")
                  ->number_text(),
              "3000");
    // The project's timeline grows from 0 to 3000, which is the refreshed length of the outer
    // symbol and not its old 1000.
    EXPECT_EQ(main->find("duration")->number_text(), "3000");
}

TEST(OrderSymbolSidecars, PutsContainedSymbolsFirstAndStopsAtCycles) {
    SymbolSidecars sidecars;
    sidecars.ids = {{1, "a"}, {2, "b"}, {3, "c"}};
    // Builds a symbol document with a single element that refers to the given resource id; the ids
    // map turns that id into a sidecar name.
    auto holding = [](int resource) {
        return json::parse(R"({"scenes":[{"children":[{"type":7,"resourceId":)" +
                           std::to_string(resource) + "}]}]}")
            .value();
    };
    sidecars.documents["a"] = holding(2); // a holds b
    sidecars.documents["b"] = holding(3); // b holds c
    sidecars.documents["c"] = holding(2); // c holds b: a cycle
    // Starting at a, the walk goes to b and then c. There c points back to b, which is already
    // being visited, so the walk stops and the names come out from the inside: c, b, a.
    EXPECT_EQ(order_symbol_sidecars(sidecars), (std::vector<std::string>{"c", "b", "a"}));
    // The ids map still lists c and b still refers to it, but without a document c is left out of
    // the order.
    sidecars.documents.erase("c");
    EXPECT_EQ(order_symbol_sidecars(sidecars), (std::vector<std::string>{"b", "a"}));
}

TEST(StoreSymbolSidecar, KeepsTheEntryKindTheUserGaveIt) {
    Project project;
    SymbolSidecars sidecars;
    const std::string text = "{\"a\": 1, \"b\": [1, 2]}";
    for (const char* name : {"user", "auto", "renamed"}) {
        sidecars.texts[name] = text;
        sidecars.documents[name] = json::parse(text).value();
    }
    // This sidecar already has an entry in renamed_files, so its new text must replace the bytes
    // there and not open a second entry in file_set.
    project.renamed_files["renamed"] = FileBytes(text);
    json::Value changed = json::parse(R"({"a":1,"b":[1,3]})").value();

    ASSERT_TRUE(store_symbol_sidecar(project, sidecars, "user", changed, false));
    ASSERT_TRUE(store_symbol_sidecar(project, sidecars, "auto", changed, true));
    ASSERT_TRUE(store_symbol_sidecar(project, sidecars, "renamed", changed, true));
    // The changed document was parsed from text without spaces, yet the spacing of the original
    // survives: only the 2 becomes 3.
    EXPECT_EQ(project.file_set.at("user").contents, "{\"a\": 1, \"b\": [1, 3]}");
    EXPECT_EQ(project.file_set.at("user").baseline, text);
    EXPECT_EQ(project.renamed_files.at("renamed"), "{\"a\": 1, \"b\": [1, 3]}");
    EXPECT_FALSE(project.file_set.contains("renamed"));

    // The second round stores over existing entries, and this time "user" is passed as automatic.
    json::Value again = json::parse(R"({"a":2,"b":[1,3]})").value();
    ASSERT_TRUE(store_symbol_sidecar(project, sidecars, "user", again, true));
    ASSERT_TRUE(store_symbol_sidecar(project, sidecars, "auto", again, true));
    // An entry first stored as the user's stays so after an automatic store; otherwise a
    // background refresh could turn a user's edit into an automatic one.
    EXPECT_FALSE(project.file_set.at("user").automatic);
    EXPECT_TRUE(project.file_set.at("auto").automatic);
    // The baseline remains the text from before the first store, not the one in between, while the
    // contents carry both edits.
    EXPECT_EQ(project.file_set.at("user").baseline, text);
    EXPECT_EQ(project.file_set.at("user").contents, "{\"a\": 2, \"b\": [1, 3]}");

    // An unchanged document stores nothing.
    ASSERT_TRUE(store_symbol_sidecar(project, sidecars, "auto", again, false));
    // The call above passed false, but with nothing to store it must not turn the automatic entry
    // into a user's one.
    EXPECT_TRUE(project.file_set.at("auto").automatic);
}

} // namespace
} // namespace kesmo::project
