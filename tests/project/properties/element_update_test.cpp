// The element property update through the edit driver: presets, unit
// switches with their keys, and a read handed back unchanged.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/elements/element_creation.hpp>
#include <kesmo/project/properties/element_update.hpp>
#include <kesmo/project/properties/inspector_read.hpp>

#include "../operation_run.hpp"

namespace kesmo::project {
namespace {

using testing::expect_changes_below;
using testing::expect_refusal;
using testing::OperationRun;
using testing::parse;
using testing::text_of;

// The order here fixes the index of each element among the scene's children, and the tests below
// address elements by that index. Types 0 to 7 sit at the index equal to their type, but 8 and 10
// are left out, so type 9 is child 8, type 11 is child 9 and type 12 is child 10. Adding or
// removing a type shifts the two boxes that follow, now children 11 and 12, and the paths that
// name them.
constexpr std::int64_t types[] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 12};

// One element of each type, from its template, with id 1000 + type, and a
// 200 x 100 rectangle 1100 whose top-left corner radius is keyed.
std::string manifest() {
    json::Array children;
    for (std::int64_t type : types) {
        json::Value element = element_template(type);
        element.as_object().set("id", json::Value::integer(1000 + type));
        element.as_object().set("name", json::Value("E" + std::to_string(type)));
        // The id matches the one resource declared in the manifest text below, so the reference
        // has a target.
        if (type == 0)
            element.as_object().set("resourceId", json::Value::integer(5));
        if (type == 11)
            element.at_pointer("/respProps/0/values")->as_object()["bzpath"] = parse(
                R"({"pathW":10,"pathH":10,"points":[{"x":0,"y":0,"x1":0,"y1":0,"x2":0,"y2":0,"startpoint":true,"closepath":false},{"x":10,"y":10,"x1":10,"y1":10,"x2":10,"y2":10,"startpoint":false,"closepath":false}]})");
        children.push_back(std::move(element));
    }
    json::Value rectangle = element_template(5);
    rectangle.as_object().set("id", json::Value::integer(1100));
    rectangle.as_object().set("name", json::Value("Box"));
    // This reference points into rectangle, so both writes through it have to come before
    // rectangle is moved into the array.
    json::Value& values = *rectangle.at_pointer("/respProps/0/values");
    values.as_object()["path"] =
        parse(R"({"l":0,"t":0,"w":200,"h":100,"unitX":0,"unitY":0,"unitW":0,"unitH":0})");
    values.as_object()["corner"] =
        parse(R"({"tl":20,"tr":0,"bl":0,"br":0,"unitTL":0,"unitTR":0,"unitBL":0,"unitBR":0})");
    // The copy is taken after path and corner are set, so the locked box has the same size and
    // radius, and before rectangle is moved from. The timeline names only 1100, so the copy has no
    // keys of its own.
    json::Value locked = rectangle;
    locked.as_object().set("id", json::Value::integer(1200));
    locked.as_object().set("name", json::Value("Locked"));
    locked.as_object().set("isLocked", json::Value(true));
    children.push_back(std::move(rectangle));
    children.push_back(std::move(locked));
    // The first key, 20, equals the stored tl of 20, and the track's px agrees with unitTL 0, so
    // the radius and its keys start out in the same unit.
    return R"({"document":{"docVersion":4,"width":800,"height":600,"resources":[{"id":5,"type":0,"name":"a.png","fileName":"a.png","mediaW":10,"mediaH":10}],"scenes":[{"id":1,"type":8,"name":"S","children":)" +
           json::write_compact(json::Value(std::move(children))) +
           R"(,"respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"path":{"l":0,"t":0,"w":800,"h":600}}}],"timelines":{"current_timeline":1,"timelines":[{"id":1,"duration":2000,"respAnims":[{"hLayoutId":0,"vLayoutId":0,"animations":[{"element_id":1100,"inherit":[],"keyframes":[{"type":35,"unit":"px","keyValues":[{"time":0,"value":{"val":20}},{"time":1000,"value":{"val":40}}],"keyframeSegments":[{"easing":0}]}],"preset_anims":[]}]}]}]}}]}})";
}

// A successful change stays in project, so calls on one project build on each other. The request
// is filled by position and its last two flags are both bool: swapping them would still compile
// but would confuse a full update with permission to edit a locked element.
OperationRun update(Project& project, std::int64_t element_id, const std::string& changes,
                    bool full_update = false, bool allow_locked = false) {
    ElementUpdate request{1, false, element_id, 1, 0, parse(changes), full_update, allow_locked};
    return testing::run_document_operation(
        project,
        [&](json::Value& document) {
            return update_element_properties_in(document, project, request);
        },
        "Update Element");
}

