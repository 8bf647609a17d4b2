// A page's call before the dispatcher: the argument checks and the order of
// the shell's own refusals, which never reach the handler.

#include <gtest/gtest.h>

#include <kesmo/app/platform/page_calls.hpp>

#include "support/app_harness.hpp"

namespace kesmo::app {
namespace {

TEST(PageCalls, ArgumentTextMustBeOneJsonObjectOfAtMost64MiB) {
    const std::string malformed(malformed_command_call);
    struct Row {
        std::string text;
        std::string error; // empty: passes
    };
    const std::string nested = std::string(200, '[') + std::string(200, ']');
    // {"a":"xxx…"} of exactly the limit, and one byte more.
    const std::string at_limit =
        "{\"a\":\"" + std::string(max_command_argument_bytes - 8, 'x') + "\"}";
    const std::string past_limit =
        "{\"a\":\"" + std::string(max_command_argument_bytes - 7, 'x') + "\"}";
    const Row rows[] = {
        {"{}", ""},
        {" \n{\"a\":[1,{\"b\":null}]}", ""},
        {R"({"text":"\ud83d\ude00"})", ""},
        {at_limit, ""},
        {"5", malformed},
        {"\"x\"", malformed},
        {"[]", malformed},
        {"null", malformed},
        {"", malformed},
        {"{", malformed},
        {"{} {}", malformed},
        {R"({"text":"\ud800"})", malformed},
        {R"({"text":"\udc00x"})", malformed},
        {"{\"deep\":" + nested + "}", malformed},
        {past_limit, std::string(oversized_command_arguments)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.substr(0, 40));
        const auto checked = check_command_arguments(row.text);
        if (row.error.empty())
            EXPECT_TRUE(checked);
        else
            EXPECT_EQ(checked ? std::string() : checked.error().message, row.error);
    }
}

TEST(PageCalls, RefusalsAnswerBeforeTheHandler) {
    struct Row {
        Admission admission;
        bool known; // what the handler says of the name
        std::optional<std::string> refusal;
    };
    const Row rows[] = {
        {Admission::admitted, true, std::nullopt},
        {Admission::admitted, false, "Command probe not found"},
        {Admission::unknown, true, "Command probe not found"},
        {Admission::not_allowed, true, "Command probe is not allowed in window shell"},
    };
    for (const Row& row : rows) {
        int handled = 0;
        std::optional<std::string> refusal;
        auto responder = std::make_shared<Responder>([&](bool resolved, const json::Value& value) {
            if (!resolved)
                refusal = value.as_string();
        });
        deliver_page_call([&](const Invocation&) { return row.admission; },
                          [&](Invocation) {
                              ++handled;
                              return row.known;
                          },
                          Invocation{"probe", "shell", "{}", responder});
        EXPECT_EQ(refusal, row.refusal);
        EXPECT_EQ(handled, row.admission == Admission::admitted ? 1 : 0);
    }
}

TEST(PageCalls, TheApplicationsAdmissionKnowsItsCommandsAndWindows) {
    testing::AppHarness harness;
    struct Row {
        const char* label;
        const char* command;
        const char* refusal;
    };
    const Row rows[] = {
        {"editor-1", "no_such_command", "Command no_such_command not found"},
        {"license-agreement", "no_such_command", "Command no_such_command not found"},
        {"license-agreement", "edit", "Command edit is not allowed in window license-agreement"},
        {"renderer-1", "editor_info", "Command editor_info is not allowed in window renderer-1"},
    };
    for (const Row& row : rows) {
        const auto answer = harness.call(row.label, row.command, "{}");
        EXPECT_FALSE(answer.resolved) << row.command;
        EXPECT_EQ(answer.value, json::Value(row.refusal));
    }
}

// A thread holding the session map must not wait for the main thread; the
// platform asks how many such values the thread holds.
TEST(PageCalls, HoldersOfTheSessionMapAreCounted) {
    testing::HeadlessHolder holder;
    EXPECT_EQ(held_values_forbidding_main_waits(), 0);
    {
        auto sessions = lock_shared(holder.app.states.get<SessionMap>().shared);
        EXPECT_EQ(held_values_forbidding_main_waits(), 1);
        auto other = lock_shared(holder.app.states.get<ActiveFrame>().shared);
        EXPECT_EQ(held_values_forbidding_main_waits(), 1);
        auto moved = std::move(sessions);
        EXPECT_EQ(held_values_forbidding_main_waits(), 1);
    }
    EXPECT_EQ(held_values_forbidding_main_waits(), 0);
    if (auto tried = holder.app.states.get<SessionMap>().shared.try_lock()) {
        EXPECT_EQ(held_values_forbidding_main_waits(), 1);
    }
    EXPECT_EQ(held_values_forbidding_main_waits(), 0);
}

} // namespace
} // namespace kesmo::app
