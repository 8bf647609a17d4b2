#include <gtest/gtest.h>

#include <kesmo/app/state/preferences.hpp>

#include "../support/app_harness.hpp"
#include "../support/test_support.hpp"

namespace kesmo::app {
namespace {

namespace fs = std::filesystem;
using testing::AppHarness;
using testing::TempHome;

json::Value options(const fs::path& location, std::string name = "untitled",
                    bool default_location = false) {
    return json::Object{{"name", std::move(name)},
                        {"location", location.string()},
                        {"width", json::Value::integer(640)},
                        {"height", json::Value::integer(480)},
                        {"sceneCount", json::Value::integer(1)},
                        {"responsive", false},
                        {"horizontal", json::Array{}},
                        {"vertical", json::Array{}},
                        {"defaultLocation", default_location}};
}

// The page's call; a rejection is its message.
json::Value create(AppHarness& harness, const json::Value& given,
                   std::optional<std::string> revision = std::nullopt) {
    json::Object arguments{{"options", given}};
    if (revision)
        arguments.set("overwriteRevision", *revision);
    const auto answer = harness.call("shell", "create_project", json::write_compact(arguments));
    if (!answer.resolved)
        return json::Value("rejected: " + answer.value.as_string());
    return answer.value;
}

std::size_t open_sessions(AppHarness& harness) {
    return lock_shared(harness.app.states.get<SessionMap>().shared)->size();
}

// The revision as the page would have to trust it, worked out apart.
std::string python_revision(const fs::path& project, const fs::path& folder) {
    const char* script = "import hashlib, os, sys\n"
                         "p = os.path.realpath(sys.argv[1])\n"
                         "d = lambda b: hashlib.sha256(b).digest()\n"
                         "parts = d(p.encode()) + d(open(p, 'rb').read())\n"
                         "b = p[:-len('kesmo')] + 'kesmobak'\n"
                         "parts += d(open(b, 'rb').read()) if os.path.exists(b) else b''\n"
                         "print(hashlib.sha256(parts).hexdigest(), end='')\n";
    return testing::run({"/usr/bin/python3", "-c", script, project.string()}, folder).out;
}

const std::string changed = "rejected: The project has changed on disk. Use Save As to keep your "
                            "changes.";

TEST(CreateProject, AskedBeforeOverwritingAndOnlyWhileUnchanged) {
    TempHome home;
    const fs::path location = home.root / "Projects";
    fs::create_directories(location);
    const fs::path file = location / "untitled" / "untitled.kesmo";
    std::string first;
    {
        AppHarness harness;
        EXPECT_EQ(create(harness, options(location)),
                  json::Value(json::Object{{"status", "created"}}));
        ASSERT_TRUE(fs::is_regular_file(file));
        EXPECT_EQ(open_sessions(harness), 1u);
        first = testing::read_file(file);

        const json::Value asked = create(harness, options(location));
        ASSERT_TRUE(asked.is_object()) << json::write_compact(asked);
        EXPECT_EQ(*asked.find("status"), json::Value("confirm-overwrite"));
        const std::string revision = asked.find("revision")->as_string();
        EXPECT_EQ(revision, python_revision(file, home.root));
        // "No": the page does not call again, and nothing was touched.
        EXPECT_EQ(testing::read_file(file), first);
        // "Yes" while it is open here.
        EXPECT_EQ(create(harness, options(location), revision),
                  json::Value("rejected: Cannot overwrite a project that is currently open."));
        EXPECT_EQ(testing::read_file(file), first);
    }
    // Not open anywhere now: edited, or deleted, between the two calls.
    AppHarness harness;
    std::string revision = create(harness, options(location)).find("revision")->as_string();
    testing::write_file(file, first + " ");
    EXPECT_EQ(create(harness, options(location), revision), json::Value(changed));
    revision = create(harness, options(location)).find("revision")->as_string();
    fs::remove(file);
    EXPECT_EQ(create(harness, options(location), revision), json::Value(changed));
    EXPECT_EQ(open_sessions(harness), 0u);

    // Unchanged: overwritten with the new project, which opens.
    testing::write_file(file, first);
    revision = create(harness, options(location)).find("revision")->as_string();
    EXPECT_EQ(create(harness, options(location, "untitled"), revision),
              json::Value(json::Object{{"status", "created"}}));
    EXPECT_EQ(open_sessions(harness), 1u);
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_NE(testing::read_file(file), first); // a new container id and date
}

TEST(CreateProject, SomethingElseInThePlaceIsNeverOverwritten) {
    TempHome home;
    const fs::path location = home.root / "Projects";
    fs::create_directories(location / "Folder" / "Folder.kesmo");
    fs::create_directories(location / "Linked");
    testing::write_file(home.root / "elsewhere.kesmo", "{}");
    fs::create_symlink(home.root / "elsewhere.kesmo", location / "Linked" / "Linked.kesmo");
    AppHarness harness;
    for (const char* name : {"Folder", "Linked"}) {
        EXPECT_EQ(create(harness, options(location, name)),
                  json::Value("rejected: Unable to overwrite an existing project."))
            << name;
        EXPECT_EQ(create(harness, options(location, name), std::string(64, '0')),
                  json::Value("rejected: Unable to overwrite an existing project."))
            << name;
    }
    EXPECT_EQ(testing::read_file(home.root / "elsewhere.kesmo"), "{}");
    EXPECT_EQ(open_sessions(harness), 0u);
}

TEST(CreateProject, TheDefaultLocationIsStoredOnlyOnceOpen) {
    TempHome home;
    const fs::path location = home.root / "Chosen";
    fs::create_directories(location);
    AppHarness harness;
    const auto stored = [&] {
        return lock_shared(harness.app.states.get<Requests>().preferences)->default_location;
    };
    EXPECT_EQ(create(harness, options(location, "one", true)),
              json::Value(json::Object{{"status", "created"}}));
    EXPECT_EQ(stored(), location.string());
    const auto backup =
        settings::read_preferences(testing::read_file(*settings::backup_settings_path()));
    ASSERT_TRUE(backup);
    EXPECT_EQ(backup->default_location, location.string());
    const auto answer =
        harness.call("shell", "new_project_location", std::optional<std::string>("{}"));
    EXPECT_EQ(answer.value, json::Value(location.string()));

    // The question stores nothing.
    lock_shared(harness.app.states.get<Requests>().preferences)->default_location.reset();
    const json::Value asked = create(harness, options(location, "one", true));
    EXPECT_EQ(*asked.find("status"), json::Value("confirm-overwrite"));
    EXPECT_EQ(stored(), std::nullopt);
}

TEST(CreateProject, OptionsAreReadWholeByTheDispatcher) {
    TempHome home;
    AppHarness harness;
    const json::Value base = options(home.root);
    const auto with = [&](std::string_view key, json::Value value) {
        json::Value changed = base;
        changed.as_object().set(key, std::move(value));
        return changed;
    };
    json::Value without_vertical = base;
    without_vertical.as_object().erase("vertical");
    const std::string prefix = "rejected: invalid args `options` for command `create_project`: ";
    const std::pair<json::Value, std::string> rows[] = {
        {with("width", json::Value::number("4294967296")),
         "invalid value: integer `4294967296`, expected u32"},
        {with("sceneCount", json::Value::integer(65536)),
         "invalid value: integer `65536`, expected u16"},
        {with("responsive", "yes"), "invalid type: string \"yes\", expected a boolean"},
        {without_vertical, "missing field `vertical`"},
        {with("horizontal", json::Array{json::Value::integer(-1)}),
         "invalid value: integer `-1`, expected u32"},
        {with("autoplay", json::Value::integer(1)),
         "invalid type: integer `1`, expected a boolean"},
    };
    for (const auto& [given, message] : rows)
        EXPECT_EQ(create(harness, given), json::Value(prefix + message));
    EXPECT_FALSE(fs::exists(home.root / "untitled"));
}

} // namespace
} // namespace kesmo::app
