// Start-up: configuration errors, and the end of input.

#include <optional>
#include <string>
#include <vector>

#include "bridge_fixture.hpp"

namespace kesmo::bridge::testing {
namespace {

// One row of the table below. An absent optional means the file is never written, which is a
// different case from an empty or malformed file: the first must end in "Cannot read", the second
// in a complaint about the content.
struct ConfigCase {
    const char* name;
    std::optional<std::string> config; // nothing: no configuration file
    std::optional<std::string> snapshot;
    std::string message; // "{config}" and "{snapshot}" stand for the paths
};

// A snapshot that start-up accepts, with an "initialize" object and a "tools" array. Rows about
// the configuration use it so that the snapshot cannot be the cause of their error.
const std::string good_snapshot = R"({"initialize":{"protocolVersion":"2025-03-26"},"tools":[]})";

// Adds to a configuration whose three required keys are already valid, so the fault can only lie
// in the added member or in the snapshot. The fixed part ends in a comma, so extra must hold at
// least one complete member; an empty string would leave a trailing comma, which is not JSON.
std::string with_key(std::string_view extra) {
    return R"({"discoveryFile":"d.json","offlineMessage":"off","snapshotFile":"snapshot.json",)" +
           std::string(extra) + "}";
}

TEST(BridgeStartup, ConfigurationErrorsEndWithStatusOneAndOneLine) {
    // The rows with "x":0 also show that an unknown key is passed over, since the error they
    // expect is the snapshot's.
    const std::vector<ConfigCase> cases = {
        {"missing configuration", std::nullopt, good_snapshot, "Cannot read {config}"},
        {"not JSON", "{\"discoveryFile\":", good_snapshot, "{config} is not a JSON object"},
        {"root is an array", "[]", good_snapshot, "{config} is not a JSON object"},
        {"no discovery file", R"({"offlineMessage":"off","snapshotFile":"snapshot.json"})",
         good_snapshot, R"({config}: "discoveryFile" must be a non-empty string)"},
        {"empty offline message",
         R"({"discoveryFile":"d.json","offlineMessage":"","snapshotFile":"snapshot.json"})",
         good_snapshot, R"({config}: "offlineMessage" must be a non-empty string)"},
        {"snapshot file not a string",
         R"({"discoveryFile":"d.json","offlineMessage":"off","snapshotFile":7})", good_snapshot,
         R"({config}: "snapshotFile" must be a non-empty string)"},
        {"serializeToolCalls a number", with_key(R"("serializeToolCalls":1)"), good_snapshot,
         R"({config}: "serializeToolCalls" must be true or false)"},
        {"versionNotice not a string", with_key(R"("versionNotice":null)"), good_snapshot,
         R"({config}: "versionNotice" must be a string)"},
        {"missing snapshot", with_key(R"("versionNotice":"")"), std::nullopt,
         "Cannot read {snapshot}"},
        {"snapshot not an object", with_key(R"("x":0)"), "[1]", "{snapshot} is not a JSON object"},
        {"snapshot tools an object", with_key(R"("x":0)"), R"({"initialize":{},"tools":{}})",
         R"({snapshot}: needs an "initialize" object and a "tools" array)"},
        {"snapshot without initialize", with_key(R"("x":0)"), R"({"tools":[]})",
         R"({snapshot}: needs an "initialize" object and a "tools" array)"},
    };
    for (const ConfigCase& row : cases) {
        SCOPED_TRACE(row.name);
        // A new directory for each row keeps the files of an earlier row from turning a "missing"
        // case into a present one.
        TempDir dir;
        BridgeProcess bridge(dir.path());
        if (row.config)
            write_file(bridge.config_path(), *row.config);
        if (row.snapshot)
            write_file(dir.path() / "snapshot.json", *row.snapshot);
        std::string expected = row.message;
        // The 8 here and the 10 below are the lengths of "{config}" and "{snapshot}". Only the
        // first occurrence is replaced, so a message may name each path once.
        if (auto at = expected.find("{config}"); at != std::string::npos)
            expected.replace(at, 8, bridge.config_path().string());
        if (auto at = expected.find("{snapshot}"); at != std::string::npos)
            expected.replace(at, 10, (dir.path() / "snapshot.json").string());

        bridge.start();
        EXPECT_EQ(bridge.wait_exit(5s), std::optional<int>(1));
        EXPECT_EQ(bridge.error_output(), expected + "\n");
        // The process has already ended, so a wait of zero is enough to show that it wrote nothing
        // to its normal output.
        EXPECT_EQ(bridge.read_line(0ms), std::nullopt);
    }
}

// The snapshot lies outside the bridge's own directory, so only its absolute path can find it. An
// empty "versionNotice" passes, while an empty "offlineMessage" is refused in the table above.
TEST(BridgeStartup, AbsoluteSnapshotPathAndEmptyNoticeAreAccepted) {
    TempDir dir, elsewhere;
    BridgeProcess bridge(dir.path());
    write_file(elsewhere.path() / "snap.json", good_snapshot);
    write_file(bridge.config_path(),
               R"({"discoveryFile":"d.json","offlineMessage":"off","versionNotice":"",)"
               R"("serializeToolCalls":false,"snapshotFile":")" +
                   (elsewhere.path() / "snap.json").string() + "\"}");
    bridge.start();
    // No d.json is ever written, so the empty tool list matches the one in the snapshot.
    EXPECT_EQ(bridge.request(request("1", "tools/list")), result_line("1", R"({"tools":[]})"));
    bridge.close_input();
    EXPECT_EQ(bridge.wait_exit(2s), std::optional<int>(0));
}

class BridgeInput : public BridgeTest {};

TEST_F(BridgeInput, ByteOrderMarkOnlyOnTheFirstLineAndCarriageReturnsAreRemoved) {
    start_offline();
    EXPECT_EQ(bridge.request("\xEF\xBB\xBF" + request("1", "ping") + "\r"), result_line("1", "{}"));
    // Blank lines get no answer. If either of these did, the next request would read that answer
    // instead of its own.
    bridge.send("\r");
    bridge.send("");
    // The second mark stays part of the message and breaks the JSON. The id 2 is then not read, so
    // the error carries a null id.
    EXPECT_EQ(bridge.request("\xEF\xBB\xBF" + request("2", "ping")),
              error_line("null", -32700, R"("Parse error: the message is not valid JSON")"));
    finish();
}

TEST_F(BridgeInput, EndOfInputEndsAtOnceWhenIdle) {
    start_offline();
    EXPECT_EQ(bridge.request(request("1", "ping")), result_line("1", "{}"));
    // The ping before this shows that the bridge is up and has nothing pending, so the time
    // measured is that of the shutdown alone.
    auto started = std::chrono::steady_clock::now();
    finish(1s);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
}

// A client that ends in the middle of a line: what it sent is one last
// (broken) message, answered before the bridge ends.
TEST_F(BridgeInput, ClientClosingMidMessageGetsAParseErrorAndACleanEnd) {
    start_offline();
    bridge.write(R"({"jsonrpc":"2.0","id":1,"method":"pi)");
    bridge.close_input();
    EXPECT_EQ(bridge.read_line(),
              error_line("null", -32700, R"("Parse error: the message is not valid JSON")"));
    EXPECT_EQ(bridge.wait_exit(2s), std::optional<int>(0));
}

// A client that stops reading: writes fail, the bridge goes on and ends
// normally.
TEST_F(BridgeInput, ClientThatClosedItsOutputDoesNotStopTheBridge) {
    start_offline();
    // Closed before the first request, so that none of the answers to the 20 requests has a
    // reader.
    bridge.close_output();
    for (int i = 0; i < 20; ++i)
        bridge.send(request(std::to_string(i), "tools/list"));
    finish();
}

} // namespace
} // namespace kesmo::bridge::testing
