#pragma once

// An application whose editor pages are the stand-in, with one project
// opened through the assistant's open_project, and page commands sent from
// that document's window with its route, as its page would send them.

#include <functional>
#include <future>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include <kesmo/app/assistant/executor.hpp>
#include <kesmo/app/documents/editor_stand_in.hpp>
#include <kesmo/app/state/states.hpp>

#include "app_harness.hpp"

namespace kesmo::app::testing {

struct Reply {
    bool resolved = false;
    json::Value value;
};

class DocumentPage : public AppHarness {
public:
    explicit DocumentPage(std::optional<std::filesystem::path> resources)
        : AppHarness(true, nullptr, std::move(resources)) {
        install_editor_page_stand_in(app, platform, policy, log);
        lock_shared(app.states.get<Launches>().shared)->ready = true;
    }

    // Opens the project, runs the steps on a thread of their own, then ends.
    void drive(const std::filesystem::path& project, std::function<void()> steps) {
        std::thread driver;
        (void)run([&] {
            driver = std::thread([this, project, steps] {
                const mcp::ToolText opened = mcp::read_tool_result(mcp::run_tool_guarded(
                    executor, "open_project", json::Object{{"path", project.string()}}));
                bool open = false;
                {
                    auto sessions = lock_shared(app.states.get<SessionMap>().shared);
                    if (sessions->size() == 1) {
                        open = true;
                        label = sessions->begin()->first;
                        document = sessions->begin()->second.document_id;
                        page = sessions->begin()->second.page_token.value_or("");
                    }
                }
                EXPECT_TRUE(open) << opened.text;
                if (open)
                    steps();
                platform.exit(0);
            });
        });
        driver.join();
    }

    // The command with the route added unless the arguments carry their own.
    Reply call(const std::string& command, json::Object arguments) {
        if (!arguments.contains("document"))
            arguments.set("document", document);
        if (!arguments.contains("page"))
            arguments.set("page", page);
        const std::string text = json::write_compact(json::Value(std::move(arguments)));
        auto promise = std::make_shared<std::promise<Reply>>();
        platform.post([this, command, text, promise] {
            platform.invoke(label, command, text,
                            [promise](bool resolved, const json::Value& value) {
                                promise->set_value(Reply{resolved, value});
                            });
        });
        return promise->get_future().get();
    }

    std::string label, document, page;
    std::shared_ptr<EditorPagePolicy> policy = std::make_shared<EditorPagePolicy>();
    std::shared_ptr<EditorPageLog> log = std::make_shared<EditorPageLog>();
    McpExecutor executor{app};
};

} // namespace kesmo::app::testing
