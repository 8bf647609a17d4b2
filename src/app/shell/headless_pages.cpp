#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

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

// One recovery question as its reading thread sees it. The stand-in goes
// with its window or with the platform, and clears `platform` as it goes:
// from then on the thread leaves the platform alone.
struct RecoveryQuestion {
    std::mutex mutex;
    std::condition_variable changed;
    HeadlessPlatform* platform = nullptr;
    std::string label;
    std::optional<bool> taken; // the answer to the choice sent last

    // `unsent`: the question had gone before the choice could be sent.
    enum class Outcome { taken, refused, unsent };

    [[nodiscard]] bool open() {
        std::lock_guard lock(mutex);
        return platform != nullptr;
    }

    // Sends the choice and waits for its answer, or for the question to go.
    static Outcome choose(const std::shared_ptr<RecoveryQuestion>& question,
                          const std::string& choice) {
        std::unique_lock lock(question->mutex);
        if (question->platform == nullptr)
            return Outcome::unsent;
        question->taken.reset();
        // Only queues the call, so the lock is never held across a wait.
        question->platform->invoke(question->label, "choose_recovery",
                                   json::write_compact(json::Object{{"choice", choice}}),
                                   [question](bool resolved, const json::Value& value) {
                                       if (!resolved && value.is_string())
                                           std::fprintf(stderr, "Kesmo Studio: %s\n",
                                                        value.as_string().c_str());
                                       std::lock_guard answered(question->mutex);
                                       question->taken = resolved;
                                       question->changed.notify_all();
                                   });
        question->changed.wait(
            lock, [&] { return question->taken.has_value() || question->platform == nullptr; });
        // Gone with the choice sent, which may be what closed it: the line
        // was used.
        if (!question->taken)
            return Outcome::taken;
        return *question->taken ? Outcome::taken : Outcome::refused;
    }

    void close() {
        std::lock_guard lock(mutex);
        platform = nullptr;
        changed.notify_all();
    }
};

// Standard input, read for one question at a time. A line read for a
// question that closed meanwhile answers the next question instead, unless
// it was typed on a terminal, where the user answers the question shown.
struct RecoveryInput {
    std::mutex reading;
    std::optional<std::string> kept;

    // Never destroyed: a reading thread may outlive the process's statics.
    static RecoveryInput& shared() {
        static auto* input = new RecoveryInput;
        return *input;
    }
};

void read_recovery_answers(const std::shared_ptr<RecoveryQuestion>& question) {
    RecoveryInput& input = RecoveryInput::shared();
    std::lock_guard lock(input.reading);
    const bool terminal = ::isatty(STDIN_FILENO) != 0;
    while (question->open()) {
        std::string line;
        if (input.kept) {
            line = std::move(*input.kept);
            input.kept.reset();
        } else {
            if (terminal) {
                std::printf("Kesmo Studio: the project has a backup from a session that closed "
                            "unexpectedly. Open the backup, the saved project, both, or cancel? "
                            "[backup/saved/both/cancel] ");
                std::fflush(stdout);
            }
            if (!std::getline(std::cin, line))
                return;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
        }
        switch (RecoveryQuestion::choose(question, line)) {
        case RecoveryQuestion::Outcome::taken:
            return;
        case RecoveryQuestion::Outcome::refused:
            break;
        case RecoveryQuestion::Outcome::unsent:
            if (!terminal)
                input.kept = std::move(line);
            return;
        }
    }
}

// The recovery question, answered by a line of standard input naming the
// choice: "backup", "saved", "both" or "cancel". On a terminal it is asked
// first. Questions read their lines in turn; when the input ends, the
// question stays open.
class RecoveryStandIn final : public PageStandIn {
public:
    RecoveryStandIn(HeadlessPlatform& platform, std::string label)
        : m_question(std::make_shared<RecoveryQuestion>()) {
        m_question->platform = &platform;
        m_question->label = std::move(label);
    }
    ~RecoveryStandIn() override { m_question->close(); }
    RecoveryStandIn(const RecoveryStandIn&) = delete;
    RecoveryStandIn& operator=(const RecoveryStandIn&) = delete;

    void loaded() override {
        // A reload keeps the question that is being read.
        if (std::exchange(m_reading, true))
            return;
        // Read off the main thread, as the page answers later.
        std::thread([question = m_question] { read_recovery_answers(question); }).detach();
    }

private:
    std::shared_ptr<RecoveryQuestion> m_question;
    bool m_reading = false;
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