// The inspector's own output is fed back as the change set for each type. An empty list of
// expected paths means that even a number rewritten in another form would count as a failure.
TEST(ElementUpdate, WhatTheInspectorReadsWritesBackAsNoChange) {
    KESMO_PARSE_OK(project, manifest());
    for (std::int64_t type : types) {
        SCOPED_TRACE(type);
        const json::Value document = testing::document_of(project);
        const json::Value& scene = *document.at_pointer("/scenes/0");
        const json::Value* element = nullptr;
        for (const json::Value& child : scene.find("children")->as_array())
            if (child.find("id")->as_integer() == 1000 + type)
                element = &child;
        // Stops before the null pointer is dereferenced below, should no child carry the id.
        ASSERT_TRUE(element);
        auto read = read_inspector_members(document, scene, *element,
                                           *element->at_pointer("/respProps/0/values"), {});
        ASSERT_TRUE(read) << read.error().message;
        const OperationRun run =
            update(project, 1000 + type, text_of(json::Value(std::move(*read).done())));
        expect_changes_below(run, {});
    }
}

// A preset is a shorthand in the request only: the document receives the effect's individual
// values, not the preset number.
TEST(ElementUpdate, PresetsBecomeEffectValues) {
    KESMO_PARSE_OK(project, manifest());
    const OperationRun shadow = update(project, 1005, R"({"shadow":{"preset":3}})");
    expect_changes_below(shadow, {"/scenes/0/children/5/respProps/0/values/shadow"});
    EXPECT_EQ(text_of(*shadow.document_after.at_pointer(
                  "/scenes/0/children/5/respProps/0/values/shadow")),
              R"({"ag":135,"br":5,"cl":-2147483648,"dt":5,"st":1})");

    const OperationRun filter = update(project, 1005, R"({"filter":{"preset":2}})");
    expect_changes_below(filter, {"/scenes/0/children/5/respProps/0/values/filter"});
    const json::Value& stored =
        *filter.document_after.at_pointer("/scenes/0/children/5/respProps/0/values/filter");
    // A member that is not a number reads as -1, which none of the checks below expects, so it
    // cannot pass for one of the zeros.
    auto number = [&](const char* key) { return stored.find(key)->as_double().value_or(-1); };
    EXPECT_DOUBLE_EQ(number("c"), 0.9);
    EXPECT_DOUBLE_EQ(number("r"), 1.1);
    EXPECT_DOUBLE_EQ(number("s"), 1.5);
    EXPECT_DOUBLE_EQ(number("i"), 0);
    EXPECT_DOUBLE_EQ(number("sp"), 0);
    EXPECT_DOUBLE_EQ(number("g"), 0);
    EXPECT_DOUBLE_EQ(number("h"), 0);
    EXPECT_DOUBLE_EQ(number("b"), 0);

    struct Refusal {
        const char* changes;
        const char* message;
    };
    // The messages tell the checks apart. A preset must be the only change, so a second property
    // or a reset beside it is refused. A negative number fails a general check, while 8 for a
    // shadow and 9 for a filter fail the check of that effect. A reset is refused for a shadow,
    // though the filter accepts one below. The name E4 already belongs to element 1004.
    const Refusal refusals[] = {
        {R"({"filter":{"preset":1},"opacity":0.5})", "Apply a single effect preset at a time"},
        {R"({"filter":{"preset":1,"reset":true}})", "Apply a single effect preset at a time"},
        {R"({"shadow":{"preset":8}})", "Invalid shadow preset"},
        {R"({"shadow":{"reset":true}})", "Invalid effect preset"},
        {R"({"filter":{"preset":-1}})", "Invalid effect preset"},
        {R"({"filter":{"preset":9}})", "Invalid filter preset"},
        {R"({"shape_name":"oval"})", "A shape keeps the library shape it was added with"},
        {R"({"shape_name":"no such shape"})", "Unknown shape name"},
        {R"({"name":"E4"})", "The element name already exists.\nPlease enter another name."},
        {"[]", "Expected a property object"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.changes);
        expect_refusal(update(project, 1005, r.changes), r.message);
    }
    // A preset reset of the filter equals preset 0.
    const OperationRun reset = update(project, 1005, R"({"filter":{"reset":true}})");
    const OperationRun zero = update(project, 1006, R"({"filter":{"preset":0}})");
    ASSERT_TRUE(reset.result && zero.result);
}

