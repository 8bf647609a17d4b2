// Kesmo run as a program with its automatic update check: every connection
// it opens, seen from outside by strace, and how it ends while the check
// waits for its start or for a silent peer.

#include <regex>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <kesmo/app/state/preferences.hpp>

#include "../support/test_support.hpp"
#include "feed_server_test.hpp"
#include "http/scripted_server.hpp"

namespace kesmo::app {
namespace {

namespace fs = std::filesystem;
using kesmo::testing::eventually;
using kesmo::testing::ScriptedServer;
using testing::Child;
using testing::Outcome;
using testing::TempHome;
using Env = std::map<std::string, std::string>;

const std::string program = KESMO_PROGRAM;
const std::string feed_path = "/updates/kesmo-studio/v4/updates.json";
const std::string running = "Ctrl-C or SIGTERM quits";

// A TCP socket on 127.0.0.1 that refuses connections, or listens and
// takes them without ever answering.
class LoopbackSocket {
public:
    explicit LoopbackSocket(bool listening) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // Bound, so that no other program takes the port while it refuses.
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            (listening && ::listen(m_fd, 8) != 0) ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot open a loopback socket");
        m_port = ntohs(address.sin_port);
    }
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;
    ~LoopbackSocket() {
        for (int fd : m_accepted)
            ::close(fd);
        ::close(m_fd);
    }
    [[nodiscard]] std::uint16_t port() const { return m_port; }
    [[nodiscard]] std::string feed() const {
        return "https://127.0.0.1:" + std::to_string(m_port) + feed_path;
    }
    // Connections taken so far; each is kept open and never answered.
    std::size_t accepted() {
        for (int fd; (fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;)
            m_accepted.push_back(fd);
        return m_accepted.size();
    }

private:
    int m_fd = -1;
    std::uint16_t m_port = 0;
    std::vector<int> m_accepted;
};

// The interactive Kesmo under `strace -f -e trace=connect`.
class TracedKesmo {
public:
    TracedKesmo(const TempHome& home, Env env)
        : m_trace(home.root / "connect.trace"),
          m_child({"/usr/bin/strace", "-f", "-qq", "-e", "trace=connect", "-o", m_trace.string(),
                   program, "--accept-agreement"},
                  home.root, with_tracing(std::move(env))) {}

    [[nodiscard]] std::string err() const { return m_child.stderr_so_far(); }
    [[nodiscard]] bool runs() const {
        return eventually([&] { return err().find(running) != std::string::npos; });
    }
    // SIGTERM to Kesmo itself (strace passes it on and ends with Kesmo's status).
    void quit() const {
        pid_t kesmo = 0;
        const std::string children = "/proc/" + std::to_string(m_child.pid()) + "/task/" +
                                     std::to_string(m_child.pid()) + "/children";
        ASSERT_TRUE(eventually([&] {
            std::ifstream(children) >> kesmo;
            return kesmo > 0;
        }));
        ::kill(kesmo, SIGTERM);
    }
    Outcome wait(int seconds) { return m_child.wait(seconds); }

