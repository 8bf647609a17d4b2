/*
 * Drives the JSON-RPC dispatcher with requests written as text and compares its replies, using a
 * fake application in place of the editor. A fixture file supplies request and reply pairs, while
 * further tests cover the catalogue answers, refused arguments, exceptions leaving a tool and the
 * reading of tool results. The fake records the calls that reach its executor, so an empty record
 * shows that a request was answered without running a tool.
 */
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/mcp/protocol/dispatch.hpp>

#include "fake_application.hpp"

namespace kesmo::mcp {
namespace {

const ToolCatalogue& catalogue() {
    static const ToolCatalogue loaded = load_tool_catalogue(tool_groups());
    return loaded;
}

// Gives no value when the dispatcher has no reply, and also when the text does not parse; the
// second case has already recorded a failure.
std::optional<std::string> answer(const std::string& text, Application& application) {
    auto message = json::parse(text);
    EXPECT_TRUE(message) << text;
    if (!message)
        return std::nullopt;
    auto reply = dispatch_jsonrpc(std::move(*message), catalogue(), application);
    if (!reply)
        return std::nullopt;
    return json::write_compact(*reply);
}

TEST(DispatchJsonrpc, AnswersTheCaseTable) {
    std::ifstream file(KESMO_FIXTURES "/mcp_protocol/dispatch_cases.txt");
    ASSERT_TRUE(file);
    // One application serves the whole table, so its record of calls keeps growing from case to
    // case.
    testing::FakeApplication application;
    std::string line;
    std::string section;
    std::optional<std::string> request;
    int cases = 0;
    while (std::getline(file, line)) {
        if (line.starts_with("# ")) {
            section = line;
        } else if (line.starts_with("-> ")) {
            // A pending request is the state of this loop: "-> " sets it and "<- " consumes it.
            // Two requests in a row, or a reply with none pending, stop the test; lines with no
            // known prefix are ignored.
            ASSERT_FALSE(request) << "a request without its reply: " << *request;
            request = line.substr(3);
        } else if (line.starts_with("<- ")) {
            ASSERT_TRUE(request) << "a reply without its request: " << line;
            SCOPED_TRACE(section);
            const std::string expected = line.substr(3);
            const auto reply = answer(*request, application);
            // The table writes "<- none" for a message that gets no reply.
            EXPECT_EQ(reply.value_or("none"), expected) << *request;
            request.reset();
            ++cases;
        }
    }
    // Catches a final request whose reply line is absent; the count after it keeps a file without
    // any cases from passing.
    EXPECT_FALSE(request);
    EXPECT_GT(cases, 0);
}

TEST(DispatchJsonrpc, InitializeAndToolsListAnswerTheCatalogue) {
    testing::FakeApplication application;
    // The first request asks for a version other than the catalogue's and the second sends no
    // params. Both get the same answer: the version asked for is not echoed.
    for (
        const char* request :
        {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"1999-01-01","capabilities":{}}})",
         R"({"jsonrpc":"2.0","id":1,"method":"initialize"})"}) {
        auto reply = dispatch_jsonrpc(*json::parse(request), catalogue(), application);
        ASSERT_TRUE(reply);
        EXPECT_EQ(*reply->find("result"), catalogue().initialize);
        EXPECT_EQ(reply->at_pointer("/result/protocolVersion")->as_string(), "2025-03-26");
    }
    auto listed =
        dispatch_jsonrpc(*json::parse(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})"),
                         catalogue(), application);
    ASSERT_TRUE(listed);
    EXPECT_EQ(*listed->at_pointer("/result/tools"), json::Value(catalogue().tools));
    // "tools" is the only member, so the list comes in one piece, with no cursor to a next page.
    EXPECT_EQ(listed->find("result")->as_object().size(), 1u);
    EXPECT_TRUE(application.calls.empty());
}

TEST(DispatchJsonrpc, RefusedArgumentsNeverReachTheExecutor) {
    testing::FakeApplication application;
    // The first passes a member to a tool that takes none. In the last, the width 2147483648 is
    // one above the largest 32-bit signed integer and far above the schema's maximum of 10000.
    const char* refused[] = {
        R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"undo","arguments":{"x":1}}})",
        R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"open_project","arguments":{"path":"a.kesmo"}}})",
        R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"new_project","arguments":{"width":2147483648,"height":1}}})",
    };
    for (const char* request : refused) {
        auto reply = dispatch_jsonrpc(*json::parse(request), catalogue(), application);
        ASSERT_TRUE(reply);
        // A refusal is a normal result with isError set, not a JSON-RPC error object.
        EXPECT_TRUE(reply->at_pointer("/result/isError")->is_true()) << request;
    }
    EXPECT_TRUE(application.calls.empty());
}

TEST(RunToolGuarded, WrapsOnlyWhatUnwindsOutOfTheTool) {
    struct Throwing : testing::FakeApplication {
        ToolOutcome execute_tool(std::string_view, const json::Value&) override {
            // The byte 0xFF never occurs in UTF-8. The space after it ends the hex escape; without
            // it the "b" of "byte" would be read as another hex digit.
            throw std::logic_error("bad \xFF byte");
        }
    } application;
    // The exception comes back as a failed outcome, with its bad byte replaced by U+FFFD, which is
    // EF BF BD in UTF-8.
    auto outcome = run_tool_guarded(application, "undo", json::Object{});
    ASSERT_FALSE(outcome);
    // The text goes into a reply, so it stays valid UTF-8.
    EXPECT_EQ(outcome.error().message,
              "undo failed: bad \xEF\xBF\xBD byte. Read the project again before retrying.");
}

TEST(ReadToolResult, ReadsTheFirstTextOrSaysNothingCameBack) {
    struct Row {
        const char* name;
        ToolOutcome outcome;
        bool is_error;
        std::string text;
    };
    // Only a boolean isError counts, so the string "true" reads as no error. Content that is
    // absent, empty or led by an image is an error even where isError is false or a text follows
    // later.
    const Row rows[] = {
        {"a result", tool_result("hello", false), false, "hello"},
        {"an error result", tool_result("no", true), true, "no"},
        {"a failure text", fail("Editor closed"), true, "Editor closed"},
        {"isError not a boolean",
         *json::parse(R"({"content":[{"text":"t","type":"text"}],"isError":"true"})"), false, "t"},
        {"no content", *json::parse(R"({"isError":false})"), true,
         "The editor returned no resource contents"},
        {"an image first",
         *json::parse(R"({"content":[{"data":"AA","type":"image"},{"text":"t","type":"text"}]})"),
         true, "The editor returned no resource contents"},
        {"empty content", *json::parse(R"({"content":[],"isError":false})"), true,
         "The editor returned no resource contents"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ToolText read = read_tool_result(row.outcome);
        EXPECT_EQ(read.is_error, row.is_error);
        EXPECT_EQ(read.text, row.text);
    }
}

} // namespace
} // namespace kesmo::mcp
