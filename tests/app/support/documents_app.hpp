#pragma once

// A headless application with the editor page's stand-in, driven from a
// thread of its own while its event loop runs in the test's thread.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/app/documents/editor_stand_in.hpp>
#include <kesmo/app/documents/opening.hpp>
#include <kesmo/app/shell/launches.hpp>
#include <kesmo/app/state/states.hpp>

#include "app_harness.hpp"

namespace kesmo::app::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Reply {
    bool resolved = false;
    json::Value value;
};

// An application whose event loop runs in the test thread while the test's
// steps run on a thread of their own and call in as the pages would.
class DocumentsApp : public AppHarness {
public:
    explicit DocumentsApp(Clock* clock = nullptr) : AppHarness(true, clock) {
        install_editor_page_stand_in(app, platform, policy, log);
        lock_shared(app.states.get<Launches>().shared)->ready = true;
    }

    // Runs the steps, then ends the loop; gives the loop's exit status.
    // The steps may go on after the loop ended (the application quit), so
    // they are joined before the test's folders go.
    int drive(std::function<void()> steps) {
        std::thread driver;
        const int status = run([&] {
            driver = std::thread([this, steps] {
                steps();
                if (!exited)
                    platform.exit(77);
            });
        });
        driver.join();
        return status;
    }

    // From now on the page's questions take their buttons from the queue
    // that answer_questions fills; set before the loop runs.
    void answer_from_queue() {
        policy->file_answer = [this](const json::Value&) -> std::optional<std::string> {
            std::lock_guard lock(m_answers_mutex);
            if (m_answers.empty())
                return std::nullopt;
            std::string next = m_answers.front();
            m_answers.erase(m_answers.begin());
            return next;
        };
    }
    // The next questions get these buttons in turn, then none.
    void answer_questions(std::vector<std::string> buttons) {
        std::lock_guard lock(m_answers_mutex);
        m_answers = std::move(buttons);
    }

    Reply call(const std::string& label, const std::string& command, const std::string& arguments) {
        auto done = std::make_shared<std::promise<Reply>>();
        auto future = done->get_future();
        platform.invoke(label, command, arguments, [done](bool resolved, const json::Value& value) {
            done->set_value(Reply{resolved, value});
        });
        return future.get();
    }

    // Waits until the loop has run everything queued before, several times
    // over so that tasks queued by those tasks run too.
    void settle(int rounds = 20) {
        for (int i = 0; i < rounds; ++i) {
            std::promise<void> ran;
            platform.post([&] { ran.set_value(); });
            ran.get_future().get();
            std::this_thread::sleep_for(1ms);
        }
    }

    template <class Use>
    auto with_session(const std::string& label, Use&& use) {
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        return use(sessions->at(label));
    }

    std::string route(const std::string& label, const std::string& more = "") {
        return with_session(label, [&](Session& s) {
            return R"({"document":")" + s.document_id + R"(","page":")" +
                   s.page_token.value_or("") + "\"" + more + "}";
        });
    }

    std::string open(const fs::path& path) {
        const auto before = lock_shared(app.states.get<DocumentOrder>().shared)->size();
        auto opened = open_project_request(app, {path.string()});
        EXPECT_TRUE(opened) << opened.error().message;
        settle();
        const auto order = *lock_shared(app.states.get<DocumentOrder>().shared);
        EXPECT_EQ(order.size(), before + 1);
        return order.empty() ? std::string() : order.back();
    }

    bool exited = false;
    std::shared_ptr<EditorPagePolicy> policy = std::make_shared<EditorPagePolicy>();
    std::shared_ptr<EditorPageLog> log = std::make_shared<EditorPageLog>();

private:
    std::mutex m_answers_mutex;
    std::vector<std::string> m_answers;
};

} // namespace kesmo::app::testing
