// The endpoint's life cycle: owner lock, the two records and their claim
// rules, the fallback port, the port move and the cleaner.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <kesmo/mcp/endpoint/discovery.hpp>

#include "endpoint_support.hpp"

namespace kesmo::mcp {
namespace {

namespace fs = std::filesystem;
using testing::CountingApplication;
using testing::eventually;
using testing::RawConnection;
using testing::RefusingPort;

const std::string token = "00112233445566778899aabbccddeeff";

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return std::move(text).str();
}

void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

unsigned mode_of(const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 0777;
}

// A port on which nothing listens (bound once, then closed).
std::uint16_t closed_port() {
    auto listener = quickserve::bind_tcp_listener({quickserve::SocketAddress::ipv4_loopback(0)});
    return listener ? listener->address().port() : 1;
}

std::string record_of(int pid, const std::string& url, const std::string& record_token) {
    return R"({"authToken":")" + record_token + R"(","pid":)" + std::to_string(pid) +
           R"(,"protocolVersion":"2025-03-26","url":")" + url + R"(","version":"1.0.0"})";
}

class Discovery : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kesmo-discovery-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        data = root / "data" / "com.brenx.kesmo";
        shared = root / "data" / "Brenx" / "Kesmo Studio" / "mcp-server.json";
    }
    void TearDown() override { fs::remove_all(root); }

    Result<std::unique_ptr<EndpointRegistration>> start(std::uint16_t port = 0,
                                                        bool with_shared = true) {
        EndpointStart start;
        start.port = port;
        start.token = token;
        start.target = target();
        start.data_folder = data;
        if (with_shared)
            start.shared_record = shared;
        return start_endpoint(std::move(start));
    }
    DispatchTarget target() {
        return {application,
                std::make_shared<const ToolCatalogue>(load_tool_catalogue(tool_groups()))};
    }

    fs::path root, data, shared;
    std::shared_ptr<CountingApplication> application = std::make_shared<CountingApplication>();
};

TEST_F(Discovery, RecordsAreCompactPrivateAndRemovedOnStop) {
    auto registration = start();
    ASSERT_TRUE(registration) << registration.error().message;
    const std::string url = (*registration)->url();
    EXPECT_EQ(url, "http://127.0.0.1:" + std::to_string((*registration)->port()) + "/mcp");
    const std::string expected = record_of(::getpid(), url, token);
    for (const fs::path& path : {data / "mcp-server.json", shared}) {
        SCOPED_TRACE(path.string());
        EXPECT_EQ(read_file(path), expected);
        EXPECT_EQ(mode_of(path), 0600u);
        EXPECT_EQ(mode_of(path.parent_path()), 0700u);
    }
    EXPECT_EQ(mode_of(data / "mcp-server.lock"), 0600u);

    // A second start on the same data folder touches nothing of the first.
    auto second = start();
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message, "Another Kesmo Studio instance owns this MCP endpoint");
    EXPECT_EQ(read_file(shared), expected);
    EXPECT_EQ(read_file(data / "mcp-server.json"), expected);

    registration->reset();
    EXPECT_FALSE(fs::exists(data / "mcp-server.json"));
    EXPECT_FALSE(fs::exists(shared));
    EXPECT_TRUE(fs::exists(data / "mcp-server.lock"));
    EXPECT_FALSE(RawConnection(static_cast<std::uint16_t>(std::stoi(url.substr(17)))).connected);
    // The lock went with the endpoint.
    EXPECT_TRUE(start());
}

TEST_F(Discovery, StopDeletesOnlyRecordsThatStillNameIt) {
    auto registration = start();
    ASSERT_TRUE(registration);
    const std::string other = record_of(::getpid() + 1, (*registration)->url(), token);
    write_file(shared, other);
    registration->reset();
    EXPECT_EQ(read_file(shared), other);
}

TEST_F(Discovery, SharedRecordOfADeadEndpointIsReplacedALiveOneKept) {
    const RefusingPort refusing;
    ASSERT_NE(refusing.port(), 0);
    const std::string dead =
        record_of(1, "http://127.0.0.1:" + std::to_string(refusing.port()) + "/mcp", "x");
    write_file(shared, dead);
    {
        auto registration = start();
        ASSERT_TRUE(registration);
        EXPECT_EQ(read_file(shared), record_of(::getpid(), (*registration)->url(), token));
    }

    // A live listener owns the record: left alone, and re-made by us within
    // about a second once it is gone.
    auto live = quickserve::bind_tcp_listener({quickserve::SocketAddress::ipv4_loopback(0)});
    ASSERT_TRUE(live);
    const std::string owned =
        record_of(1, "http://127.0.0.1:" + std::to_string(live->address().port()) + "/mcp", "x");
    write_file(shared, owned);
    auto registration = start();
    ASSERT_TRUE(registration);
    EXPECT_EQ(read_file(shared), owned);
    fs::remove(shared);
    const std::string ours = record_of(::getpid(), (*registration)->url(), token);
    EXPECT_TRUE(eventually([&] { return read_file(shared) == ours; }));
}

