// A file question nobody is left to answer ends "Cancel": its window closed
// or destroyed, or the runtime stopping. The page does each as the question
// reaches it, on the headless loop, so nothing ends the wait but the event.

#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include <kesmo/app/documents/file_prompts.hpp>

#include "../support/app_harness.hpp"

namespace kesmo::app {
namespace {

using testing::AppHarness;

constexpr std::string_view question_call = "window.kesmoFileQuestion(";

// Hands each question's token to `asked`.
class AskedPage : public PageStandIn {
public:
    explicit AskedPage(std::function<void(const std::string& token)> asked)
        : m_asked(std::move(asked)) {}
    void script(const std::string& text) override {
        if (!text.starts_with(question_call))
            return;
        const std::string argument =
            text.substr(question_call.size(), text.size() - question_call.size() - 1);
        auto question = json::parse(argument);
        ASSERT_TRUE(question) << text;
        m_asked(question->find("token")->as_string());
    }

private:
    std::function<void(const std::string&)> m_asked;
};

struct Ending {
    const char* name;
    std::function<void(AppHarness&, const std::string& token)> end;
    std::string choice;
};

TEST(FilePrompts, AQuestionEndsWithItsWindowOrItsRuntime) {
    const Ending endings[] = {
        {"closed by its user",
         [](AppHarness& harness, const std::string&) {
             ASSERT_TRUE(harness.platform.close("asker"));
         },
         "Cancel"},
        {"destroyed by the program",
         [](AppHarness& harness, const std::string&) {
             ASSERT_TRUE(harness.platform.destroy("asker"));
         },
         "Cancel"},
        {"the runtime stopping",
         [](AppHarness& harness, const std::string&) { harness.runtime.stop(); }, "Cancel"},
        // Nobody takes back an answer given before its window went.
        {"answered, then destroyed",
         [](AppHarness& harness, const std::string& token) {
             ASSERT_TRUE(answer_file_prompt(harness.app, "asker", token, "Yes", std::nullopt));
             ASSERT_TRUE(harness.platform.destroy("asker"));
         },
         "Yes"},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        AppHarness harness;
        harness.platform.set_stand_in(
            "/asking/index.html", [&](HeadlessPlatform&, const WindowSpec&) {
                return std::make_unique<AskedPage>(
                    [&](const std::string& token) { ending.end(harness, token); });
            });
        WindowSpec spec;
        spec.label = "asker";
        spec.page = "/asking/index.html";
        ASSERT_TRUE(harness.platform.build_window(spec));
        std::optional<std::string> choice;
        harness.run([&] {
            harness.app.runtime.spawn_blocking([&] {
                auto answer = ask_file_question(harness.app, "asker", "close", "A.kesmo");
                const std::string chosen = answer ? *answer : answer.error().message;
                harness.platform.post([&, chosen] {
                    choice = chosen;
                    harness.platform.exit(0);
                });
            });
        });
        EXPECT_EQ(choice, ending.choice);
        EXPECT_TRUE(lock_shared(harness.app.states.get<Prompts>().pending)->empty());
    }
}

// The question of a window that is gone before it is shown fails as the
// showing does, and leaves nothing pending.
TEST(FilePrompts, AQuestionToNoWindowFailsAndLeavesNothing) {
    AppHarness harness;
    auto answer = ask_file_question(harness.app, "nowhere", "close", "A.kesmo");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message, "No window labelled nowhere");
    EXPECT_TRUE(lock_shared(harness.app.states.get<Prompts>().pending)->empty());
}

} // namespace
} // namespace kesmo::app
