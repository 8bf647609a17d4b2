/*
 * Checks how a project's loading indicator settings are read and changed, working on small
 * manifests held as text. A typical test parses a manifest, calls the update function, and then
 * reads the returned project's manifest text back as JSON, so the stored bytes are judged and not
 * just the in-memory state. The update hands back a new project and leaves its argument alone,
 * which lets several calls start from the same one. Which document is being edited decides the
 * outcome: a plain project, a preloader child and a symbol accept different actions. A refusal
 * carries one shared message, whatever the reason was.
 */
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/preloader/preloader.hpp>

#include "../project_test_support.hpp"
#include "../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::manifest_text;

// A main project that stores nothing about the indicator, so what a read returns for it comes from
// defaults. Its 1024 x 768 stage is copied into a new preloader document and is looked for there.
constexpr const char* project_text = R"({"document":{"docVersion":4,"width":1024,"height":768,
  "scenes":[{"id":1,"name":"S"}]}})";

// The indicator members stand beside "document" here, not inside it. That alone makes the tests
// see a child, since no role is set on the parsed project.
constexpr const char* child_text = R"({"document":{"docVersion":4,"scenes":[{"id":1,"name":"S"}]},
  "loadingIndicatorProps":{"diameter":80},"useLoadingIndicator":false})";

using testing::parse;

// A failed read is recorded without ending the test and gives an empty text, so the error value is
// not dereferenced.
std::string settings_of(const Project& project) {
    auto settings = loading_indicator_settings(project);
    EXPECT_TRUE(settings) << settings.error().message;
    return settings ? json::write_compact(*settings) : "";
}

// The result is compact JSON, so a string keeps its quotes. A member holding the string "missing"
// would come back quoted and can't be mistaken for an absent one.
std::string at(const json::Value& value, const std::string& pointer) {
    const json::Value* member = value.at_pointer(pointer);
    return member ? json::write_compact(*member) : "missing";
}

// The color is a signed 32-bit number: -14642970 is 0xFF2090E6, whose top byte FF makes it opaque.
constexpr const char* valid_properties =
    R"({"diameter":60,"density":9,"speed":1,"range":1,"shape":0,"color":-14642970})";

// The value is JSON text, not a plain string. Thus "60.0" stays a number with a fraction and
// "\"1\"" becomes a string, two differences the checks depend on.
std::string with(const char* member, const char* value) {
    json::Value properties = parse(valid_properties);
    properties.as_object().set(member, parse(value));
    return json::write_compact(properties);
}

TEST(LoadingIndicatorSettings, DefaultsAndStoredProperties) {
    KESMO_PARSE_OK(project, project_text);
    EXPECT_EQ(settings_of(project),
              R"({"child":false,"custom":false,"enabled":true,"properties":{"color":-14642970,)"
              R"("density":9,"diameter":60,"range":1,"shape":0,"speed":1},"symbol":false})");

    KESMO_PARSE_OK(child, child_text);
    // Stored members are merged one by one over the defaults: diameter 80 comes from the manifest,
    // the other five are filled in.
    EXPECT_EQ(settings_of(child),
              R"({"child":true,"custom":false,"enabled":false,"properties":{"color":-14642970,)"
              R"("density":9,"diameter":80,"range":1,"shape":0,"speed":1},"symbol":false})");

    // A preloader document by its role; a stored value that is no object adds nothing.
    KESMO_PARSE_OK(role, R"({"document":{"docVersion":4,"scenes":[],"loaderType":1,
        "defaultLoadingIndicatorProps":{"speed":7,"extra":true}},"loadingIndicatorProps":3})");
    // As a main project the document takes its properties from inside "document", so speed is 7.
    // The 3 stored at the top plays no part yet.
    EXPECT_EQ(at(parse(settings_of(role)), "/properties/speed"), "7");
    EXPECT_EQ(at(parse(settings_of(role)), "/custom"), "true");
    // Changing the role moves the lookup to the top of the manifest. The 3 there is no object, so
    // speed falls back to the default 1 and the 7 inside "document" is passed over.
    role.document_role = DocumentRole::Preloader;
    EXPECT_EQ(at(parse(settings_of(role)), "/properties/speed"), "1");
    EXPECT_EQ(at(parse(settings_of(role)), "/child"), "true");
}

