// The Properties pane's record of a selection, its edit as one undo step,
// and the names property changes are given.

#include <gtest/gtest.h>

#include <kesmo/app/edits/edit_table.hpp>
#include <kesmo/app/pages/snapshot.hpp>
#include <kesmo/app/platform/headless.hpp>
#include <kesmo/app/state/element_properties.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/files/open_project.hpp>
#include <kesmo/project/model/resources/media_facts.hpp>

#include "../support/session_edits.hpp"

namespace kesmo::app {
namespace {

const std::string fixture = std::string(KESMO_FIXTURES) + "/app/state/Selection.kesmo";

Session open_fixture(Clock& clock, bool stage = true) {
    return testing::open_session(clock, fixture, "5", stage);
}

json::Value parse(std::string_view text) {
    return testing::parse_json(text);
}

std::string manifest(const Session& session) {
    return testing::manifest_text(session);
}

std::string member(const json::Value& object, std::string_view pointer) {
    const json::Value* found = object.at_pointer(pointer);
    return found ? json::write_compact(*found) : std::string("(none)");
}

bool has(const std::vector<std::string>& keys, std::string_view key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

std::string message_of(const Result<json::Value>& result) {
    return result ? "ok" : result.error().message;
}

TEST(PropertyLabels, EachChangeIsNamedAsItsField) {
    struct Row {
        const char* changes;
        const char* properties; // "" for none
        const char* label;      // "" for no name of its own
    };
    const Row rows[] = {
        {R"({"opacity":0.5,"x":10})", "", "Change Opacity"},
        {R"({"x":10,"aspect_ratio_locked":true})", "", "Change Lock Aspect Ratio"},
        {R"({"x":10})", R"({"pin":"top_right"})", "Change Right"},
        {R"({"x":10})", R"({"pin":"bottom_left"})", "Change Left"},
        {R"({"x":10})", "", "Change X"},
        {R"({"y":10})", R"({"pin":"bottom_right"})", "Change Bottom"},
        {R"({"y":10})", R"({"pin":null})", "Change Y"},
        {R"({"units":{"x":"percent"}})", R"({"pin":"bottom_right"})", "Change Right Unit"},
        {R"({"units":{"width":"px"}})", "", "Change Width Unit"},
        {R"({"background":{"color":"#ff0000","fill":"solid"}})", "", "Change Fill Style"},
        {R"({"background":{"color":"#ff0000","gradient_type":"linear"}})", "",
         "Change Fill Solid Color"},
        {R"({"corner":{"top_left":{"unit":"percent"}}})", "", "Change Top-Left Corner Unit"},
        {R"({"corner":{"top_left":{"value":8,"unit":"px"}}})", "", "Change Top-Left Corner"},
        {R"({"crop":{"height":{"unit":"px"}}})", "", "Change Background Image Height Unit"},
        {R"({"clip":{"rect_top":{"value":5}}})", "", "Update Clipping"},
        {R"({"clip":{"rect_top":{"unit":"px"}}})", "", "Change Clip Unit"},
        {R"({"clip":{"style":"rect"}})", "", "Change Clipping Style"},
        {R"({"tab_index":-2})", "", "Remove Tab Index"},
        {R"({"tab_index":-1})", "", "Change Tab Index"},
        {R"({"resource_id":4})", R"({"type":"symbol"})", ""},
        {R"({"resource_id":4})", R"({"type":"video"})", "Change Video"},
        {R"({"resource_id":4})", "", ""},
        {R"({"autoplay":true})", R"({"type":"audio"})", "Change Media Autoplay"},
        {R"({"autoplay":true})", R"({"type":"symbol"})", "Change Autoplay"},
        {R"({"border":{}})", "", ""},
        {R"({"border":{"width":3}})", "", "Change Line Width"},
        {R"({"shadow":{"preset":"soft"}})", "", "Update Shadow"},
        {R"({"filter":{"reset":true}})", "", ""},
        {R"({"text_format":{"strikeout":true}})", "", "Strikethrough"},
        {R"({"srcdoc":"<p>"})", "", "Change HTML Widget"},
        {R"({"locked":true})", "", ""},
        {R"({"border":3})", "", ""},
        {"[]", "", ""},
    };
    for (const Row& row : rows) {
        const json::Value changes = parse(row.changes);
        const json::Value properties = *row.properties ? parse(row.properties) : json::Value();
        const auto label = update_element_label(changes, *row.properties ? &properties : nullptr);
        EXPECT_EQ(label.value_or(""), row.label) << row.changes << " " << row.properties;
    }
}

TEST(PropertyReaders, ResourcesAndSidesFollowTheirRules) {
    EXPECT_EQ(pin_side_caption("top_right", 'x'), "Right");
    EXPECT_EQ(pin_side_caption("top", 'x'), "Left");
    EXPECT_EQ(pin_side_caption("bottom_left", 'y'), "Bottom");
    EXPECT_EQ(pin_side_caption(std::nullopt, 'y'), "Y");

    const json::Value resources = parse(R"([
        {"id":4,"deleted":true,"fileName":"old.mp3"},
        {"id":4,"fileNames":["first.mp3","second.mp3"]},
        {"id":"5","fileNames":[3,"later.mp3"]},
        {"id":6,"fileName":"six.mp4"}])");
    const json::Value element = parse(R"({"resourceId":4})");
    const json::Value* found = live_resource_of_element(resources, element);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(file_name_or_first(std::nullopt, *found), "first.mp3");
    // Ids compare as JSON values: the text "5" is no number 5.
    EXPECT_EQ(live_resource_of_element(resources, parse(R"({"resourceId":5})")), nullptr);
    const json::Value* text_id =
        live_resource_of_element(resources, parse(R"({"resourceId":"5"})"));
    ASSERT_NE(text_id, nullptr);
    EXPECT_EQ(file_name_or_first(std::nullopt, *text_id), std::nullopt);
    EXPECT_EQ(live_resource_of_element(resources, parse("{}")), nullptr);

    const json::Value document = json::Object::from_unsorted({{"resources", resources}});
    const json::Value four = json::Value::integer(4);
    EXPECT_EQ(live_resource_by_id(document, &four), &document.find("resources")->as_array()[1]);
    const json::Value text_five = json::Value("5");
    EXPECT_EQ(live_resource_by_id(document, &text_five), nullptr);

    EXPECT_TRUE(is_lock_only_list({"locked"}));
    EXPECT_FALSE(is_lock_only_list({"locked", "name"}));
    EXPECT_FALSE(is_lock_only_list({}));
}

TEST(SelectionProperties, OneElementGivesItsPaneRecord) {
    ManualClock clock;
    Session session = open_fixture(clock);
    session.selection = {{15, 0}};
    const SelectionProperties one = read_element_properties(session);
    ASSERT_TRUE(one.record.is_object());
    EXPECT_EQ(member(one.record, "/units/width"), R"("percent")");
    EXPECT_EQ(member(one.record, "/width"), "25");
    // The pixel size reads the row's px width where the unit is not px.
    EXPECT_EQ(member(one.record, "/pixel_size"), "[100,40]");
    EXPECT_EQ(member(one.record, "/aspect_ratio_locked"), "false");
    EXPECT_EQ(member(one.record, "/overrides"), "[]");
    EXPECT_TRUE(one.record.find("keyframes")->is_object());
    EXPECT_TRUE(has(one.editable, "name"));
    EXPECT_TRUE(has(one.editable, "filter"));
    EXPECT_FALSE(has(one.editable, "url"));
    // The pane's order: name before opacity before filter.
    EXPECT_EQ(one.editable.front(), "name");

    // The editor state carries the same record.
    auto snapshot = build_editor_snapshot(session, "editor-5", HeadlessPlatform(&clock));
    ASSERT_TRUE(snapshot) << snapshot.error().message;
    EXPECT_EQ(snapshot->element_properties, one.record);
    EXPECT_EQ(snapshot->editable_properties, one.editable);
    // And the element's scalar tracks, unanimated here.
    std::vector<std::pair<std::string, double>> tracks;
    for (const ScalarTrack& track : snapshot->scalar_tracks) {
        EXPECT_TRUE(track.keys.empty()) << track.property;
        tracks.emplace_back(track.property, track.base_value);
    }
    EXPECT_EQ(tracks, (std::vector<std::pair<std::string, double>>{{"opacity", 1},
                                                                   {"left", 20},
                                                                   {"top", 200},
                                                                   {"scale_x", 100},
                                                                   {"scale_y", 100},
                                                                   {"rotation", 0}}));
    session.selection.push_back({70, 0});
    auto two = build_editor_snapshot(session, "editor-5", HeadlessPlatform(&clock));
    ASSERT_TRUE(two) << two.error().message;
    EXPECT_TRUE(two->scalar_tracks.empty());
}

// Measures every file as 1234 ms long.
class FixedProber final : public project::MediaProber {
public:
    std::optional<project::MediaFacts> probe(const std::filesystem::path&) const override {
        return project::MediaFacts{1234, std::nullopt};
    }
};

TEST(ElementPropertyObject, TheToolFormMeasuresMediaAndThePaneFormMarksOutlines) {
    ManualClock clock;
    Session session = open_fixture(clock);
    auto document = session.document_view();
    ASSERT_TRUE(document);
    const json::Value& scene = *(*document)->at_pointer("/scenes/0");
    const FixedProber prober;
    session.project().file_set["sound.mp3"] = project::FileSetEntry{"ID3 bytes"};
    auto tool = [&](std::int64_t id) {
        return element_property_object(session, **document, scene, id, "main", PropertyMode::Tool,
                                       &prober);
    };
    auto sound = tool(60);
    ASSERT_TRUE(sound) << sound.error().message;
    EXPECT_EQ(member(*sound, "/duration_ms"), "1234");
    EXPECT_EQ(member(*sound, "/keyframes"), "(none)");
    // The video's file is nowhere to read, and without a prober nothing is
    // measured: the reader's own value stays.
    auto film = tool(61);
    ASSERT_TRUE(film) << film.error().message;
    EXPECT_EQ(member(*film, "/duration_ms"), "0");
    auto unmeasured = element_property_object(session, **document, scene, 60, "main");
    ASSERT_TRUE(unmeasured);
    EXPECT_EQ(member(*unmeasured, "/duration_ms"), "0");

    auto wave = tool(70);
    ASSERT_TRUE(wave) << wave.error().message;
    EXPECT_EQ(member(*wave, "/auto_morph"), "true");
    auto line = tool(71);
    ASSERT_TRUE(line);
    EXPECT_EQ(member(*line, "/auto_morph"), "false");
    auto box = tool(12);
    ASSERT_TRUE(box);
    EXPECT_EQ(member(*box, "/auto_morph"), "(none)");

    session.selection = {{70, 0}};
    const SelectionProperties one = read_element_properties(session);
    EXPECT_EQ(member(one.record, "/auto_morph"), "true");
    EXPECT_EQ(member(one.record, "/auto_morph_mixed"), "false");
    EXPECT_EQ(member(one.record, "/keyframes/path"), "true");
    EXPECT_EQ(member(one.record, "/shape_path_inspector"), "true");
    session.selection = {{70, 0}, {71, 0}};
    const SelectionProperties both = read_element_properties(session);
    EXPECT_EQ(member(both.record, "/auto_morph_mixed"), "true");
    EXPECT_EQ(member(both.record, "/shape_path_inspector"), "true");
    session.selection = {{70, 0}, {12, 0}};
    const SelectionProperties mixed = read_element_properties(session);
    EXPECT_EQ(member(mixed.record, "/keyframes/path"), "true");
    EXPECT_EQ(member(mixed.record, "/shape_path_inspector"), "false");
}

TEST(SelectionProperties, LocksAndInspectionLimitWhatMayChange) {
    ManualClock clock;
    Session session = open_fixture(clock);
    session.selection = {{14, 0}};
    const SelectionProperties locked = read_element_properties(session);
    ASSERT_TRUE(locked.record.is_object());
    EXPECT_EQ(locked.editable, std::vector<std::string>{"locked"});
    EXPECT_EQ(member(locked.record, "/keyframes"), "{}");
    EXPECT_EQ(member(locked.record, "/overrides"), "[]");

    session.selection = {{31, 0}};
    const SelectionProperties inside = read_element_properties(session);
    ASSERT_TRUE(inside.record.is_object());
    EXPECT_TRUE(inside.editable.empty());
    const std::string before = manifest(session);
    EXPECT_EQ(message_of(
                  update_element_styles(session, 1, 31, parse(R"({"opacity":0.5})"), std::nullopt)),
              "This property is unavailable for the current selection and time");
    EXPECT_EQ(manifest(session), before);
    EXPECT_TRUE(session.project().undo_list.empty());

    // Several elements: no name, and nothing at all for a locked one among them.
    session.selection = {{12, 0}, {13, 0}};
    for (const char* changes : {R"({"name":"x"})", "{}", "[]", R"({"opacity":0.5,"bogus":1})"})
        EXPECT_EQ(message_of(update_element_styles(session, 1, 12, parse(changes), std::nullopt)),
                  "This property is unavailable for the current selection and time")
            << changes;
    session.selection = {{12, 0}, {14, 0}};
    EXPECT_TRUE(read_element_properties(session).editable.empty());

    Session inspection = open_fixture(clock, false);
    inspection.selection = {{12, 0}};
    const SelectionProperties read = read_element_properties(inspection);
    ASSERT_TRUE(read.record.is_object());
    EXPECT_TRUE(read.editable.empty());
    inspection.selection = {{14, 0}};
    EXPECT_TRUE(read_element_properties(inspection).editable.empty());

    // Nothing selected, or a selection that no longer reads: none.
    session.selection = {};
    EXPECT_TRUE(read_element_properties(session).record.is_null());
    session.selection = {{999, 0}};
    EXPECT_TRUE(read_element_properties(session).record.is_null());
    EXPECT_TRUE(read_element_properties(session).editable.empty());
}

TEST(SelectionProperties, SeveralElementsMergeTheirRecords) {
    ManualClock clock;
    Session session = open_fixture(clock);
    struct Row {
        const char* name;
        std::vector<ElementPair> selection;
        std::vector<std::pair<const char*, const char*>> members;
        std::vector<const char*> editable;
        std::vector<const char*> not_editable;
    };
    const Row rows[] = {
        {"two rectangles",
         {{12, 0}, {13, 0}},
         {{"/multiple", "true"},
          {"/opacity", "null"},
          {"/type", "(none)"},
          {"/filter/blur_px", "null"},
          {"/units/width", R"("px")"},
          {"/autoplay", "(none)"},
          {"/image_type", "(none)"}},
         {"opacity", "filter", "width", "rotation", "units"},
         {"name", "visible", "locked", "autoplay", "resource_id"}},
        {"a px and a percent width",
         {{12, 0}, {15, 0}},
         {{"/units/width", "null"}, {"/width", "null"}, {"/units/height", R"("px")"}},
         {"height"},
         {"width"}},
        {"two images of one resource",
         {{50, 0}, {51, 0}},
         {{"/type", R"("image")"},
          {"/resource_id", "7"},
          {"/resource_name", R"("photo")"},
          {"/image_selection", "true"},
          {"/resource_svg", "false"}},
         {"resource_id", "image_type"},
         {}},
        {"images of two resources",
         {{50, 0}, {52, 0}},
         {{"/type", R"("image")"}, {"/resource_id", "null"}, {"/resource_name", "(none)"}},
         {"resource_id"},
         {}},
        {"an audio and a video",
         {{60, 0}, {61, 0}},
         {{"/media_selection", "true"},
          {"/resource_id", "null"},
          {"/type", "(none)"},
          {"/image_type", "(none)"}},
         {"volume", "loop", "controls", "preload", "autoplay"},
         {"resource_id", "image_type"}},
        {"both layers",
         {{12, 0}, {40, 1}},
         {{"/multiple", "true"}, {"/name", "null"}},
         {"opacity"},
         {"name"}},
    };
    for (const Row& row : rows) {
        session.selection = row.selection;
        const SelectionProperties read = read_element_properties(session);
        ASSERT_TRUE(read.record.is_object()) << row.name;
        for (const auto& [pointer, text] : row.members)
            EXPECT_EQ(member(read.record, pointer), text) << row.name << " " << pointer;
        for (const char* key : row.editable)
            EXPECT_TRUE(has(read.editable, key)) << row.name << " " << key;
        for (const char* key : row.not_editable)
            EXPECT_FALSE(has(read.editable, key)) << row.name << " " << key;
    }
}

TEST(SelectionProperties, AChangeIsOneStepNamedAfterWhatChanged) {
    ManualClock clock;
    Session session = open_fixture(clock);
    const std::string opened = manifest(session);

    // Three shapes, a filter reset with no name of its own.
    session.selection = {{12, 0}, {13, 0}, {15, 0}};
    auto reset =
        update_element_styles(session, 1, 12, parse(R"({"filter":{"reset":true}})"), std::nullopt);
    ASSERT_TRUE(reset) << reset.error().message;
    EXPECT_EQ(member(*reset, "/changed"), "true");
    ASSERT_EQ(session.project().undo_list.size(), 1u);
    EXPECT_EQ(session.project().undo_list.back().label, "Update Element Styles");
    const std::string changed = manifest(session);
    EXPECT_NE(changed, opened);
    ASSERT_TRUE(history_step(session, false));
    EXPECT_EQ(manifest(session), opened);

    // A key with a name of its own; the same again changes nothing.
    auto classes =
        update_element_styles(session, 1, 12, parse(R"({"cursor":"pointer"})"), std::nullopt);
    ASSERT_TRUE(classes) << classes.error().message;
    EXPECT_EQ(session.project().undo_list.back().label, "Change Cursor");
    auto opacity = update_element_styles(
        session, 1, 12, parse(R"({"opacity":0.25,"class_name":"a"})"), std::nullopt);
    ASSERT_TRUE(opacity) << opacity.error().message;
    EXPECT_EQ(session.project().undo_list.back().label, "Change Element Class Name");
    const std::size_t steps = session.project().undo_list.size();
    const std::string now = manifest(session);
    auto again =
        update_element_styles(session, 1, 12, parse(R"({"cursor":"pointer"})"), std::nullopt);
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(member(*again, "/changed"), "false");
    EXPECT_EQ(session.project().undo_list.size(), steps);
    EXPECT_EQ(manifest(session), now);

    // One element, a track caption: the step is named by it and targets
    // the element.
    session.selection = {{13, 0}};
    auto caption =
        update_element_styles(session, 1, 13, parse(R"({"opacity":0.5})"), std::string("Opacity"));
    ASSERT_TRUE(caption) << caption.error().message;
    EXPECT_EQ(member(*caption, "/element_id"), "13");
    EXPECT_EQ(member(*caption, "/changed"), "true");
    EXPECT_EQ(session.project().undo_list.back().label, "Change Opacity");
    EXPECT_EQ(member(read_element_properties(session).record, "/opacity"), "0.5");
}

TEST(ElementPropertiesEdit, ChecksThePagesViewAndMergesByKey) {
    ManualClock clock;
    Session session = open_fixture(clock);
    session.selection = {{12, 0}};
    auto request = [&](std::string_view changes, std::optional<std::string> merge) {
        EditRequest edit;
        edit.action = "element-properties";
        edit.scene = 1;
        edit.element = 12;
        edit.time = 0;
        edit.elements = session.selection;
        edit.changes = parse(changes);
        edit.merge = std::move(merge);
        return edit;
    };
    auto run = [&](EditRequest edit) {
        auto done = dispatch_edit(session, edit, std::nullopt);
        return done ? std::string("ok") : done.error().message;
    };
    const std::string opened = manifest(session);

    // Refusals, each before anything changes.
    EditRequest other_element = request(R"({"opacity":0.2})", std::nullopt);
    other_element.element = 13;
    EditRequest other_time = request(R"({"opacity":0.2})", std::nullopt);
    other_time.time = 40;
    EditRequest other_order = request(R"({"opacity":0.2})", std::nullopt);
    other_order.elements = std::vector<ElementPair>{{12, 0}, {13, 0}};
    EditRequest no_changes = request("{}", std::nullopt);
    no_changes.changes.reset();
    EXPECT_EQ(run(other_element), "The selected element or playhead has changed");
    EXPECT_EQ(run(other_time), "The selected element or playhead has changed");
    EXPECT_EQ(run(other_order), "The selected element or playhead has changed");
    EXPECT_EQ(run(no_changes), "Missing property changes");
    session.selection = {};
    EXPECT_EQ(run(request(R"({"opacity":0.2})", std::nullopt)), "Select one or more elements");
    session.selection = {{12, 0}};
    EXPECT_EQ(manifest(session), opened);
    EXPECT_TRUE(session.project().undo_list.empty());

    // A slider dragged: one step for one key, a second for another.
    EXPECT_EQ(run(request(R"({"opacity":0.2})", "drag-1")), "ok");
    EXPECT_EQ(run(request(R"({"opacity":0.3})", "drag-1")), "ok");
    EXPECT_EQ(run(request(R"({"opacity":0.4})", "drag-1")), "ok");
    ASSERT_EQ(session.project().undo_list.size(), 1u);
    EXPECT_EQ(session.project().undo_list.back().label, "Change Opacity");
    EXPECT_EQ(run(request(R"({"opacity":0.6})", "drag-2")), "ok");
    EXPECT_EQ(session.project().undo_list.size(), 2u);
    ASSERT_TRUE(history_step(session, false));
    ASSERT_TRUE(history_step(session, false));
    EXPECT_EQ(manifest(session), opened);
}

} // namespace
} // namespace kesmo::app
