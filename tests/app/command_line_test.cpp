/*
 * Hands argument lists to the scanner and checks which kind of command line comes back: a snapshot
 * request, a start-up context, an information request or a refusal. The rows pin down a scan from
 * left to right, in which a mode takes its own arguments before the next switch is looked at. A
 * lone double dash turns everything after it into paths, while the snapshot, help and version
 * switches end the scan where they are read. Most checks go through a pointer into the variant, so
 * a wrong kind fails an assertion before its fields are read.
 */
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/app/startup/command_line.hpp>

namespace kesmo::app {
namespace {

CommandLine scan(std::vector<std::string> arguments) {
    return scan_command_line(arguments);
}

// Used in failure messages, where the line may be of any kind, so a line that was not refused
// gives a marker text.
std::string refusal(const CommandLine& line) {
    const auto* refused = std::get_if<StartupRefusal>(&line);
    return refused != nullptr ? refused->message : "<not refused>";
}

TEST(CommandLine, SnapshotTakesTheNextArgumentAndEndsTheScan) {
    struct Row {
        std::vector<std::string> arguments;
        std::string path;
    };
    // In the capture row the mode takes the source, the output, time 10, scene 2 and the viewport
    // 800 by 600. Only then is the next argument read as a switch, and "s" becomes the path.
    const Row rows[] = {
        {{"-mcp-snapshot", "/t/a/b/snap.json"}, "/t/a/b/snap.json"},
        {{"-mcp-snapshot", "--export-html5", "x"}, "--export-html5"},
        {{"-mcp-snapshot", "--"}, "--"},
        // Nothing after the snapshot is looked at, however wrong.
        {{"-mcp-snapshot", "s.json", "--capture-scene"}, "s.json"},
        // Mode arguments are taken first, whatever they look like.
        {{"--export-html5", "in.kesmo", "out", "-mcp-snapshot", "snap.json"}, "snap.json"},
        {{"--export-video", "in.kesmo", "movie.webm", "-mcp-snapshot", "s"}, "s"},
        {{"--capture-scene", "in", "out.png", "10", "2", "800", "600", "-mcp-snapshot", "s"}, "s"},
        {{"a.kesmo", "-x", "-mcp-snapshot", "s"}, "s"},
    };
    for (const Row& row : rows) {
        // The line is kept in a variable because the pointer taken from it looks into it.
        const CommandLine line = scan(row.arguments);
        const auto* snapshot = std::get_if<SnapshotRequest>(&line);
        ASSERT_NE(snapshot, nullptr) << row.arguments.front() << ": " << refusal(line);
        EXPECT_EQ(snapshot->path, row.path);
    }
}

TEST(CommandLine, WhereTheSnapshotSwitchIsNoSwitch) {
    // After the separator, or as a mode's own argument, it is a path.
    auto after_separator = scan({"--", "-mcp-snapshot", "s.json"});
    const auto* context = std::get_if<StartupContext>(&after_separator);
    ASSERT_NE(context, nullptr);
    // The separator itself is not kept, and a leading dash no longer matters after it.
    EXPECT_EQ(context->launch_paths, (std::vector<std::string>{"-mcp-snapshot", "s.json"}));

    auto as_source = scan({"--export-html5", "-mcp-snapshot", "out"});
    context = std::get_if<StartupContext>(&as_source);
    ASSERT_NE(context, nullptr);
    // The mode is optional and must be present before it is dereferenced below.
    ASSERT_TRUE(context->mode);
    EXPECT_EQ(std::get<ExportHtml5>(*context->mode).source, "-mcp-snapshot");

    // Other spellings are not the switch.
    for (std::string spelling : {"--mcp-snapshot", "-mcp-snapshot=s.json", "-MCP-SNAPSHOT"}) {
        auto line = scan({spelling, "s.json"});
        // The argument is matched whole and with its case, so a value joined on with an equals
        // sign is not split off.
        EXPECT_TRUE(std::holds_alternative<StartupContext>(line)) << spelling;
    }
}

TEST(CommandLine, Refusals) {
    struct Row {
        std::vector<std::string> arguments;
        std::string message;
        int status;
    };
    // The first fault in reading order decides. "movie.MOV" is refused although a valid snapshot
    // switch follows, and after time 1500 the snapshot switch is itself read as the scene ID. A
    // viewport width without a height is refused, not ignored. Missing or malformed arguments exit
    // with 101 here, the wrong video ending with 1.
    const Row rows[] = {
        {{"-mcp-snapshot"}, "provide an MCP snapshot path", 101},
        {{"a.kesmo", "-mcp-snapshot"}, "provide an MCP snapshot path", 101},
        {{"--export-html5", "in", "out", "-mcp-snapshot"}, "provide an MCP snapshot path", 101},
        {{"--export-html5"}, "provide the source project", 101},
        {{"--export-video", "in"}, "provide a new output path", 101},
        {{"--export-video", "in", "movie.MOV", "-mcp-snapshot", "s"},
         "The video filename must end in .mp4, .webm or .mkv.",
         1},
        {{"--capture-scene", "in", "out.png", "-250"}, "provide a time in milliseconds", 101},
        {{"--capture-scene", "in", "out.png", "1500", "-mcp-snapshot", "s"},
         "provide a scene ID: -mcp-snapshot is not a whole number from -9223372036854775808 to "
         "9223372036854775807",
         101},
        {{"--capture-scene", "in", "out.png", "250", "7", "800"}, "provide viewport height", 101},
    };
    for (const Row& row : rows) {
        const CommandLine line = scan(row.arguments);
        const auto* refused = std::get_if<StartupRefusal>(&line);
        ASSERT_NE(refused, nullptr) << row.message;
        EXPECT_EQ(refused->message, row.message);
        EXPECT_EQ(refused->exit_status, row.status);
    }
}

TEST(CommandLine, ModesAndLaunchPaths) {
    // "-x" stands before the separator and is dropped, while "-b.kesmo" and "--export-html5" stand
    // after it and are paths. No mode is set, which leaves the start interactive.
    auto line = scan({"a.kesmo", "-x", "--", "-b.kesmo", "--export-html5"});
    const auto* context = std::get_if<StartupContext>(&line);
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(context->interactive());
    EXPECT_EQ(context->launch_paths,
              (std::vector<std::string>{"a.kesmo", "-b.kesmo", "--export-html5"}));

    // The later mode wins; capture arguments are read greedily, with signs.
    line = scan({"--export-html5", "in.kesmo", "out", "--capture-scene", "in2.kesmo", "img.png",
                 "+250", "-3"});
    // The assignment replaced the value the earlier pointer was taken from, so it is fetched
    // again.
    context = std::get_if<StartupContext>(&line);
    ASSERT_NE(context, nullptr);
    const auto& capture = std::get<CaptureScene>(*context->mode);
    EXPECT_EQ(capture.source, "in2.kesmo");
    EXPECT_EQ(capture.time_ms, 250u);
    EXPECT_EQ(capture.scene_id, -3);
    // The arguments ran out after the scene ID, and a capture without a viewport is accepted.
    EXPECT_FALSE(capture.viewport);

    line = scan({"--export-video", "in.kesmo", "movie.MKV"});
    // The ending is recognised whatever its case, so "movie.MOV" above is refused for its format
    // and not for its capitals.
    EXPECT_EQ(std::get<ExportVideo>(*std::get<StartupContext>(line).mode).container,
              VideoContainer::matroska);
}

TEST(CommandLine, HelpVersionAndTheAgreementSwitch) {
    struct Row {
        std::vector<std::string> arguments;
        std::optional<Information> information; // else a start-up context
        bool accept_agreement = false;
        std::vector<std::string> paths = {};
    };
    // Unlike help and version, the agreement switch does not end the scan: paths are collected on
    // both sides of it.
    const Row rows[] = {
        {{"--help"}, Information::usage},
        {{"--version"}, Information::version},
        // Where a switch is read; nothing after it is looked at.
        {{"a.kesmo", "--version", "--export-html5"}, Information::version},
        {{"--export-html5", "in", "out", "--help", "-mcp-snapshot"}, Information::usage},
        // As a mode's own argument or after the separator it is a path.
        {{"--export-html5", "--help", "out"}, std::nullopt},
        {{"--", "--help", "--version", "--accept-agreement"},
         std::nullopt,
         false,
         {"--help", "--version", "--accept-agreement"}},
        {{"--accept-agreement", "a.kesmo"}, std::nullopt, true, {"a.kesmo"}},
        {{"a.kesmo", "--accept-agreement", "--", "-b"}, std::nullopt, true, {"a.kesmo", "-b"}},
        // Other spellings are dropped like any other dash argument.
        {{"-help", "--HELP", "--accept-agreement=yes", "-v"}, std::nullopt},
    };
    for (const Row& row : rows) {
        // Several rows begin alike, so the count of the remaining arguments tells them apart, as
        // in "a.kesmo and 2" and "a.kesmo and 3".
        SCOPED_TRACE(row.arguments.front() + " and " + std::to_string(row.arguments.size() - 1));
        const CommandLine line = scan(row.arguments);
        if (row.information) {
            const auto* information = std::get_if<InformationRequest>(&line);
            ASSERT_NE(information, nullptr) << refusal(line);
            EXPECT_EQ(information->what, *row.information);
            // The agreement and the paths are not compared for such a row.
            continue;
        }
        const auto* context = std::get_if<StartupContext>(&line);
        ASSERT_NE(context, nullptr) << refusal(line);
        EXPECT_EQ(context->accept_agreement, row.accept_agreement);
        // The row where "--help" is the export's source has a mode. Its paths are left unchecked,
        // the point being that no information request came back.
        if (!context->mode) {
            EXPECT_EQ(context->launch_paths, row.paths);
        }
    }
}

} // namespace
} // namespace kesmo::app