TEST(UpdatePreloader, ChecksEveryIndicatorProperty) {
    KESMO_PARSE_OK(project, project_text);
    struct Row {
        std::string value;
        bool accepted;
    };
    // Several rows sit on either side of a bound: diameter 400 passes and 401 fails, range 0.1
    // passes and 0.09 fails. The form of a number counts too, as 60.0 is refused for diameter
    // while range takes 2.0. The last two rows drop a member and send no object.
    const Row rows[] = {
        {valid_properties, true},
        {with("range", "0.1"), true},
        {with("range", "2.0"), true},
        {with("diameter", "400"), true},
        {with("color", "-16777216"), true},
        {with("diameter", "49"), false},
        {with("diameter", "401"), false},
        {with("diameter", "60.0"), false},
        {with("density", "4"), false},
        {with("speed", "0"), false},
        {with("speed", "51"), false},
        {with("shape", "5"), false},
        {with("range", "0.09"), false},
        {with("range", "2.01"), false},
        {with("range", "\"1\""), false},
        {with("color", "2130706432"), false}, // 0x7F000000, not opaque
        {with("color", "0"), false},
        {R"({"diameter":60,"density":9,"speed":1,"range":1,"shape":0})", false},
        {"[]", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        // Rows can't influence one another, because each update starts from the unchanged project.
        auto updated = update_preloader(project, "properties", parse(row.value));
        if (row.accepted) {
            ASSERT_TRUE(updated) << updated.error().message;
            json::Value document = *parse(manifest_text(*updated)).find("document");
            EXPECT_EQ(at(document, "/defaultLoadingIndicatorProps"),
                      json::write_compact(parse(row.value)));
        } else {
            ASSERT_FALSE(updated);
            EXPECT_EQ(updated.error().message, "Invalid loading indicator setting");
        }
    }
}

// Follows the custom preloader through on, on again and off. The first step creates the file, and
// the later ones must neither rebuild nor remove it.
TEST(UpdatePreloader, CustomPreloaderIsCreatedOnceAndKept) {
    KESMO_PARSE_OK(project, project_text);
    auto custom = update_preloader(project, "custom", true);
    ASSERT_TRUE(custom) << custom.error().message;
    json::Value document = *parse(manifest_text(*custom)).find("document");
    EXPECT_EQ(at(document, "/loaderType"), "1");
    EXPECT_EQ(at(document, "/hasCustomLoader"), "true");
    ASSERT_TRUE(custom->file_set.contains("preloader/preloader.kesmo"));
    const FileSetEntry& entry = custom->file_set.at("preloader/preloader.kesmo");
    EXPECT_FALSE(entry.automatic);
    EXPECT_FALSE(entry.baseline) << "a new document was never saved";

    // The preloader document: the project's stage, a transparent scene, the
    // spinner on, every timeline at the default zoom, and a fresh container id.
    json::Value preloader = parse(entry.contents);
    EXPECT_EQ(at(preloader, "/useLoadingIndicator"), "true");
    EXPECT_EQ(at(preloader, "/loadingIndicatorProps"),
              at(preloader, "/document/defaultLoadingIndicatorProps"));
    EXPECT_EQ(at(preloader, "/document/width"), "1024");
    EXPECT_EQ(at(preloader, "/document/height"), "768");
    EXPECT_EQ(at(preloader, "/document/scenes/0/respProps/0/values/path/w"), "1024");
    EXPECT_EQ(at(preloader, "/document/scenes/0/respProps/0/values/path/h"), "768");
    EXPECT_EQ(at(preloader, "/document/scenes/0/respProps/0/values/background/fillStyle"), "0");
    EXPECT_EQ(at(preloader, "/document/scenes/0/timelines/timelines/0/pixel_per_second"), "50.0");
    EXPECT_EQ(at(preloader, "/document/containerID").size(), 10u); // 8 letters, quoted
    EXPECT_TRUE(parse_manifest(entry.contents.str())) << "a preloader document is a project";

    // Switched on again, nothing new is made; switched off, the document stays.
    custom->file_set.at("preloader/preloader.kesmo").contents = "edited";
    // The stored contents were just replaced by a word that is no manifest. If the document were
    // built again, that word would be gone.
    auto again = update_preloader(*custom, "custom", true);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->file_set.at("preloader/preloader.kesmo").contents, "edited");
    EXPECT_EQ(manifest_text(*again), manifest_text(*custom));
    auto off = update_preloader(*custom, "custom", false);
    ASSERT_TRUE(off);
    json::Value off_document = *parse(manifest_text(*off)).find("document");
    EXPECT_EQ(at(off_document, "/loaderType"), "0");
    // Switching off resets loaderType, while hasCustomLoader stays true because the document still
    // exists.
    EXPECT_EQ(at(off_document, "/hasCustomLoader"), "true");
    EXPECT_EQ(off->file_set.at("preloader/preloader.kesmo").contents, "edited");
}