// The percentage is a fraction of the box's 100 side, not its 200 side: 20 becomes 20 / 100 = 0.2,
// and the key of 40 becomes 0.4. If only the corner were converted, the keys would still hold
// pixel numbers under the new unit.
TEST(ElementUpdate, AUnitSwitchConvertsTheMeasureAndItsKeysAndBack) {
    KESMO_PARSE_OK(project, manifest());
    const OperationRun percent =
        update(project, 1100, R"({"corner":{"top_left":{"unit":"percent"}}})");
    expect_changes_below(percent,
                         {"/scenes/0/children/11/respProps/0/values/corner",
                          "/scenes/0/timelines/timelines/0/respAnims/0/animations/0/keyframes/0"});
    const json::Value& corner =
        *percent.document_after.at_pointer("/scenes/0/children/11/respProps/0/values/corner");
    EXPECT_EQ(text_of(*corner.find("tl")), "0.2");
    // One unit is stored in two forms: the number 1 beside the measure and the string "%" on the
    // keyframe track. Both have to change together.
    EXPECT_EQ(text_of(*corner.find("unitTL")), "1");
    const json::Value& track = *percent.document_after.at_pointer(
        "/scenes/0/timelines/timelines/0/respAnims/0/animations/0/keyframes/0");
    EXPECT_EQ(text_of(*track.find("unit")), R"("%")");
    EXPECT_EQ(text_of(*track.at_pointer("/keyValues/0/value/val")), "0.2");
    EXPECT_EQ(text_of(*track.at_pointer("/keyValues/1/value/val")), "0.4");

    // Back in pixels the numbers are written from doubles.
    const OperationRun pixels = update(project, 1100, R"({"corner":{"top_left":{"unit":"px"}}})");
    ASSERT_TRUE(pixels.result) << pixels.result.error().message;
    EXPECT_EQ(text_of(*pixels.document_after.at_pointer(
                  "/scenes/0/children/11/respProps/0/values/corner/tl")),
              "20.0");
    const json::Value& back = *pixels.document_after.at_pointer(
        "/scenes/0/timelines/timelines/0/respAnims/0/animations/0/keyframes/0");
    EXPECT_EQ(text_of(*back.at_pointer("/keyValues/0/value/val")), "20.0");
    EXPECT_EQ(text_of(*back.at_pointer("/keyValues/1/value/val")), "40.0");
    EXPECT_EQ(text_of(*back.find("unit")), R"("px")");

    // Asking for the unit it already has changes nothing.
    expect_changes_below(update(project, 1100, R"({"corner":{"top_left":{"unit":"px"}}})"), {});
}

// Without the extra permission, unlocking has to be the whole request; adding opacity to it gets
// it refused.
TEST(ElementUpdate, ALockedElementTakesOnlyItsUnlockingUnlessTheAssistantAsks) {
    KESMO_PARSE_OK(project, manifest());
    expect_refusal(update(project, 1200, R"({"opacity":0.5})"), "Unknown or locked element");
    expect_refusal(update(project, 1200, R"({"locked":false,"opacity":0.5})"),
                   "Unknown or locked element");
    // Permission to edit locked elements does not help with an id that does not exist, and the
    // message is the same.
    expect_refusal(update(project, 4242, R"({"locked":false})", false, true),
                   "Unknown or locked element");
    // Only the opacity changes here, so the element is still locked when the next step unlocks it
    // without the permission.
    const OperationRun assistant = update(project, 1200, R"({"opacity":0.5})", false, true);
    expect_changes_below(assistant, {"/scenes/0/children/12/respProps/0/values/opacity"});
    const OperationRun unlocked = update(project, 1200, R"({"locked":false})");
    expect_changes_below(unlocked, {"/scenes/0/children/12/isLocked"});
    EXPECT_EQ(text_of(*unlocked.result),
              R"({"element_id":1200,"layer":"main","name":"Locked","scene_id":1})");
}

// Locking a record stored without the flag adds a member, which moves the
// record's storage; what the update reads of the element afterwards must not
// point into the old.
TEST(ElementUpdate, AMemberAddedToTheElementLeavesTheRestOfTheUpdateSound) {
    std::string text = manifest();
    // Each pass erases one flag, so the search can restart from the beginning and still end. The
    // pattern includes the comma to keep the JSON valid, and it relies on the compact output
    // having no spaces. The locked box stores true and is not matched.
    for (std::string::size_type at; (at = text.find(R"("isLocked":false,)")) != std::string::npos;)
        text.erase(at, std::string_view(R"("isLocked":false,)").size());
    KESMO_PARSE_OK(project, text);
    // The loop runs over indexes because the expected path needs the child's position, while the
    // id needs its type: type 12 is element 1012 at child 10.
    for (std::size_t index = 0; index < std::size(types); ++index) {
        SCOPED_TRACE(types[index]);
        const OperationRun locked = update(project, 1000 + types[index], R"({"locked":true})");
        expect_changes_below(locked, {"/scenes/0/children/" + std::to_string(index) + "/isLocked"});
    }
}

} // namespace
} // namespace kesmo::project
