#include <cstdio>
#include <future>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>

#include <kesmo/app/shell/headless_pages.hpp>

namespace kesmo::app {

namespace {

class AgreementStandIn final : public PageStandIn {
public:
    AgreementStandIn(HeadlessPlatform& platform, WindowSpec window)
        : m_platform(platform), m_window(std::move(window)) {}

    void loaded() override {
        if (::isatty(STDIN_FILENO) == 0) {
            std::fprintf(stderr, "Kesmo Studio: the agreement was not accepted; start with "
                                 "--accept-agreement to accept it (Kesmo --accept-agreement, or "
                                 "tools/run.sh --accept-agreement).\n");
            answer(m_platform, m_window.label, false);
            return;
        }
        // The terminal is read off the main thread, as a page answers later;
        // the thread outlives this stand-in when the window goes first.
        std::thread([&platform = m_platform, label = m_window.label, text = license_text()] {
            std::printf("%s\n\nAccept this agreement? [y/N] ", text.c_str());
            std::fflush(stdout);
            std::string line;
            std::getline(std::cin, line);
            answer(platform, label, line == "y" || line == "Y" || line == "yes");
        }).detach();
    }

private:
    // The text as the page reads it from window.kesmoLicenseText.
    [[nodiscard]] std::string license_text() const {
        const std::string& script = m_window.initialization_script;
        const std::size_t start = script.find('"');
        const std::size_t end = script.rfind('"');
        if (start == std::string::npos || end <= start)
            return {};
        auto text = json::decode_string(script.substr(start, end - start + 1));
        return text ? *text : std::string();
    }

    static void answer(HeadlessPlatform& platform, const std::string& label, bool accept) {
        platform.invoke(label, "answer_license_agreement",
                        std::string("{\"accept\":") + (accept ? "true" : "false") + "}",
                        [](bool resolved, const json::Value& value) {
                            if (!resolved && value.is_string())
                                std::fprintf(stderr, "Kesmo Studio: %s\n",
                                             value.as_string().c_str());
                        });
    }

    HeadlessPlatform& m_platform;
    WindowSpec m_window;
};

// The recovery question, answered by a line of standard input naming the
// choice: "backup", "saved", "both" or "cancel". On a terminal it is asked
// first. Questions read their lines in turn; when the input ends, the
// question stays open.
class RecoveryStandIn final : public PageStandIn {
public:
    RecoveryStandIn(HeadlessPlatform& platform, std::string label)
        : m_platform(platform), m_label(std::move(label)) {}

    void loaded() override {
        // Read off the main thread, as the page answers later; the thread
        // outlives this stand-in when the window goes first.
        std::thread([&platform = m_platform, label = m_label] {
            static std::mutex input;
            std::lock_guard lock(input);
            const bool terminal = ::isatty(STDIN_FILENO) != 0;
            while (platform.has_window(label)) {
                if (terminal) {
                    std::printf("Kesmo Studio: the project has a backup from a session that "
                                "closed unexpectedly. Open the backup, the saved project, both, "
                                "or cancel? [backup/saved/both/cancel] ");
                    std::fflush(stdout);
                }
                std::string line;
                if (!std::getline(std::cin, line))
                    return;
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                if (answer(platform, label, line))
                    return;
            }
        }).detach();
    }

private:
    // Whether the choice was taken; a refusal is told on standard error.
    static bool answer(HeadlessPlatform& platform, const std::string& label,
                       const std::string& choice) {
        auto taken = std::make_shared<std::promise<bool>>();
        platform.invoke(
            label, "choose_recovery", json::write_compact(json::Object{{"choice", choice}}),
            [taken](bool resolved, const json::Value& value) {
                if (!resolved && value.is_string())
                    std::fprintf(stderr, "Kesmo Studio: %s\n", value.as_string().c_str());
                taken->set_value(resolved);
            });
        return taken->get_future().get();
    }

    HeadlessPlatform& m_platform;
    std::string m_label;
};

} // namespace

void install_headless_pages(HeadlessPlatform& platform) {
    platform.set_stand_in("/license-agreement/index.html",
                          [](HeadlessPlatform& headless, const WindowSpec& window) {
                              return std::make_unique<AgreementStandIn>(headless, window);
                          });
    platform.set_stand_in("/project-dialog/index.html?recovery",
                          [](HeadlessPlatform& headless, const WindowSpec& window) {
                              return std::make_unique<RecoveryStandIn>(headless, window.label);
                          });
}

} // namespace kesmo::app