    // Each connect to an IP address, as "address:port", in order. Unix
    // sockets are left out, and so is AF_UNSPEC, which only dissolves a
    // datagram socket's association.
    [[nodiscard]] std::vector<std::string> network_connects() const {
        static const std::regex family(R"(sa_family=(AF_[A-Z0-9]+))");
        static const std::regex port(R"(sin6?_port=htons\((\d+)\))");
        static const std::regex v4(R"re(inet_addr\("([^"]+)"\))re");
        static const std::regex v6(R"re(inet_pton\(AF_INET6, "([^"]+)")re");
        std::vector<std::string> found;
        std::istringstream lines(testing::read_file(m_trace));
        for (std::string line; std::getline(lines, line);) {
            std::smatch kind, number, address;
            if (line.find("connect(") == std::string::npos ||
                !std::regex_search(line, kind, family) || kind[1] == "AF_UNIX" ||
                kind[1] == "AF_UNSPEC")
                continue;
            if (std::regex_search(line, number, port) &&
                (std::regex_search(line, address, v4) || std::regex_search(line, address, v6)))
                found.push_back(address[1].str() + ":" + number[1].str());
            else
                found.push_back(kind[1].str()); // any other family counts too
        }
        return found;
    }

private:
    static Env with_tracing(Env env) {
        // LeakSanitizer cannot run under a tracer.
        const char* asan = std::getenv("ASAN_OPTIONS");
        env["ASAN_OPTIONS"] =
            std::string(asan && *asan ? asan + std::string(":") : "") + "detect_leaks=0";
        env["NO_PROXY"] = "127.0.0.1,localhost,::1";
        // Only what a row names: nothing of this process's own seams.
        for (const char* seam :
             {"KESMO_TEST_UPDATE_FEED", "KESMO_TEST_UPDATE_DELAY_MS",
              "KESMO_TEST_UPDATE_TIMEOUT_MS", "KESMO_TEST_CA_FILE", "KESMO_TEST_CONNECT_TO"})
            env.try_emplace(seam, "");
        return env;
    }

    fs::path m_trace;
    Child m_child;
};

void turn_automatic_updates_off(const TempHome& home) {
    settings::Preferences preferences;
    preferences.auto_updates = false;
    testing::write_file(home.app_data() / "backup-settings.json",
                        json::write_compact(settings::preferences_json(preferences)));
}

class UpdateProcessTest : public FeedServerTest {
protected:
    void SetUp() override {
        const Outcome probe = testing::run(
            {"/usr/bin/strace", "-f", "-o", "/dev/null", "/bin/true"}, fs::temp_directory_path());
        if (probe.status != 0)
            GTEST_SKIP() << "tracing is not permitted here: " << probe.err;
        server->clear_log();
        const json::Value feed = json::Object{
            {"updates",
             json::Object{{"osx", json::Object{{"latest-version", "5.0"},
                                               {"changelog", "<p>Five</p>"},
                                               {"open-url", "https://example.com/5"}}}}}};
        server->set_script(json::Object{
            {"rules", json::Array{json::Object{
                          {"path", feed_path},
                          {"respond", json::Object{{"body", json::write_compact(feed)}}}}}}});
    }
    // The scripted server's feed, reached through the client's seams.
    static Env served_feed() {
        return {{"KESMO_TEST_UPDATE_FEED", "https://updates.test" + feed_path},
                {"KESMO_TEST_CA_FILE", server->ca_file().string()},
                {"KESMO_TEST_CONNECT_TO", server->connect_to()}};
    }
};

TEST_F(UpdateProcessTest, TheAutomaticCheckConnectsOnlyToItsFeedAndOnlyWhenOn) {
    const std::string feed_address = "127.0.0.1:" + std::to_string(server->port());
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "automatic updates on" : "automatic updates off");
        server->clear_log();
        TempHome home;
        if (!on)
            turn_automatic_updates_off(home);
        Env env = served_feed();
        env["KESMO_TEST_UPDATE_DELAY_MS"] = "0";
        TracedKesmo kesmo(home, env);
        ASSERT_TRUE(kesmo.runs()) << kesmo.err();
        if (on) {
            ASSERT_TRUE(eventually([&] { return !server->requests().empty(); })) << kesmo.err();
        }
        kesmo.quit();
        const Outcome ended = kesmo.wait(10);
        EXPECT_EQ(ended.status, 0) << ended.err;
        // Off: no request and no connection to any address in the whole run.
        EXPECT_EQ(server->requests().size(), on ? 1u : 0u);
        EXPECT_EQ(kesmo.network_connects(),
                  on ? std::vector<std::string>{feed_address} : std::vector<std::string>{});
    }
}

// Offline: the one automatic attempt fails quietly, and quitting never
// waits for the check. 10 s stands far below the 30 s start-up delay and
// the 60 s request limit a stuck quit would wait for.
TEST_F(UpdateProcessTest, OfflineTheCheckMakesOneAttemptAndQuittingNeverWaitsForIt) {
    LoopbackSocket refusing(false);
    LoopbackSocket silent(true);
    const std::string refused_address = "127.0.0.1:" + std::to_string(refusing.port());
    const std::string silent_address = "127.0.0.1:" + std::to_string(silent.port());
    struct Row {
        std::string name;
        Env env;
        // What has happened when SIGTERM comes.
        std::function<bool(const TracedKesmo&)> ready;
        std::vector<std::string> connects;
    };
    const Row rows[] = {
        {"a closed port",
         {{"KESMO_TEST_UPDATE_FEED", refusing.feed()}, {"KESMO_TEST_UPDATE_DELAY_MS", "0"}},
         [&](const TracedKesmo& kesmo) {
             const auto connects = kesmo.network_connects();
             return std::ranges::find(connects, refused_address) != connects.end();
         },
         {refused_address}},
        {"a peer that never answers, during the request",
         {{"KESMO_TEST_UPDATE_FEED", silent.feed()},
          {"KESMO_TEST_UPDATE_DELAY_MS", "0"},
          {"KESMO_TEST_UPDATE_TIMEOUT_MS", "60000"}},
         [&](const TracedKesmo&) { return silent.accepted() == 1; },
         {silent_address}},
        {"no feed host (the build's default)",
         {{"KESMO_TEST_UPDATE_DELAY_MS", "0"}},
         [](const TracedKesmo&) { return true; },
         {}},
        {"the start-up delay", served_feed(), [](const TracedKesmo&) { return true; }, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempHome home;
        TracedKesmo kesmo(home, row.env);
        ASSERT_TRUE(kesmo.runs()) << kesmo.err();
        ASSERT_TRUE(eventually([&] { return row.ready(kesmo); })) << kesmo.err();
        kesmo.quit();
        const Outcome ended = kesmo.wait(10);
        EXPECT_EQ(ended.status, 0) << ended.err;
        EXPECT_EQ(kesmo.network_connects(), row.connects);
    }
    EXPECT_EQ(silent.accepted(), 1u);
    EXPECT_TRUE(server->requests().empty());
}

} // namespace
} // namespace kesmo::app
