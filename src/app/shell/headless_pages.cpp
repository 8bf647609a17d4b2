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

// The window a stand-in's reading thread answers. The stand-in goes with
// its window or with the platform, and clears `platform` as it goes: from
// then on the thread leaves the platform alone.
struct StandInLink {
    std::mutex mutex;
    std::condition_variable changed;
    HeadlessPlatform* platform = nullptr;
    std::string label;
    std::optional<bool> taken; // the answer to the call sent last

    // `unsent`: the window had gone before the call could be sent.
    enum class Outcome { taken, refused, unsent };

    [[nodiscard]] bool open() {
        std::lock_guard lock(mutex);
        return platform != nullptr;
    }

    // Sends the call and waits for its answer, or for the window to go.
    // Off the main thread only: the answer comes on it.
    static Outcome call(const std::shared_ptr<StandInLink>& link, const char* method,
                        std::string arguments) {
        std::unique_lock lock(link->mutex);
        if (link->platform == nullptr)
            return Outcome::unsent;
        link->taken.reset();
        // Only queues the call, so the lock is never held across a wait.
        link->platform->invoke(link->label, method, std::move(arguments),
                               [link](bool resolved, const json::Value& value) {
                                   report_refusal(resolved, value);
                                   std::lock_guard answered(link->mutex);
                                   link->taken = resolved;
                                   link->changed.notify_all();
                               });
        link->changed.wait(lock,
                           [&] { return link->taken.has_value() || link->platform == nullptr; });
        // Gone with the call sent, which may be what closed it: the call
        // was made.
        if (!link->taken)
            return Outcome::taken;
        return *link->taken ? Outcome::taken : Outcome::refused;
    }

    static void report_refusal(bool resolved, const json::Value& value) {
        if (!resolved && value.is_string())
            std::fprintf(stderr, "Kesmo Studio: %s\n", value.as_string().c_str());
    }

    void close() {
        std::lock_guard lock(mutex);
        platform = nullptr;
        changed.notify_all();
    }
};

// A stand-in whose window is answered from another thread.
class LinkedStandIn : public PageStandIn {
public:
    LinkedStandIn(HeadlessPlatform& platform, std::string label)
        : m_link(std::make_shared<StandInLink>()) {
        m_link->platform = &platform;
        m_link->label = std::move(label);
    }
    ~LinkedStandIn() override { m_link->close(); }
    LinkedStandIn(const LinkedStandIn&) = delete;
    LinkedStandIn& operator=(const LinkedStandIn&) = delete;

protected:
    std::shared_ptr<StandInLink> m_link;
};

std::string agreement_answer(bool accept) {
    return std::string("{\"accept\":") + (accept ? "true" : "false") + "}";
}

class AgreementStandIn final : public LinkedStandIn {
public:
    AgreementStandIn(HeadlessPlatform& platform, WindowSpec window)
        : LinkedStandIn(platform, window.label), m_window(std::move(window)) {}

    void loaded() override {
        if (::isatty(STDIN_FILENO) == 0) {
            std::fprintf(stderr, "Kesmo Studio: the agreement was not accepted; start with "
                                 "--accept-agreement to accept it (Kesmo --accept-agreement, or "
                                 "tools/run.sh --accept-agreement).\n");
            // The main thread, where the platform is alive.
            m_link->platform->invoke(m_link->label, "answer_license_agreement",
                                     agreement_answer(false), StandInLink::report_refusal);
            return;
        }
        // The terminal is read off the main thread, as a page answers later;
        // the thread outlives this stand-in when the window goes first.
        std::thread([link = m_link, text = license_text()] {
            std::printf("%s\n\nAccept this agreement? [y/N] ", text.c_str());
            std::fflush(stdout);
            std::string line;
            std::getline(std::cin, line);
            (void)StandInLink::call(link, "answer_license_agreement",
                                    agreement_answer(line == "y" || line == "Y" || line == "yes"));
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

    WindowSpec m_window;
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

void read_recovery_answers(const std::shared_ptr<StandInLink>& question) {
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
        switch (StandInLink::call(question, "choose_recovery",
                                  json::write_compact(json::Object{{"choice", line}}))) {
        case StandInLink::Outcome::taken:
            return;
        case StandInLink::Outcome::refused:
            break;
        case StandInLink::Outcome::unsent:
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
class RecoveryStandIn final : public LinkedStandIn {
public:
    using LinkedStandIn::LinkedStandIn;

    void loaded() override {
        // A reload keeps the question that is being read.
        if (std::exchange(m_reading, true))
            return;
        // Read off the main thread, as the page answers later.
        std::thread([question = m_link] { read_recovery_answers(question); }).detach();
    }

private:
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