TEST(UpdatePreloader, ChildDocumentsKeepTheirSettingsAtTheTop) {
    KESMO_PARSE_OK(child, child_text);
    auto enabled = update_preloader(child, "enabled", true);
    ASSERT_TRUE(enabled) << enabled.error().message;
    // Only the member's value is rewritten; the text around it keeps its bytes.
    EXPECT_EQ(manifest_text(*enabled),
              R"({"document":{"docVersion":4,"scenes":[{"id":1,"name":"S"}]},
  "loadingIndicatorProps":{"diameter":80},"useLoadingIndicator":true})");
    // A child by its role gains the member after the manifest's opening brace.
    KESMO_PARSE_OK(by_role, R"({"document":{"docVersion":4,"scenes":[]}, "x": 1})");
    by_role.document_role = DocumentRole::Preloader;
    auto gained = update_preloader(by_role, "enabled", false);
    ASSERT_TRUE(gained) << gained.error().message;
    EXPECT_EQ(manifest_text(*gained),
              R"({"useLoadingIndicator":false,"document":{"docVersion":4,"scenes":[]}, "x": 1})");
    auto properties = update_preloader(child, "properties", parse(valid_properties));
    ASSERT_TRUE(properties);
    EXPECT_EQ(at(parse(manifest_text(*properties)), "/loadingIndicatorProps/diameter"), "60");

    // The side state goes with the new project.
    child.file_set["a"] = FileSetEntry{"x", "", true};
    // The entry was put into the child itself, so finding it in the result shows that the file set
    // was carried across.
    auto carried = update_preloader(child, "enabled", false);
    ASSERT_TRUE(carried);
    EXPECT_TRUE(carried->file_set.contains("a"));

    // A child refuses "custom" even with a proper boolean, "enabled" needs a boolean and not 1,
    // and an unknown action is refused.
    for (auto [action, value] :
         {std::pair{"custom", "true"}, std::pair{"enabled", "1"}, std::pair{"other", "true"}}) {
        SCOPED_TRACE(action);
        auto refused = update_preloader(child, action, parse(value));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, "Invalid loading indicator setting");
    }
}

TEST(UpdatePreloader, RefusesWhatTheDocumentDoesNotTake) {
    KESMO_PARSE_OK(project, project_text);
    KESMO_PARSE_OK(symbol, project_text);
    // Both projects come from the same text, so the role alone explains why the symbol refuses
    // what a project accepts.
    symbol.document_role = DocumentRole::Symbol;
    struct Row {
        const char* name;
        const Project* project;
        const char* action;
        std::string value;
    };
    const Row rows[] = {
        {"enabled in a project", &project, "enabled", "true"},
        {"custom not a boolean", &project, "custom", "1"},
        {"unknown action", &project, "spin", "true"},
        {"symbol custom", &symbol, "custom", "true"},
        {"symbol properties", &symbol, "properties", valid_properties},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto refused = update_preloader(*row.project, row.action, parse(row.value));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, "Invalid loading indicator setting");
    }

    // An unchanged document gives a copy without history.
    auto same = update_preloader(project, "custom", false);
    ASSERT_TRUE(same);
    // The first switch-off is a real change, since the text has no loaderType and gains a 0. The
    // second finds the 0 in place and must return identical text.
    std::string before = manifest_text(project);
    auto off = update_preloader(*same, "custom", false);
    ASSERT_TRUE(off);
    EXPECT_EQ(manifest_text(*off), manifest_text(*same));
    EXPECT_NE(manifest_text(*same), before); // loaderType 0 was written once
}

TEST(PreloaderUndoName, NamesEachAction) {
    EXPECT_EQ(preloader_undo_name("properties"), "Change Loading Indicator Properties");
    EXPECT_EQ(preloader_undo_name("custom"), "Change Preloader Type");
    EXPECT_EQ(preloader_undo_name("enabled"), "Use Loading Indicator");
}

} // namespace
} // namespace kesmo::project