TEST_F(Discovery, RecordsThatCannotBeToldDeadStay) {
    const RefusingPort refusing;
    ASSERT_NE(refusing.port(), 0);
    const std::uint16_t port = refusing.port();
    const std::vector<std::string> records = {
        "not json",
        record_of(1, "http://localhost:" + std::to_string(port) + "/mcp", "x"),
        record_of(1, "http://10.1.2.3:" + std::to_string(port) + "/mcp", "x"),
        record_of(1, "http://127.0.0.1:" + std::to_string(port) + "/other", "x"),
        R"({"pid":1})",
    };
    for (const std::string& record : records) {
        SCOPED_TRACE(record);
        write_file(shared, record);
        clean_discovery_files({shared});
        EXPECT_EQ(read_file(shared), record);
        auto registration = start();
        ASSERT_TRUE(registration);
        EXPECT_EQ(read_file(shared), record);
    }
    // The cleaner deletes a record whose port refuses, and only that one.
    const fs::path runtime = data / "mcp-server.json";
    write_file(runtime, record_of(1, "http://127.0.0.1:" + std::to_string(port) + "/mcp", "x"));
    write_file(shared, "not json");
    clean_discovery_files({runtime, shared, root / "missing.json"});
    EXPECT_FALSE(fs::exists(runtime));
    EXPECT_TRUE(fs::exists(shared));
}

TEST_F(Discovery, TakenPortFallsBackToAFreeOne) {
    auto held = quickserve::bind_tcp_listener({quickserve::SocketAddress::ipv4_loopback(0)});
    ASSERT_TRUE(held);
    auto registration = start(held->address().port());
    ASSERT_TRUE(registration) << registration.error().message;
    EXPECT_NE((*registration)->port(), held->address().port());
    EXPECT_NE(read_file(shared).find(":" + std::to_string((*registration)->port()) + "/mcp"),
              std::string::npos);
}

TEST_F(Discovery, MovedEndpointTakesTheRecordsAndTheOldPortRefuses) {
    auto registration = start();
    ASSERT_TRUE(registration);
    const std::uint16_t old_port = (*registration)->port();
    const std::uint16_t new_port = closed_port();
    auto moved = move_endpoint(**registration, new_port, target());
    ASSERT_TRUE(moved) << moved.error().message;
    EXPECT_EQ((*moved)->port(), new_port);
    const std::string record = record_of(::getpid(), (*moved)->url(), token);
    registration->reset();
    EXPECT_EQ(read_file(shared), record);
    EXPECT_EQ(read_file(data / "mcp-server.json"), record);
    EXPECT_FALSE(RawConnection(old_port).connected);
    RawConnection connection(new_port);
    ASSERT_TRUE(connection.connected);
    connection.send("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(new_port) +
                    "\r\nAuthorization: Bearer " + token + "\r\nContent-Length: 2\r\n\r\n{}");
    EXPECT_EQ(connection.receive().status, 400);
    // The owner lock stayed held throughout.
    EXPECT_FALSE(start());

    // A port that cannot be had leaves the current endpoint as it was.
    auto held = quickserve::bind_tcp_listener({quickserve::SocketAddress::ipv4_loopback(0)});
    ASSERT_TRUE(held);
    EXPECT_FALSE(move_endpoint(**moved, held->address().port(), target()));
    EXPECT_EQ(read_file(shared), record);
}

TEST(DiscoveryWriter, WritesOnlyWhereNothingIs) {
    std::string pattern = (fs::temp_directory_path() / "kesmo-writer-XXXXXX").string();
    const fs::path root = ::mkdtemp(pattern.data());
    const fs::path path = root / "a" / "b" / "record.json";
    ASSERT_TRUE(write_discovery_if_missing(path, json::Object{{"x", true}}));
    EXPECT_EQ(read_file(path), R"({"x":true})");
    EXPECT_EQ(mode_of(path), 0600u);
    EXPECT_EQ(mode_of(root / "a"), 0700u);
    ASSERT_TRUE(write_discovery_if_missing(path, json::Object{{"x", false}}));
    EXPECT_EQ(read_file(path), R"({"x":true})");
    EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()),
              1);
    auto bare = write_discovery_if_missing("record.json", json::Value(nullptr));
    ASSERT_FALSE(bare);
    EXPECT_EQ(bare.error().message, "Missing discovery directory");
    fs::remove_all(root);
}

} // namespace
} // namespace kesmo::mcp
