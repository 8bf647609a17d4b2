// kesmo-mcp: started by an assistant client, relays its JSON-RPC lines to the
// running Kesmo Studio, or answers from the offline snapshot.

#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include <unistd.h>

#include <kesmo/bridge/config.hpp>
#include <kesmo/bridge/mcp_bridge.hpp>
#include <kesmo/bridge/output.hpp>
#include <kesmo/userdirs/userdirs.hpp>

namespace {

using kesmo::bridge::McpBridge;

constexpr std::chrono::milliseconds drain_timeout{3000};
constexpr std::chrono::seconds shutdown_timeout{1};

// "kesmo-mcp.json" beside the program, symbolic links resolved.
[[nodiscard]] kesmo::Result<std::filesystem::path> config_path() {
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return kesmo::fail("Cannot find the path of this program");
    std::filesystem::path canonical = std::filesystem::canonical(program, error);
    if (!error)
        program = std::move(canonical);
    return program.replace_extension(".json");
}

[[nodiscard]] kesmo::Result<McpBridge::Config> start_up() {
    std::filesystem::path config = KESMO_TRY(config_path());
    std::filesystem::path support = KESMO_TRY(kesmo::userdirs::user_data_folder());
    return kesmo::bridge::load_config(config, support);
}

// Tests set KESMO_MCP_CLOCK_FILE to a file holding a count of milliseconds,
// so that they can move the bridge's clock instead of waiting for it.
void use_clock_file(McpBridge::Config& config) {
    const char* path = std::getenv("KESMO_MCP_CLOCK_FILE");
    if (path == nullptr || *path == '\0')
        return;
    config.clock = [file = std::filesystem::path(path)] {
        std::ifstream in(file, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        long long milliseconds = 0;
        (void)std::from_chars(text.data(), text.data() + text.size(), milliseconds);
        return std::chrono::steady_clock::time_point(std::chrono::milliseconds(milliseconds));
    };
}

void write_to_client(std::string_view text) {
    static std::mutex output_mutex;
    std::lock_guard lock(output_mutex);
    kesmo::bridge::write_line(STDOUT_FILENO, text);
}

void read_input(McpBridge& bridge) {
    std::ios::sync_with_stdio(false);
    std::string line;
    bool first = true;
    while (std::getline(std::cin, line)) {
        if (first && line.starts_with("\xEF\xBB\xBF"))
            line.erase(0, 3);
        first = false;
        if (line.ends_with('\r'))
            line.pop_back();
        if (!line.empty())
            bridge.receive(std::move(line));
        line = std::string();
    }
}

} // namespace

int main() {
    // A client that closes the pipe must not kill the bridge.
    std::signal(SIGPIPE, SIG_IGN);

    auto config = start_up();
    if (!config) {
        kesmo::bridge::write_line(STDERR_FILENO, config.error().message);
        return 1;
    }
    use_clock_file(*config);
    auto bridge = std::make_unique<McpBridge>(std::move(*config), write_to_client);
    read_input(*bridge);

    // Give lines in progress a moment, then close the session, then end at
    // once: calls still queued or running are abandoned.
    (void)bridge->wait_idle(drain_timeout);
    auto closed = std::make_shared<std::promise<void>>();
    std::future<void> done = closed->get_future();
    std::thread([session = bridge.get(), closed] {
        session->close_session();
        closed->set_value();
    }).detach();
    done.wait_for(shutdown_timeout);
    std::_Exit(0);
}
