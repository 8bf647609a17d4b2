// Serves a fixed small answer on 127.0.0.1 with quickserve (from handler
// loops that take requests off the server's queue) or with cpp-httplib,
// prints the port, and runs until its standard input closes.
//
// Usage: quickserve_bench_server quickserve [loops] | httplib

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <httplib.h>

#include <quickserve/quickserve.hpp>

namespace {

constexpr std::string_view answer = "Hello, World!";

void wait_for_end_of_input() {
    std::string line;
    while (std::getline(std::cin, line)) {
    }
}

int run_quickserve(int loops) {
    using namespace std::chrono_literals;
    auto server =
        quickserve::start_http_server(std::vector{quickserve::SocketAddress::ipv4_loopback(0)});
    if (!server) {
        std::cerr << server.error().message << '\n';
        return 1;
    }
    std::cout << std::get<quickserve::SocketAddress>(server->listening_address()).port()
              << std::endl;
    std::atomic<bool> stop{false};
    std::vector<std::thread> handlers;
    for (int i = 0; i < loops; ++i) {
        handlers.emplace_back([&] {
            while (!stop) {
                auto next = quickserve::pop_request_timeout(*server, 100ms);
                if (next && *next)
                    (void)quickserve::respond(
                        std::move(**next), quickserve::response_from_string(std::string(answer)));
            }
        });
    }
    wait_for_end_of_input();
    stop = true;
    for (auto& handler : handlers)
        handler.join();
    return 0;
}

int run_httplib() {
    httplib::Server server;
    // Its defaults leave Nagle's algorithm on (a 40 ms stall per answer on
    // loopback) and close a connection after 5 requests; both are set here
    // to what quickserve does, so that the comparison is of the servers.
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(1'000'000);
    server.Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(answer), "text/plain; charset=UTF-8");
    });
    int port = server.bind_to_any_port("127.0.0.1");
    if (port < 0) {
        std::cerr << "cpp-httplib could not bind\n";
        return 1;
    }
    std::cout << port << std::endl;
    std::thread listener([&] { server.listen_after_bind(); });
    wait_for_end_of_input();
    server.stop();
    listener.join();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string_view kind = argc > 1 ? argv[1] : "";
    if (kind == "quickserve")
        return run_quickserve(argc > 2 ? std::max(1, std::atoi(argv[2])) : 1);
    if (kind == "httplib")
        return run_httplib();
    std::cerr << "usage: quickserve_bench_server quickserve|httplib\n";
    return 2;
}
