#pragma once

// One raw HTTP/1.1 exchange with a loopback server: the request's bytes as
// given, the answer read to its end with a chunked body joined.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kesmo::app::testing {

struct HttpAnswer {
    int status = 0;
    std::map<std::string, std::string> headers; // lower-case names
    std::string body;
    [[nodiscard]] std::string header(const std::string& name) const {
        auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    }
    [[nodiscard]] bool has(const std::string& name) const { return headers.contains(name); }
};

inline int connect_to(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends the bytes as they are and reads the answer to the end.
inline HttpAnswer http_exchange(std::uint16_t port, std::string_view request) {
    const int fd = connect_to(port);
    EXPECT_GE(fd, 0);
    if (fd < 0)
        return {};
    EXPECT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    std::string raw;
    char buffer[65536];
    while (true) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        raw.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    HttpAnswer answer;
    const std::size_t head_end = raw.find("\r\n\r\n");
    EXPECT_NE(head_end, std::string::npos) << raw;
    if (head_end == std::string::npos)
        return answer;
    std::string_view head(raw.data(), head_end);
    answer.status = std::stoi(std::string(head.substr(9, 3)));
    head.remove_prefix(std::min(head.size(), head.find("\r\n") + 2));
    while (!head.empty()) {
        const std::size_t end = std::min(head.size(), head.find("\r\n"));
        const std::string_view line = head.substr(0, end);
        const std::size_t colon = line.find(':');
        std::string name(line.substr(0, colon));
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        answer.headers[name] = std::string(line.substr(colon + 2));
        head.remove_prefix(std::min(head.size(), end + 2));
    }
    answer.body = raw.substr(head_end + 4);
    if (answer.header("transfer-encoding") == "chunked") {
        std::string body;
        std::string_view rest = answer.body;
        while (true) {
            const std::size_t line = rest.find("\r\n");
            const std::size_t size = std::stoul(std::string(rest.substr(0, line)), nullptr, 16);
            if (size == 0)
                break;
            body += rest.substr(line + 2, size);
            rest.remove_prefix(line + 2 + size + 2);
        }
        answer.body = std::move(body);
    }
    return answer;
}

} // namespace kesmo::app::testing
