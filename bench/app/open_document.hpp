#pragma once

// One project open in editor-1 on the headless platform, its page loaded
// and the event loop on a thread of its own; the page's calls are made from
// the benchmark's thread and answered there.

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include <kesmo/app/documents/editor_stand_in.hpp>
#include <kesmo/app/documents/opening.hpp>
#include <kesmo/app/platform/headless.hpp>
#include <kesmo/app/startup/assembly.hpp>

namespace kesmo::app::bench {

enum class PageStandIn { none, editor };

class OpenDocument {
public:
    explicit OpenDocument(const std::filesystem::path& project,
                          PageStandIn stand_in = PageStandIn::none) {
        assemble_application(app, true);
        if (stand_in == PageStandIn::editor)
            install_editor_page_stand_in(app, platform, std::make_shared<EditorPagePolicy>(),
                                         std::make_shared<EditorPageLog>());
        std::promise<void> opened;
        loop = std::thread([&] {
            (void)platform.run([&](RunEvent& event) {
                if (event.kind != RunEvent::Kind::ready)
                    return;
                app.runtime.spawn_blocking([&] {
                    if (auto done = open_project_request(app, {project.string()}); !done)
                        std::abort();
                    opened.set_value();
                });
            });
        });
        opened.get_future().wait();
        // The page's token comes with its load, on the loop.
        for (;;) {
            {
                auto sessions = lock_shared(app.states.get<SessionMap>().shared);
                if (auto it = sessions->find(label);
                    it != sessions->end() && it->second.page_token) {
                    route.set("document", it->second.document_id);
                    route.set("page", *it->second.page_token);
                    break;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~OpenDocument() {
        platform.exit(0);
        loop.join();
    }

    // One call from the document window with the route added; its answer.
    struct Answer {
        bool resolved = false;
        json::Value value;
    };
    Answer call(const std::string& command, json::Object arguments = {}) {
        for (const auto& [name, value] : route)
            arguments.set(name, value);
        std::mutex mutex;
        std::condition_variable answered;
        std::optional<Answer> answer;
        platform.invoke(label, command, json::write_compact(json::Value(std::move(arguments))),
                        [&](bool resolved, const json::Value& value) {
                            std::lock_guard lock(mutex);
                            answer = Answer{resolved, value};
                            answered.notify_one();
                        });
        std::unique_lock lock(mutex);
        answered.wait(lock, [&] { return answer.has_value(); });
        return std::move(*answer);
    }

    const std::string label = "editor-1";
    HeadlessPlatform platform;
    Runtime runtime{2, 2};
    App app{platform, runtime};
    std::thread loop;
    json::Object route;
};

} // namespace kesmo::app::bench
