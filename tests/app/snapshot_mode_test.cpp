// Kesmo run as a child process in its snapshot mode.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <kesmo/json/json.hpp>
#include <kesmo/mcp/protocol/dispatch.hpp>

#include "../project/storage/files_test_support.hpp"

extern char** environ;

namespace kesmo::app {
namespace {

namespace fs = std::filesystem;
using project::testing::names_in;

struct ProgramRun {
    int status = -1;
    std::string err;
};

// Runs Kesmo with the arguments in `folder`, standard error captured.
ProgramRun run_kesmo(const std::vector<std::string>& arguments, const fs::path& folder) {
    const fs::path err_file = folder / ".kesmo-stderr";
    std::vector<std::string> words{KESMO_PROGRAM};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = 0;
    ProgramRun run;
    if (posix_spawn(&pid, KESMO_PROGRAM, &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream err(err_file);
    run.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    fs::remove(err_file);
    return run;
}

std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

unsigned mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

// An application the protocol methods without tools never reach.
struct NoApplication : mcp::Application {
    mcp::ToolOutcome execute_tool(std::string_view, const json::Value&) override {
        return fail("no tools here");
    }
    json::Value list_resources() override { return nullptr; }
    json::Value resource_templates() override { return nullptr; }
    std::expected<json::Value, mcp::RpcError> read_resource(const json::Value&) override {
        return std::unexpected(mcp::RpcError{0, "no resources"});
    }
};

json::Value answer(const char* method) {
    static const mcp::ToolCatalogue catalogue = mcp::load_tool_catalogue(mcp::tool_groups());
    NoApplication application;
    auto request =
        json::parse(std::string(R"({"jsonrpc":"2.0","id":1,"method":")") + method + "\"}");
    auto reply = mcp::dispatch_jsonrpc(std::move(*request), catalogue, application);
    return *reply->find("result");
}

class SnapshotMode : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kesmo-snapshot-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { fs::remove_all(m_folder); }

    fs::path m_folder;
};

TEST_F(SnapshotMode, WritesOneCompactObjectOfTheCatalogue) {
    const fs::path target = m_folder / "a" / "b" / "snap.json";
    const ProgramRun run = run_kesmo({"-mcp-snapshot", target.string()}, m_folder);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");

    const std::string text = read_file(target);
    auto snapshot = json::parse(text);
    ASSERT_TRUE(snapshot) << snapshot.error().message;
    EXPECT_EQ(text, json::write_compact(*snapshot)); // compact, no final line break
    ASSERT_TRUE(snapshot->is_object());
    EXPECT_EQ(snapshot->as_object().size(), 2u);
    EXPECT_EQ(*snapshot->find("initialize"), answer("initialize"));
    EXPECT_EQ(*snapshot->find("tools"), *answer("tools/list").find("tools"));
    EXPECT_EQ(snapshot->find("tools")->as_array().size(), 78u);

    // Owner-only, as every file this writer makes; no temporary file left.
    EXPECT_EQ(mode_of(target), 0600u);
    EXPECT_EQ(mode_of(m_folder / "a"), 0700u);
    EXPECT_EQ(mode_of(m_folder / "a" / "b"), 0700u);
    EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"snap.json"});
}

TEST_F(SnapshotMode, ReplacesAnExistingFile) {
    const fs::path target = m_folder / "snap.json";
    std::ofstream(target) << "old";
    const ProgramRun run = run_kesmo({"-mcp-snapshot", "snap.json"}, m_folder);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(json::parse(read_file(target)));
}

TEST_F(SnapshotMode, WithoutAPathStopsWithStatus101) {
    const ProgramRun run = run_kesmo({"-mcp-snapshot"}, m_folder);
    EXPECT_EQ(run.status, 101);
    EXPECT_NE(run.err.find("provide an MCP snapshot path"), std::string::npos) << run.err;
}

TEST_F(SnapshotMode, AnUnwritableTargetStopsWithTheReason) {
    std::ofstream(m_folder / "file") << "x";
    fs::create_directory(m_folder / "folder");
    struct Row {
        std::string target;
        std::string reason;
    };
    const Row rows[] = {
        {(m_folder / "file" / "snap.json").string(), "write MCP snapshot: Cannot create folder " +
                                                         (m_folder / "file").string() +
                                                         ": Not a directory"},
        {(m_folder / "folder").string(), "write MCP snapshot: Cannot replace " +
                                             (m_folder / "folder").string() + ": Is a directory"},
        {"", "write MCP snapshot: Missing settings directory"},
        {"/", "write MCP snapshot: Missing settings directory"},
    };
    for (const Row& row : rows) {
        const ProgramRun run = run_kesmo({"-mcp-snapshot", row.target}, m_folder);
        EXPECT_EQ(run.status, 101) << row.target;
        EXPECT_NE(run.err.find(row.reason), std::string::npos) << run.err;
    }
    // The failed write left no temporary file behind.
    EXPECT_TRUE(fs::is_empty(m_folder / "folder"));
    EXPECT_EQ(names_in(m_folder), (std::vector<std::string>{"file", "folder"}));
}

TEST_F(SnapshotMode, AfterAModeWritesTheSnapshotAndRunsNothingElse) {
    std::ofstream(m_folder / "in.kesmo") << "{}";
    const ProgramRun run =
        run_kesmo({"--export-html5", "in.kesmo", "out", "-mcp-snapshot", "s.json"}, m_folder);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(names_in(m_folder), (std::vector<std::string>{"in.kesmo", "s.json"}));
}

} // namespace
} // namespace kesmo::app
