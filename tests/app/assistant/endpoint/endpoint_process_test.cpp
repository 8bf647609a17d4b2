// Kesmo run as a program with the endpoint: its records, a second owner on
// the same data folder, stopping, and the records a killed run leaves.

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <regex>
#include <thread>
#include <tuple>

#include <gtest/gtest.h>

#include <kesmo/json/json.hpp>
#include <kesmo/project/storage/recovery_journal.hpp>

#include "endpoint_support.hpp"
#include "support/test_support.hpp"

namespace kesmo::app {
namespace {

namespace fs = std::filesystem;
using mcp::testing::eventually;
using mcp::testing::RawConnection;
using testing::Child;
using testing::read_file;
using testing::TempHome;
using testing::write_file;

// The macro must expand to a string holding the path of the built program; it is the first word of
// the command line of the runs below, and under strace it follows the tracer's own options.
const std::string program = KESMO_PROGRAM;
// Without a terminal the agreement is accepted on the command line.
const std::string accept = "--accept-agreement";
using Environment = std::map<std::string, std::string>;

// The program publishes one record text in two places. The tests wait on one of the two and
// compare the other with it, so both paths are worked out from the same TempHome and travel
// together.
struct Records {
    fs::path runtime;
    fs::path shared;
};

// Works out the paths without touching the disk, so it can be called before any run has made the
// folders. Neither file has to exist.
Records records_of(const TempHome& home) {
    return {home.app_data() / "mcp-server.json",
            home.data / "Brenx" / "Kesmo Studio" / "mcp-server.json"};
}

// As the settings writer leaves it: the folder owner-only.
void set_enabled_in(const fs::path& ini, bool enabled, std::uint16_t port = 0) {
    // The folder is created first because it may not exist before the first run, and its mode is
    // replaced rather than added to, so the umask of the test run has no say. The first test below
    // requires 0700 on the folder that holds the ini.
    fs::create_directories(ini.parent_path());
    fs::permissions(ini.parent_path(), fs::perms::owner_all, fs::perm_options::replace);
    // The text holds this one section and no AuthToken line. With the defaults it reads
    // "[MCPServer]", "Enabled=true", "Port=0", each line ending in CR LF. As no fixed port is
    // named here, the tests learn the port in use from the published record.
    write_file(ini, std::string("[MCPServer]\r\nEnabled=") + (enabled ? "true" : "false") +
                        "\r\nPort=" + std::to_string(port) + "\r\n");
}
// Writes the settings of the run's ordinary data folder. A test with a second data folder calls
// set_enabled_in with that folder's own ini path.
void set_enabled(const TempHome& home, bool enabled, std::uint16_t port = 0) {
    set_enabled_in(home.ini(), enabled, port);
}

// Gives 0 when the text is not JSON or has no url, so a polling caller can treat 0 as not ready
// yet and try again. A url without digits after its last colon would make std::stoi throw.
std::uint16_t port_of(const std::string& record) {
    auto value = json::parse(record);
    if (!value || value->find("url") == nullptr)
        return 0;
    const std::string url = value->find("url")->as_string();
    return static_cast<std::uint16_t>(std::stoi(url.substr(url.rfind(':') + 1)));
}

// What a client reads from a discovery record's text: its token and port.
struct Endpoint {
    // The order of the two members matters: tests unpack an Endpoint as [token, port], so swapping
    // them would change what those names are bound to.
    std::string token;
    std::uint16_t port = 0;
};
// A record that does not parse gives an empty token and port 0 instead of failing here, so callers
// check the token or wait until the record has a port.
Endpoint endpoint_of(const std::string& record) {
    auto value = json::parse(record);
    const json::Value* token = value ? value->find("authToken") : nullptr;
    return {token != nullptr ? token->as_string() : std::string(), port_of(record)};
}

// Keeps the port named by a killed run's records refusing while it lives,
// so that the next start finds that endpoint dead. In a parallel run another
// test's listener can take a freed port, and records whose port answers are
// rightly kept; when that happened already, the records go.
class DeadEndpoint {
public:
    // The port is taken from the shared record, so the object has to be made after the run was
    // killed and before the next start writes its own record. Declare it before the next Child in
    // the same scope: locals are destroyed in reverse order, so the port then stays held until
    // that Child is gone.
    explicit DeadEndpoint(const Records& records) {
        const std::uint16_t port = port_of(read_file(records.shared));
        if (port != 0)
            m_held.emplace(port);
        // Holding has failed when there was no port to hold or when the holder ended up on another
        // one. Both records are then removed, with errors ignored since either may be missing
        // already, and the next start finds no record instead of one whose port answers.
        if (!m_held || m_held->port() != port) {
            // Said, so that a run where this happened shows it.
            std::fprintf(stderr, "[ port ] %u was taken before it could be held\n", port);
            std::error_code error;
            fs::remove(records.shared, error);
            fs::remove(records.runtime, error);
        }
    }

private:
    // Optional because a holder is made only for a port other than 0; it releases the port when
    // this object goes.
    std::optional<mcp::testing::RefusingPort> m_held;
};

TEST(KesmoEndpoint, PublishesPrivateRecordsAndAnswersItsToken) {
    TempHome home;
    set_enabled(home, true);
    const Records records = records_of(home);
    Child kesmo({program, accept}, home.root);
    // The records appear some time after the process starts, so the test polls for the shared one.
    // An ASSERT ends the test here, since each later step needs the record's token and port.
    ASSERT_TRUE(eventually([&] { return fs::exists(records.shared); })) << kesmo.stderr_so_far();

    const std::string shared = read_file(records.shared);
    // The runtime record is read once, without polling, as soon as the shared one is there. The
    // test thus also requires that the runtime record is complete by the time the shared one can
    // be seen.
    EXPECT_EQ(read_file(records.runtime), shared);
    // The keys stand in alphabetical order with no spaces between them, and regex_match has to
    // cover the whole text, so an added key, another order or a trailing newline fails the test.
    // The one group catches the 32 hexadecimal digits of the token.
    const std::regex form(R"re(\{"authToken":"([0-9a-f]{32})","pid":\d+,)re"
                          R"re("protocolVersion":"2025-03-26",)re"
                          R"re("url":"http://127\.0\.0\.1:\d+/mcp","version":"1\.0\.0"\})re");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(shared, match, form)) << shared;
    const std::string token = match[1].str();
    // The token in the record must also stand in the settings file, on a line of its own ending in
    // CR LF. The ini written by set_enabled had no such line, so the program has added it by now.
    EXPECT_NE(read_file(home.ini()).find("AuthToken=" + token + "\r\n"), std::string::npos);
    // These files hold the token or guard its owner, so each must be readable and writable by its
    // owner alone, in a folder that nobody else can enter.
    for (const fs::path& path :
         {records.shared, records.runtime, home.app_data() / "mcp-server.lock", home.ini()}) {
        EXPECT_EQ(testing::mode_of(path), 0600u) << path;
        EXPECT_EQ(testing::mode_of(path.parent_path()), 0700u) << path;
    }

    const std::uint16_t port = port_of(shared);
    RawConnection connection(port);
    const std::string body = R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})";
    // The request is put together by hand so that its exact bytes are known. Content-Length counts
    // the bytes of the body, and the empty line before the body ends the headers.
    connection.send("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                    "\r\nAuthorization: Bearer " + token +
                    "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    const auto reply = connection.receive();
    EXPECT_EQ(reply.status, 200);
    EXPECT_NE(reply.body.find("\"name\":\"new_project\""), std::string::npos) << reply.body;

    // A second process on the same data folder (its own instance socket).
    const fs::path other_runtime = home.root / "run2";
    fs::create_directories(other_runtime);
    fs::permissions(other_runtime, fs::perms::owner_all, fs::perm_options::replace);
    // The ini is kept as it is now, with the token in it, to show below that the refused process
    // does not write its own settings over the owner's.
    const std::string ini = read_file(home.ini());
    {
        Environment env;
        // The runtime folder is the one variable this run sets. The data folder stays shared, so
        // the two processes meet at the endpoint's lock and not at the instance socket, where the
        // second start would hand over to the first.
        env["XDG_RUNTIME_DIR"] = other_runtime.string();
        Child second({program, accept}, home.root, env);
        EXPECT_TRUE(eventually([&] {
            return second.stderr_so_far().find(
                       "MCP: Another Kesmo Studio instance owns this MCP endpoint\n") !=
                   std::string::npos;
        })) << second.stderr_so_far();
        // The second process is ended before the records are compared, so the checks below also
        // cover its way out: a process that does not own the endpoint must not remove the owner's
        // records when it quits.
        second.signal(SIGTERM);
        second.wait();
    }
    EXPECT_EQ(read_file(records.shared), shared);
    EXPECT_EQ(read_file(records.runtime), shared);
    EXPECT_EQ(read_file(home.ini()), ini);

    // Ending removes the records, and the port is closed.
    kesmo.signal(SIGTERM);
    // Waiting comes before the checks on the files, because the records are removed while the
    // process is ending. A status of 0 shows that SIGTERM led to an orderly quit and not to death
    // by the signal.
    EXPECT_EQ(kesmo.wait().status, 0);
    EXPECT_FALSE(fs::exists(records.shared));
    EXPECT_FALSE(fs::exists(records.runtime));
    EXPECT_FALSE(RawConnection(port).connected);
}

TEST(KesmoEndpoint, RecordsOfAKilledRunAreCleanedOrReplaced) {
    TempHome home;
    const Records records = records_of(home);
    // Starts the program with the endpoint on, waits for its record and kills it with SIGKILL,
    // which a process cannot catch, so no tidying runs. The record is read again after the process
    // is gone, to prove that it really was left behind, and is returned for comparison with the
    // next one.
    auto killed_run = [&] {
        set_enabled(home, true);
        Child kesmo({program, accept}, home.root);
        EXPECT_TRUE(eventually([&] { return fs::exists(records.shared); }));
        const std::string record = read_file(records.shared);
        kesmo.signal(SIGKILL);
        kesmo.wait();
        EXPECT_EQ(read_file(records.shared), record);
        return record;
    };

    killed_run();
    set_enabled(home, false);
    {
        // The port is held before the disabled run starts and released after it ends. Records
        // whose port answers are kept, so a listener of another test on that port would make the
        // wait below fail.
        const DeadEndpoint dead(records);
        Child disabled({program, accept}, home.root);
        // With the endpoint off there is no new record to wait for; the sign of success is that
        // both old files are gone.
        EXPECT_TRUE(eventually([&] {
            return !fs::exists(records.shared) && !fs::exists(records.runtime);
        })) << disabled.stderr_so_far();
    }

    const std::string stale = killed_run();
    const DeadEndpoint dead(records);
    set_enabled(home, true);
    Child next({program, accept}, home.root);
    EXPECT_TRUE(eventually([&] {
        // Existence alone proves nothing here, because the killed run's record is still in place.
        // The text must differ from the old one, and the runtime copy must match it, since the two
        // files are replaced one after the other and a poll can fall between them.
        return fs::exists(records.shared) && read_file(records.shared) != stale &&
               read_file(records.runtime) == read_file(records.shared);
    })) << next.stderr_so_far();
    // The new record must name a port that is really being listened on, which tells a fresh record
    // from one that was merely rewritten.
    EXPECT_TRUE(RawConnection(port_of(read_file(records.shared))).connected);
}

// One tools/call over a fresh connection; the text and error mark of its result.
std::string tool_request(std::uint16_t port, const std::string& token, const std::string& name,
                         const std::string& arguments) {
    // The name and the arguments are pasted in as they are. The arguments have to be JSON text
    // already, and a path within them must not need escaping. With name "undo" and arguments "{}"
    // the body ends in "params":{"name":"undo","arguments":{}}}.
    const std::string body = R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":")" +
                             name + R"(","arguments":)" + arguments + "}}";
    return "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nAuthorization: Bearer " + token +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The first half of the pair is true for an error, so a successful call is one whose first is
// false. A reply that is not JSON or carries no result, such as a refusal at the HTTP or JSON-RPC
// level, becomes an error with the text "no result", which endpoint_once_up uses to tell that the
// endpoint is not answering calls yet.
std::pair<bool, std::string> call_tool(std::uint16_t port, const std::string& token,
                                       const std::string& name,
                                       const std::string& arguments = "{}") {
    RawConnection connection(port);
    connection.send(tool_request(port, token, name, arguments));
    auto reply = json::parse(connection.receive().body);
    const json::Value* result = reply ? reply->find("result") : nullptr;
    if (result == nullptr)
        return {true, "no result"};
    // Relies on the shape of a tool result: an isError member and a content array whose first
    // entry has a text. The pointers are not checked, so a result without them would crash the
    // test instead of failing it.
    return {result->find("isError")->is_true(),
            result->find("content")->as_array()[0].find("text")->as_string()};
}

TEST(KesmoEndpoint, ToolsFindTheOpenDocument) {
    TempHome home;
    set_enabled(home, true);
    const fs::path project = home.root / "Two.kesmo";
    // The tests work on a copy in the temporary home, so that a save or a backup cannot change the
    // fixture, which later serves as the unchanged text to compare with.
    fs::copy_file(std::string(KESMO_FIXTURES) + "/app/documents/Two.kesmo", project);
    const Records records = records_of(home);
    Child kesmo({program, accept, project.string()}, home.root);
    ASSERT_TRUE(eventually([&] { return fs::exists(records.shared); })) << kesmo.stderr_so_far();
    const std::string record = read_file(records.shared);
    const auto [token, port] = endpoint_of(record);
    ASSERT_FALSE(token.empty()) << record;

    // The answer describes the document opened at start-up.
    std::pair<bool, std::string> info;
    // Two answers mean that the document is still on its way: "Editor is loading" and a text that
    // starts with "No project". Another error ends the wait and is shown by the ASSERT below,
    // instead of being polled until the time is up.
    EXPECT_TRUE(eventually([&] {
        info = call_tool(port, token, "get_project_info");
        return info.second != "Editor is loading" && info.second.find("No project") != 0;
    })) << info.second
        << kesmo.stderr_so_far();
    ASSERT_FALSE(info.first) << info.second;
    const auto described = json::parse(info.second);
    ASSERT_TRUE(described) << info.second;
    EXPECT_EQ(described->find("name")->as_string(), "Two");
    // The name and the count come from the fixture, so this shows that the file named on the
    // command line was read and not just that some document is open.
    EXPECT_EQ(described->find("scene_count")->as_integer(), 2);
    // The program's editor page stand-in answers the pending-edit flush, so
    // a document tool succeeds instead of failing after its wait, even when
    // asked the moment the page's token appears.
    const auto selection = call_tool(port, token, "get_selection");
    EXPECT_FALSE(selection.first) << selection.second << kesmo.stderr_so_far();
    // No export was started in this run, so the status has to be idle, and the answer is compared
    // as whole text.
    EXPECT_EQ(call_tool(port, token, "get_video_export_status"),
              std::make_pair(false, std::string(R"({"status":"idle"})")));
    // Opening the project and asking about it must not write to it, so the file still equals the
    // fixture byte for byte.
    EXPECT_EQ(read_file(project),
              read_file(std::string(KESMO_FIXTURES) + "/app/documents/Two.kesmo"));
}

TEST(KesmoEndpoint, AKilledSaveLeavesTheOldFileAndTheNextStartTakesOver) {
    TempHome home;
    set_enabled(home, true);
    const std::string fixture = std::string(KESMO_FIXTURES) + "/app/documents/Two.kesmo";
    const fs::path project = home.root / "Two" / "Two.kesmo";
    // The resource folder takes the manifest's name with "_res" in place of the extension, and
    // stands beside it: Two.kesmo goes with Two_res.
    fs::create_directories(project.parent_path() / "Two_res");
    fs::copy_file(fixture, project);
    const fs::path hold = home.root / "hold";
    const Records records = records_of(home);
    Environment env;
    // The variable names a file that the program creates once its save has stopped between two
    // writes. The file's appearance is the signal to kill, so the kill does not depend on timing.
    env["KESMO_TEST_HOLD_SAVE"] = hold.string();
    std::string stale;
    {
        Child kesmo({program, accept, project.string()}, home.root, env);
        ASSERT_TRUE(eventually([&] { return fs::exists(records.shared); }))
            << kesmo.stderr_so_far();
        stale = read_file(records.shared);
        const auto [token, port] = endpoint_of(stale);
        // A get_project_info call that is no error means that the document is loaded. An element
        // added before that would have no scene to go into.
        ASSERT_TRUE(eventually([&] { return !call_tool(port, token, "get_project_info").first; }))
            << kesmo.stderr_so_far();
        ASSERT_FALSE(
            call_tool(port, token, "add_element", R"({"scene_id":1,"type":"rectangle"})").first);
        // The save is held between its writes; the process dies there.
        RawConnection saving(port);
        // The request is sent without reading a reply. The save is held and never answers, so
        // call_tool would sit waiting for it and the kill below would not be reached.
        saving.send(tool_request(port, token, "save_project", "{}"));
        ASSERT_TRUE(eventually([&] { return fs::exists(hold); })) << kesmo.stderr_so_far();
        kesmo.signal(SIGKILL);
        kesmo.wait();
    }
    // The save was cut off before its end, so the project must still have its old bytes, not a
    // part of the new ones.
    EXPECT_EQ(read_file(project), read_file(fixture));

    // The next start claims the record and the lock, and saves whole.
    fs::remove(hold);
    const DeadEndpoint dead(records);
    // This run gets no hold variable, so its save goes through to the end. The old record is still
    // on disk, which is why the wait compares with `stale` instead of asking for existence.
    Child next({program, accept, project.string()}, home.root);
    ASSERT_TRUE(eventually([&] {
        return fs::exists(records.shared) && read_file(records.shared) != stale &&
               read_file(records.runtime) == read_file(records.shared);
    })) << next.stderr_so_far();
    const std::string record = read_file(records.shared);
    const auto [token, port] = endpoint_of(record);
    ASSERT_TRUE(eventually([&] { return !call_tool(port, token, "get_project_info").first; }));
    ASSERT_FALSE(
        call_tool(port, token, "add_element", R"({"scene_id":1,"type":"rectangle"})").first);
    const auto saved = call_tool(port, token, "save_project");
    EXPECT_FALSE(saved.first) << saved.second;
    // The two checks belong together: the bytes have changed, so the save did write, and they
    // parse as JSON, so the file is whole.
    EXPECT_NE(read_file(project), read_file(fixture));
    EXPECT_TRUE(json::parse(read_file(project)));
}

// The endpoint of a run on the data folder whose shared record is given,
// once its record has replaced `stale` and it answers.
Endpoint endpoint_once_up(Child& kesmo, const fs::path& record, const std::string& stale = "") {
    std::string text;
    EXPECT_TRUE(eventually(
        [&] {
            // The error code form of exists is used because the path is probed while another
            // process is still making the folders; a failed probe counts as not there yet.
            std::error_code error;
            if (!fs::exists(record, error))
                return false;
            text = read_file(record);
            return text != stale && port_of(text) != 0;
        },
        std::chrono::seconds(60)))
        << kesmo.stderr_so_far();
    const Endpoint endpoint = endpoint_of(text);
    EXPECT_TRUE(eventually(
        [&] {
            // An error result is good enough here. The question is whether tool calls are
            // answered, not whether a document is open, so callers still wait for project_name
            // themselves.
            return call_tool(endpoint.port, endpoint.token, "list_scripts").second != "no result";
        },
        std::chrono::seconds(60)))
        << kesmo.stderr_so_far();
    return endpoint;
}

// A failure is returned as a text starting with "error ", so it cannot be mistaken for the name
// "Two" or for the empty name of a new project. Callers can therefore poll with a plain
// comparison.
std::string project_name(const Endpoint& endpoint) {
    const auto [is_error, text] = call_tool(endpoint.port, endpoint.token, "get_project_info");
    const auto value = json::parse(text);
    return !is_error && value && value->find("name") ? value->find("name")->as_string()
                                                     : "error " + text;
}

// Two instances of one user on their own data folders: the project stays
// with the one that opened it until that one quits or is killed. Without
// a runtime folder each data folder has an instance of its own, and both
// keep their project locks in the one cache folder.
TEST(KesmoEndpoint, AProjectOpenInAnotherInstanceIsRefusedUntilThatOneEnds) {
    TempHome home;
    set_enabled(home, true);
    const fs::path project = home.root / "Two" / "Two.kesmo";
    fs::create_directories(project.parent_path() / "Two_res");
    fs::copy_file(std::string(KESMO_FIXTURES) + "/app/documents/Two.kesmo", project);
    // The path goes into the JSON text unescaped, which holds as long as the temporary folder's
    // name has no quote or backslash.
    const std::string open_arguments = R"({"path":")" + project.string() + R"("})";
    // The cache folder is named outright so that both instances use the same one. With separate
    // cache folders each would keep locks that the other does not see, and no refusal could be
    // expected.
    const Environment mine_env{{"XDG_RUNTIME_DIR", ""},
                               {"XDG_CACHE_HOME", (home.root / "cache").string()}};
    Environment other = mine_env;
    const fs::path data = home.root / "other-data";
    // This is the one difference between the two environments: another data folder, which
    // therefore needs its own settings file with the endpoint turned on and publishes its own
    // record.
    other["XDG_DATA_HOME"] = data.string();
    set_enabled_in(data / "Brenx" / "Kesmo Studio" / "Kesmo Studio.ini", true);
    const fs::path other_record = data / "Brenx" / "Kesmo Studio" / "mcp-server.json";
    // The refusal names the resolved path, so the expected text is built with fs::canonical; a
    // temporary folder reached through a symbolic link would otherwise not match. The project must
    // exist by then, since canonical fails on a missing path.
    const std::string locked = "Cannot lock " + fs::canonical(project).string() +
                               ". Another editor may have this project open: lock acquisition "
                               "failed because the operation would block";

    std::string stale;
    {
        Child first({program, accept, project.string()}, home.root, mine_env);
        const Endpoint mine = endpoint_once_up(first, records_of(home).shared);
        // The project has to be open in the first instance before the second asks for it. If the
        // second came earlier it could take the lock, and the roles would be reversed.
        ASSERT_TRUE(eventually([&] { return project_name(mine) == "Two"; }))
            << first.stderr_so_far();
        // Read while the first run is alive, because a run that quits removes its record. It is
        // handed to the third start, whose record must be a different one.
        stale = read_file(records_of(home).shared);

        Child second({program, accept}, home.root, other);
        const Endpoint theirs = endpoint_once_up(second, other_record);
        EXPECT_EQ(call_tool(theirs.port, theirs.token, "open_project", open_arguments),
                  std::make_pair(true, locked));
        // Once the first has quit, the project opens there.
        first.signal(SIGTERM);
        EXPECT_EQ(first.wait(20).status, 0) << first.stderr_so_far();
        // The call is made once, without polling: as soon as the first process has ended, its lock
        // must be gone.
        const auto opened = call_tool(theirs.port, theirs.token, "open_project", open_arguments);
        EXPECT_FALSE(opened.first) << opened.second;
        EXPECT_EQ(project_name(theirs), "Two");

        // Now the first's data folder is refused, until the second is killed.
        Child again({program, accept}, home.root, mine_env);
        const Endpoint back = endpoint_once_up(again, records_of(home).shared, stale);
        EXPECT_EQ(call_tool(back.port, back.token, "open_project", open_arguments),
                  std::make_pair(true, locked));
        // The kill must be followed by the wait, so that the second process is really gone before
        // the project is asked for. A lock that outlived its process would show as the `locked`
        // answer in the call after it.
        second.signal(SIGKILL);
        (void)second.wait(20);
        const auto taken = call_tool(back.port, back.token, "open_project", open_arguments);
        EXPECT_FALSE(taken.first) << taken.second;
        EXPECT_EQ(project_name(back), "Two");
        // The project changed hands three times without an edit or a save, so its bytes must still
        // be those of the fixture.
        EXPECT_EQ(read_file(project),
                  read_file(std::string(KESMO_FIXTURES) + "/app/documents/Two.kesmo"));
    }
}

// A second start on the same data folder hands the project over: the
// first brings its window forward and opens no second session of it. (A
// new project has no name yet.)
TEST(KesmoEndpoint, AHandedOverProjectThatIsOpenComesForward) {
    TempHome home;
    set_enabled(home, true);
    const fs::path project = home.root / "Two" / "Two.kesmo";
    fs::create_directories(project.parent_path() / "Two_res");
    fs::copy_file(std::string(KESMO_FIXTURES) + "/app/documents/Two.kesmo", project);
    Child first({program, accept, project.string()}, home.root);
    const Endpoint endpoint = endpoint_once_up(first, records_of(home).shared);
    ASSERT_TRUE(eventually([&] { return project_name(endpoint) == "Two"; }))
        << first.stderr_so_far();
    // The new project becomes the current document, which the empty name below confirms. Without
    // this step "Two" would be current all along, and its coming forward could not be seen.
    const auto made =
        call_tool(endpoint.port, endpoint.token, "new_project", R"({"width":320,"height":200})");
    ASSERT_FALSE(made.first) << made.second;
    ASSERT_EQ(project_name(endpoint), "");

    // This run gets neither the agreement switch nor a changed environment. It shares the instance
    // socket with the first, passes the path on and ends by itself with status 0.
    const auto handed = testing::run({program, project.string()}, home.root);
    EXPECT_EQ(handed.status, 0) << handed.err;
    EXPECT_TRUE(eventually([&] { return project_name(endpoint) == "Two"; }))
        << project_name(endpoint) << first.stderr_so_far();
    // A second session would have found the project locked.
    EXPECT_EQ(first.stderr_so_far().find("Cannot"), std::string::npos) << first.stderr_so_far();
    // Closing the one session of the project leaves the new one alone.
    EXPECT_EQ(
        call_tool(endpoint.port, endpoint.token, "close_project", R"({"save_changes":false})"),
        std::make_pair(false, std::string(R"({"closed":true,"saved":false})")));
    EXPECT_EQ(project_name(endpoint), "");
}

// A family saved in place by the real program, traced from outside: every
// rename into the project is synced, with its folders, before the project
// file moves in, before the journal goes and before the program ends.
TEST(KesmoEndpoint, AFamilySaveKeepsTheSyncOrderOnTheSystemCalls) {
    TempHome home;
    // Tracing needs the permission to attach to processes, which containers often withhold, and
    // strace may not be installed. A trial run on /bin/true finds this out beforehand, so the test
    // is skipped instead of failing for a reason outside the program.
    if (testing::run({"/usr/bin/strace", "-f", "-o", "/dev/null", "/bin/true"}, home.root).status !=
        0)
        GTEST_SKIP() << "tracing is not permitted here";
    set_enabled(home, true);
    const fs::path folder = home.root / "Family";
    fs::copy(std::string(KESMO_FIXTURES) + "/app/documents/Family", folder,
             fs::copy_options::recursive);
    const fs::path project = folder / "Family.kesmo";
    const fs::path trace = home.root / "trace";
    // The option -f follows threads and child processes, and -y prints the path behind each file
    // descriptor, without which an fsync could not be matched to a file or folder. With -s 4096
    // long strings are not cut. The calls are listed in several forms, as the C library may use
    // rename, renameat or renameat2 for the same request.
    Child traced({"/usr/bin/strace", "-f", "-y", "-s", "4096", "-e",
                  "trace=openat,fsync,fdatasync,rename,renameat,renameat2,unlink,unlinkat,mkdir,"
                  "mkdirat,rmdir",
                  "-o", trace.string(), program, accept, project.string()},
                 home.root);
    const Endpoint endpoint = endpoint_once_up(traced, records_of(home).shared);
    ASSERT_TRUE(
        eventually([&] { return project_name(endpoint) == "Family"; }, std::chrono::seconds(60)))
        << traced.stderr_so_far();
    // The edit gives the save something to write. The comparison of the bytes before and after
    // then shows that the trace covers a real save and not one that had nothing to do.
    const auto added = call_tool(endpoint.port, endpoint.token, "add_element",
                                 R"({"scene_id":1,"type":"rectangle"})");
    ASSERT_FALSE(added.first) << added.second;
    const std::string before = read_file(project);
    const auto saved = call_tool(endpoint.port, endpoint.token, "save_project");
    ASSERT_FALSE(saved.first) << saved.second;
    EXPECT_NE(read_file(project), before);
    // The program itself is told to quit; its tracer ends with it.
    const auto record = json::parse(read_file(records_of(home).shared));
    // The process started by the test is strace, so its own number is no use for the signal. The
    // record holds the number of the program itself, and it must be read now, because quitting
    // removes the record.
    ASSERT_TRUE(record && record->find("pid") && record->find("pid")->as_integer());
    ::kill(static_cast<pid_t>(*record->find("pid")->as_integer()), SIGTERM);
    const auto ended = traced.wait(60);
    // strace ends with the exit status of the program it traced, so 0 here is the program's own
    // status.
    EXPECT_EQ(ended.status, 0) << ended.err;
    // The script runs after the tracer has ended, when the trace is complete and includes the
    // steps at exit. It must both succeed and print nothing.
    const auto checked = testing::run(
        {"/usr/bin/python3",
         std::string(KESMO_SOURCE_DIR) + "/tests/project/files/tools/check_sync_order.py",
         trace.string(), folder.string(), "Family.kesmo"},
        home.root);
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
    EXPECT_EQ(checked.out, "");
}

// The number of lines of a text file; none for a missing one.
std::size_t lines_of(const fs::path& file) {
    std::error_code error;
    if (!fs::exists(file, error))
        return 0;
    const std::string text = read_file(file);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The number of elements a list_elements answer names.
std::size_t element_count(const std::string& answer) {
    auto value = json::parse(answer);
    if (!value)
        return 0;
    if (value->is_array())
        return value->as_array().size();
    const json::Value* elements = value->find("elements");
    return elements && elements->is_array() ? elements->as_array().size() : 0;
}

// A run killed with unsaved work leaves a backup; the next start on the
// project asks the recovery question first, and the project stays with that
// question until it is answered (here on the program's standard input).
TEST(KesmoEndpoint, AProjectWithABackupWaitsForTheRecoveryAnswer) {
    TempHome home;
    set_enabled(home, true);
    const fs::path project = home.root / "Two" / "Two.kesmo";
    fs::create_directories(project.parent_path() / "Two_res");
    fs::copy_file(std::string(KESMO_FIXTURES) + "/app/documents/Two.kesmo", project);
    const fs::path backup = home.root / "Two" / "Two.kesmobak";
    const std::string open_arguments = R"({"path":")" + project.string() + R"("})";
    std::string stale;
    std::size_t saved_elements = 0;
    {
        // The shorter backup interval makes the backup appear soon after the edit, so the test
        // need not wait out the usual one.
        Child first({program, accept, project.string()}, home.root,
                    {{"KESMO_TEST_BACKUP_INTERVAL_MS", "100"}});
        const Endpoint endpoint = endpoint_once_up(first, records_of(home).shared);
        ASSERT_TRUE(eventually([&] { return project_name(endpoint) == "Two"; }))
            << first.stderr_so_far();
        // Counted before the rectangle is added, so that the recovered document can be told from
        // the saved one by having exactly one element more.
        saved_elements = element_count(
            call_tool(endpoint.port, endpoint.token, "list_elements", R"({"scene_id":1})").second);
        ASSERT_FALSE(call_tool(endpoint.port, endpoint.token, "add_element",
                               R"({"scene_id":1,"type":"rectangle"})")
                         .first);
        // Killed while the backup's write is still journaled, the next start
        // would take that write back.
        const fs::path journal = home.root / "Two" / ".Two.kesmo.journal";
        // Both conditions are needed: the backup exists, and the journal is gone, so its write is
        // finished.
        ASSERT_TRUE(eventually([&] { return fs::exists(backup) && !fs::exists(journal); }))
            << first.stderr_so_far();
        stale = read_file(records_of(home).shared);
        first.signal(SIGKILL);
        (void)first.wait();
    }
    const DeadEndpoint dead(records_of(home));

    // Standard input is a pipe in this run, because the answer to the recovery question is typed
    // into it below with send_input.
    Child next({program, accept, project.string()}, home.root, {}, std::nullopt,
               testing::Input::piped);
    const Endpoint endpoint = endpoint_once_up(next, records_of(home).shared, stale);
    const auto opening = [&] {
        return call_tool(endpoint.port, endpoint.token, "open_project", open_arguments);
    };
    // While the question is open, open_project for this path is an error with this very text. The
    // test compares with the whole pair, so another error does not pass for it.
    const std::pair<bool, std::string> pending{true, "Finish the recovery dialog in Kesmo Studio"};
    EXPECT_TRUE(eventually([&] { return opening() == pending; }))
        << opening().second << next.stderr_so_far();
    // As long as the question is unanswered, the project must not be open behind it.
    EXPECT_NE(project_name(endpoint), "Two");
    // A choice it does not know is refused, and the question stays.
    ASSERT_TRUE(next.send_input("later\n"));
    EXPECT_TRUE(eventually([&] {
        return next.stderr_so_far().find("Kesmo Studio: Unknown recovery choice\n") !=
               std::string::npos;
    })) << next.stderr_so_far();
    // Asked once, after the complaint has been seen: an unknown choice must neither open the
    // project nor drop the question.
    EXPECT_EQ(opening(), pending);

    // The backup opens: the added rectangle is there, unsaved.
    ASSERT_TRUE(next.send_input("backup\n"));
    ASSERT_TRUE(eventually([&] { return project_name(endpoint) == "Two"; }))
        << project_name(endpoint) << next.stderr_so_far();
    // The count is one above the saved one, so it was the backup that was opened. The project file
    // on disk would give the old count.
    EXPECT_EQ(
        element_count(
            call_tool(endpoint.port, endpoint.token, "list_elements", R"({"scene_id":1})").second),
        saved_elements + 1);
    const std::string info_text =
        call_tool(endpoint.port, endpoint.token, "get_project_info").second;
    const auto info = json::parse(info_text);
    ASSERT_TRUE(info);
    // The recovered edit has never been saved to the project file, so the document has to count as
    // modified; the file itself still equals the fixture.
    EXPECT_TRUE(info->find("modified")->as_bool());
    EXPECT_EQ(read_file(project),
              read_file(std::string(KESMO_FIXTURES) + "/app/documents/Two.kesmo"));
    // The backup stays until a save; open_project uses the open document.
    EXPECT_TRUE(fs::exists(backup));
    // For a project that is already open, open_project answers with the same text as
    // get_project_info. That text still says modified, so the recovered edit was not thrown away
    // by reading the file again.
    EXPECT_EQ(opening(), std::make_pair(false, info_text));
}

// Every file below the folder and its bytes.
std::map<std::string, std::string> files_below(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path().string()] = read_file(entry.path());
    return files;
}

// A loose project of many resource files, their bytes drawn from the seed,
// so two projects share file names but not contents.
void write_large_project(const fs::path& manifest, std::uint32_t seed, int count = 120,
                         std::size_t size = 96 * 1024) {
    // The folder's name must follow from the manifest's, as in project_files below: Big.kesmo goes
    // with Big_res. With the defaults 120 files of 96 KiB are written, 11.25 MiB in all.
    const fs::path folder = manifest.parent_path() / (manifest.stem().string() + "_res");
    fs::create_directories(folder);
    std::string resources;
    for (int i = 0; i < count; ++i) {
        const std::string name = "part_" + std::to_string(i) + ".bin";
        std::string bytes(size, '\0');
        for (char& byte : bytes) {
            // A linear congruential step in unsigned arithmetic, which wraps at 32 bits, so a seed
            // gives the same bytes on each call and machine. The top byte is used because the low
            // bits of such a sequence repeat after a few steps. Seed 1 becomes 1015568748, whose
            // top byte is 60. The seed runs on from file to file, so the files of one project
            // differ too.
            seed = seed * 1664525u + 1013904223u;
            byte = static_cast<char>(seed >> 24);
        }
        write_file(folder / name, bytes);
        // The entries are joined by a comma before each but the first, as JSON allows none at the
        // end. Identifiers start at 1 while file names start at 0: the first entry has id 1 and
        // names part_0.bin.
        resources += std::string(i > 0 ? ",\n" : "") + R"(      {"id": )" + std::to_string(i + 1) +
                     R"(, "type": 9, "name": "part_)" + std::to_string(i) + R"(", "fileName": ")" +
                     name + "\"}";
    }
    std::string text = read_file(std::string(KESMO_FIXTURES) + "/app/documents/Two.kesmo");
    // The fixture must contain this text exactly, spaces included. If it did not, find would give
    // npos and the replace below would throw std::out_of_range.
    const std::string empty = R"("resources": [])";
    text.replace(text.find(empty), empty.size(), "\"resources\": [\n" + resources + "\n    ]");
    write_file(manifest, text);
}

// A loose project as it opens: its manifest and every file of its resource
// folder; nothing without a manifest (stray files of a save cut short are
// no project).
std::map<std::string, std::string> project_files(const fs::path& manifest) {
    std::map<std::string, std::string> files;
    if (!fs::exists(manifest))
        return files;
    // The manifest and the resource folder are listed, not the whole parent folder. Comparing this
    // with files_below of the parent is how KilledSaveAs finds what does not belong to the
    // project.
    files[manifest.string()] = read_file(manifest);
    const fs::path folder = manifest.parent_path() / (manifest.stem().string() + "_res");
    if (fs::exists(folder))
        files.merge(files_below(folder));
    return files;
}

// Everything below the folder: each file with its bytes, each folder as
// its path and "/".
std::map<std::string, std::string> tree_below(const fs::path& folder) {
    std::map<std::string, std::string> tree;
    // Naming folders too makes an empty folder left by a killed save count as a difference, which
    // files_below would miss. The added "/" keeps a folder apart from a file of the same name.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        tree[entry.path().string() + (entry.is_directory() ? "/" : "")] =
            entry.is_regular_file() ? read_file(entry.path()) : "";
    return tree;
}

// A run's endpoint: the port it names on its start line, and the token of
// the record that names that port.
Endpoint started_endpoint(Child& kesmo, const Records& records) {
    // The port comes from this run's own output, so the caller need not know what the record of an
    // earlier run said. That suits the kill sweep, where a record of a dead run is on disk at each
    // start.
    const std::regex start_line("assistant endpoint http://127\\.0\\.0\\.1:([0-9]+)/mcp");
    std::uint16_t port = 0;
    EXPECT_TRUE(eventually(
        [&] {
            std::smatch match;
            const std::string err = kesmo.stderr_so_far();
            if (!std::regex_search(err, match, start_line))
                return false;
            port = static_cast<std::uint16_t>(std::stoi(match[1].str()));
            return true;
        },
        std::chrono::seconds(60)))
        << kesmo.stderr_so_far();
    std::string record;
    EXPECT_TRUE(eventually(
        [&] {
            std::error_code error;
            if (!fs::exists(records.shared, error))
                return false;
            record = read_file(records.shared);
            // Reading the token at once could pick up the record of the run before, whose token
            // belongs to another port. The record counts only when its port is the one on the
            // start line.
            return port_of(record) == port;
        },
        std::chrono::seconds(60)))
        << record << kesmo.stderr_so_far();
    return endpoint_of(record);
}

// The first scene's elements, once the document answers.
std::string loaded_elements(Child& kesmo, const Endpoint& endpoint) {
    // Repeats list_elements until it is no error, which also makes it the wait for the document to
    // load. It gives the answer's text, which element_count can turn into a number.
    std::pair<bool, std::string> listed;
    EXPECT_TRUE(eventually(
        [&] {
            listed = call_tool(endpoint.port, endpoint.token, "list_elements", R"({"scene_id":1})");
            return !listed.first;
        },
        std::chrono::seconds(60)))
        << listed.second << kesmo.stderr_so_far();
    return listed.second;
}

// Where the killed save writes.
enum class Destination : std::uint8_t {
    own,      // over the project it opened
    other,    // over another loose project, which has two files more
    new_path, // where there is no project yet
};

// One row of the sweep. The name becomes part of the test's name, so it may hold only letters,
// digits and underscores.
struct KilledSaveRow {
    std::string name;
    Destination destination;
};

// GoogleTest finds this through the argument's namespace and prints the name in its messages;
// without it a row would show as raw bytes.
void PrintTo(const KilledSaveRow& row, std::ostream* out) {
    *out << row.name;
}

// Each sweep is shared out over three tests, by step number.
constexpr std::size_t kill_shards = 3;

// The parameter is a pair of the row and the number of the share, so one row gives several tests
// that can run side by side.
class KilledSave : public ::testing::TestWithParam<std::tuple<KilledSaveRow, std::size_t>> {};

// A save killed before each of its file steps in turn, and once after the
// last; then a fresh Kesmo asks open_project for the saved path and finds
// the project as it was (no project, for a new path) or as it was being
// saved, file for file, with nothing of the save beside it.
TEST_P(KilledSave, AFreshStartOpensTheOldOrTheNewProject) {
    const auto& [row, shard] = GetParam();
    TempHome home;
    set_enabled(home, true);
    const fs::path projects = home.root / "projects";
    const fs::path source = projects / "Big" / "Big.kesmo";
    const fs::path target =
        row.destination == Destination::own ? source : projects / "Out" / "Out.kesmo";
    const fs::path folder = target.parent_path();
    // Rebuilds the starting point from nothing. The seeds are fixed, so each rebuild gives the
    // same bytes, and the tree recorded once before the loop can be compared with the result of
    // each kill. Source and target use different seeds, so a mix of the two shows in the bytes.
    const auto fresh_projects = [&] {
        fs::remove_all(projects);
        write_large_project(source, 1, 4, 4096);
        fs::create_directories(folder);
        if (row.destination == Destination::other)
            write_large_project(target, 2, 6, 4096);
    };
    // A save in place names no path. The other two name one and allow overwriting, so the same
    // arguments serve whether or not a project is there.
    const std::string arguments = row.destination == Destination::own
                                      ? "{}"
                                      : R"({"path":")" + target.string() + R"(","overwrite":true})";
    const Records records = records_of(home);
    // Opens the source, adds an element and saves; gives the endpoint.
    const auto edit = [&](Child& kesmo) {
        const Endpoint endpoint = started_endpoint(kesmo, records);
        (void)loaded_elements(kesmo, endpoint);
        const auto added = call_tool(endpoint.port, endpoint.token, "add_element",
                                     R"({"scene_id":1,"type":"rectangle"})");
        EXPECT_FALSE(added.first) << added.second;
        return endpoint;
    };

    // The steps of one whole save, and the trees before and after it.
    fresh_projects();
    // Taken before the program starts, so that it shows the folder as no run has touched it yet.
    const auto old_tree = tree_below(folder);
    const fs::path steps = home.root / "steps";
    std::size_t new_count = 0;
    {
        // The first variable limits the steps to those below the target's folder, so writes to
        // settings or records do not shift the numbering. The second names the file that gets a
        // line for each step. No kill is asked for in this run.
        Child kesmo({program, accept, source.string()}, home.root,
                    {{"KESMO_TEST_KILL_UNDER", folder.string()},
                     {"KESMO_TEST_FILE_STEPS", steps.string()}});
        const Endpoint endpoint = edit(kesmo);
        const auto saved = call_tool(endpoint.port, endpoint.token, "save_project", arguments);
        ASSERT_FALSE(saved.first) << saved.second << kesmo.stderr_so_far();
        // Counted after the save and with the edit in it, so the old project has new_count - 1
        // elements.
        new_count = element_count(loaded_elements(kesmo, endpoint));
    }
    // Read after the block has ended the program, so no writer is at work while the folder is
    // walked.
    const auto new_tree = tree_below(folder);
    const std::size_t total = lines_of(steps);
    // Guards the sweep against passing without having tested anything, for example when no steps
    // were recorded. With more than three steps each of the three shares has a kill that falls
    // within the save.
    ASSERT_GT(total, 3u) << "a save takes several file steps";
    ASSERT_NE(old_tree, new_tree);

    std::size_t old_seen = 0;
    std::size_t new_seen = 0;
    // The shares take turns through the numbers from 1 to total + 1. With 10 steps share 0 takes
    // 1, 4, 7 and 10, share 1 takes 2, 5, 8 and 11, and share 2 takes 3, 6 and 9. Number 11, one
    // past the end, is the kill after the last step.
    for (std::size_t n = 1 + shard; n <= total + 1; n += kill_shards) {
        SCOPED_TRACE("killed before step " + std::to_string(n));
        // The run before ended killed too.
        const DeadEndpoint previous(records);
        fresh_projects();
        {
            // The steps are counted below the same folder as in the counting run, from the same
            // files and after the same edit, so step n here is the step n that was counted.
            Child kesmo({program, accept, source.string()}, home.root,
                        {{"KESMO_TEST_KILL_UNDER", folder.string()},
                         {"KESMO_TEST_KILL_AT_STEP", std::to_string(n)}});
            const Endpoint endpoint = edit(kesmo);
            if (n <= total) {
                RawConnection saving(endpoint.port);
                // The process dies during this request, so no reply is read; the wait below is
                // what ends this part.
                saving.send(tool_request(endpoint.port, endpoint.token, "save_project", arguments));
                const auto outcome = kesmo.wait(120);
                // Child reports death by a signal as 128 plus the signal's number, as shells do;
                // with SIGKILL being 9 this is 137. A save that ran through without reaching step
                // n would end differently and be noticed.
                EXPECT_EQ(outcome.status, 128 + SIGKILL) << kesmo.stderr_so_far();
            } else {
                // Past the last step the save has to be answered as a success, and the kill then
                // comes from the test, with the program still running.
                EXPECT_FALSE(
                    call_tool(endpoint.port, endpoint.token, "save_project", arguments).first);
                kesmo.signal(SIGKILL);
                (void)kesmo.wait(120);
            }
        }
        // A fresh start with nothing open is asked for the saved path.
        const DeadEndpoint dead(records);
        Child next({program, accept}, home.root);
        const Endpoint endpoint = started_endpoint(next, records);
        // Asking for the path is what makes the program deal with the remains of the killed save,
        // so the tree is read after this call and not before it.
        const auto opened = call_tool(endpoint.port, endpoint.token, "open_project",
                                      R"({"path":")" + target.string() + "\"}");
        const auto now = tree_below(folder);
        // The whole trees are compared, including the names of files and folders. A stray
        // temporary file, an empty folder or a new manifest beside old resources matches neither
        // tree.
        const bool is_new = now == new_tree;
        EXPECT_TRUE(now == old_tree || is_new) << "a mix of the old and the new project, or "
                                                  "something of the save left beside it";
        (is_new ? new_seen : old_seen) += 1;
        // When the target was new and the save did not get through, there is nothing to open. The
        // refusal must say that the path does not exist, and the element count below has no
        // document to ask.
        if (row.destination == Destination::new_path && !is_new) {
            // No project yet, as before the save.
            EXPECT_EQ(opened, std::make_pair(true, "open_project failed: " + target.string() +
                                                       " does not exist. Check the path."));
            continue;
        }
        ASSERT_FALSE(opened.first) << opened.second << next.stderr_so_far();
        // The document that opens must agree with the tree on disk: the old project lacks the
        // added rectangle, so it has one element fewer than the new one.
        EXPECT_EQ(element_count(loaded_elements(next, endpoint)),
                  is_new ? new_count : new_count - 1);
    }
    std::printf("[ crash ] %s, shard %zu of %zu: %zu steps, %zu kills left the old project, %zu "
                "the new\n",
                row.name.c_str(), shard + 1, kill_shards, total, old_seen, new_seen);
    // The shares begin with the kills before steps 1, 2 and 3, so at such an early point at least
    // one kill has to leave the old project. If none did, the kills would not be striking where
    // they are meant to.
    EXPECT_GT(old_seen, 0u);
}

// Three rows combined with the shares 0, 1 and 2 give nine tests. The end of the Range is not
// included.
INSTANTIATE_TEST_SUITE_P(
    KesmoEndpoint, KilledSave,
    ::testing::Combine(::testing::Values(KilledSaveRow{"SaveInPlace", Destination::own},
                                         KilledSaveRow{"SaveAsOverALooseProject",
                                                       Destination::other},
                                         KilledSaveRow{"SaveAsToANewPath", Destination::new_path}),
                       ::testing::Range<std::size_t>(0, kill_shards)),
    [](const auto& info) {
        // Gives names such as SaveInPlace_0, which must be unique within the suite.
        return std::get<0>(info.param).name + "_" + std::to_string(std::get<1>(info.param));
    });

// With over_existing false the target folder is there but empty; with true it holds a project of
// the same shape whose files have the same names and other contents.
struct SaveAsRow {
    std::string name;
    bool over_existing;
};

// Lets GoogleTest print the row by its name.
void PrintTo(const SaveAsRow& row, std::ostream* out) {
    *out << row.name;
}

class KilledSaveAs : public ::testing::TestWithParam<SaveAsRow> {};

// Killed while held between its writes, a save as leaves at the destination
// either what was there or the whole new project, and the source untouched;
// the same save made again then leaves nothing of the killed one beside it.
TEST_P(KilledSaveAs, LeavesTheOldOrTheNewProjectAndTheNextStartTakesOver) {
    TempHome home;
    set_enabled(home, true);
    const fs::path source = home.root / "Big" / "Big.kesmo";
    // The full default size is used here, while the sweep above writes small files. The later
    // project, made with seed 2, has equally named files, so a resource from the wrong project
    // shows in its bytes alone.
    write_large_project(source, 1);
    const fs::path target = home.root / "Out" / "Out.kesmo";
    fs::create_directories(target.parent_path());
    if (GetParam().over_existing)
        write_large_project(target, 2);
    // Both snapshots are taken before any run. The source is read as a whole folder, since nothing
    // at all may change there; the target is read as a project, and the map is empty when there is
    // none.
    const auto source_files = files_below(source.parent_path());
    const auto old_files = project_files(target);
    const std::string arguments = R"({"path":")" + target.string() + R"(","overwrite":true})";
    const fs::path hold = home.root / "hold";
    const Records records = records_of(home);

    // Opens the source, edits it and saves it as the target, once the
    // endpoint has replaced the records of the run before.
    const auto edit_and_save = [&](const std::map<std::string, std::string>& env,
                                   const std::string& before, auto&& save) {
        // The program lives as long as this call. The `save` callable is run while it is up, and
        // may kill it; the record's text is returned so that the next run can be told from this
        // one.
        Child kesmo({program, accept, source.string()}, home.root, env);
        EXPECT_TRUE(eventually([&] {
            // For the first run `before` is empty, so a record with any text in it will do. For
            // the second it is the killed run's record, which is still on disk.
            return fs::exists(records.shared) && read_file(records.shared) != before &&
                   read_file(records.runtime) == read_file(records.shared);
        })) << kesmo.stderr_so_far();
        const std::string record = read_file(records.shared);
        const auto [token, port] = endpoint_of(record);
        EXPECT_TRUE(eventually([&] { return !call_tool(port, token, "get_project_info").first; }))
            << kesmo.stderr_so_far();
        EXPECT_FALSE(
            call_tool(port, token, "add_element", R"({"scene_id":1,"type":"rectangle"})").first);
        save(kesmo, port, token);
        return record;
    };

    Environment env;
    env["KESMO_TEST_HOLD_SAVE"] = hold.string();
    const auto kill_while_held = [&](Child& kesmo, std::uint16_t port, const std::string& token) {
        RawConnection saving(port);
        // Only sent, not awaited: the held save gives no answer. The hold file then shows that the
        // save is between its writes.
        saving.send(tool_request(port, token, "save_project", arguments));
        // An ASSERT within a lambda leaves the lambda alone, so the test goes on after a failure
        // here and reports the later differences as well.
        ASSERT_TRUE(eventually([&] { return fs::exists(hold); })) << kesmo.stderr_so_far();
        kesmo.signal(SIGKILL);
        kesmo.wait();
    };
    const std::string stale = edit_and_save(env, "", kill_while_held);
    const DeadEndpoint dead(records);
    // Read straight after the kill, before another program has had the chance to recover anything.
    // What counts here is what the killed save itself left behind.
    const auto killed_files = project_files(target);
    EXPECT_EQ(files_below(source.parent_path()), source_files);

    // The next start claims the record and the lock, and the same save runs
    // to its end: that is the new project the killed one was writing.
    fs::remove(hold);
    // The second run makes the same edit and the same save without the hold. Its result serves as
    // the picture of the whole new project, which could not be known before.
    const auto save_whole = [&](Child& kesmo, std::uint16_t port, const std::string& token) {
        const auto saved = call_tool(port, token, "save_project", arguments);
        EXPECT_FALSE(saved.first) << saved.second << kesmo.stderr_so_far();
    };
    (void)edit_and_save({}, stale, save_whole);
    const auto new_files = project_files(target);
    // If old and new were the same, the final comparison would prove nothing.
    EXPECT_NE(new_files, old_files);
    // Nothing of the killed save is left beside the saved project.
    std::string strays;
    // Walks all files beside the target and names those that are not part of the project, so a
    // failure lists the leftovers instead of giving a bare number.
    for (const auto& [path, bytes] : files_below(target.parent_path()))
        if (!new_files.contains(path))
            strays += " " + path;
    EXPECT_EQ(strays, "");
    EXPECT_FALSE(fs::exists(project::recovery_journal_folder(target)));
    // This check waits until here because new_files exists only after the second save. For a new
    // path the old state is the empty map, so no manifest at the destination counts as the old
    // state.
    EXPECT_TRUE(killed_files == old_files || killed_files == new_files)
        << killed_files.size() << " files after the kill, " << old_files.size() << " before, "
        << new_files.size() << " saved whole";
}

INSTANTIATE_TEST_SUITE_P(KesmoEndpoint, KilledSaveAs,
                         ::testing::Values(SaveAsRow{"ToANewPath", false},
                                           SaveAsRow{"OverAnExistingProject", true}),
                         [](const auto& info) { return info.param.name; });

TEST(KesmoEndpoint, RefusedRequestsLeaveTheDocumentAndTheFilesAlone) {
    TempHome home;
    set_enabled(home, true);
    const fs::path project = home.root / "Two.kesmo";
    fs::copy_file(std::string(KESMO_FIXTURES) + "/app/documents/Two.kesmo", project);
    const Records records = records_of(home);
    Child kesmo({program, accept, project.string()}, home.root);
    ASSERT_TRUE(eventually([&] { return fs::exists(records.shared); })) << kesmo.stderr_so_far();
    const std::string record = read_file(records.shared);
    const auto [token, port] = endpoint_of(record);
    ASSERT_TRUE(eventually([&] { return !call_tool(port, token, "get_project_info").first; }));
    // Takes together what a refused request could have changed: the scenes, the elements, the
    // project's details and the bytes of each file below the data folder. A single comparison then
    // covers them all.
    const auto state = [&] {
        return std::make_tuple(call_tool(port, token, "list_scenes"),
                               call_tool(port, token, "list_elements", R"({"scene_id":1})"),
                               call_tool(port, token, "get_project_info"), files_below(home.data));
    };
    // The start-up's own write of the recent projects is over first.
    ASSERT_TRUE(eventually([&] {
        // The state must be at rest before it is recorded. The start-up adds the recent projects
        // to the ini, and while that goes on, temporary and lock files come and go; recorded too
        // early, they would look like changes made by a refused request.
        const auto files = files_below(home.data);
        return read_file(home.ini()).find("RecentProjects=") != std::string::npos &&
               std::none_of(files.begin(), files.end(), [](const auto& file) {
                   const std::string name = fs::path(file.first).filename().string();
                   return name.starts_with(".tmp") || name.ends_with(".ini.lock");
               });
    }));
    const auto before = state();

    const std::string p = std::to_string(port);
    // The edit is one that would succeed, so if a row's request were let through by mistake, the
    // elements would differ at the end.
    const std::string edit =
        tool_request(port, token, "add_element", R"({"scene_id":1,"type":"rectangle"})");
    // The body starts after the empty line that ends the headers; the 4 skips its two CR LF pairs.
    // The rows put their own headers before this body.
    const std::string body = edit.substr(edit.find("\r\n\r\n") + 4);
    // Each line in `headers` must bring its own CR LF. Content-Length is always worked out from
    // the content, so a row that needs a false length writes its request out in full.
    const auto post = [&](const std::string& host, const std::string& headers,
                          const std::string& content, const std::string& target = "/mcp") {
        return "POST " + target + " HTTP/1.1\r\nHost: " + host + "\r\n" + headers +
               "Content-Length: " + std::to_string(content.size()) + "\r\n\r\n" + content;
    };
    const std::string bearer = "Authorization: Bearer " + token + "\r\n";
    const std::string here = "127.0.0.1:" + p;
    // An empty body means that the row checks the status and not the text of the answer.
    struct Row {
        std::string name;
        std::string request;
        int status;
        std::string body; // the exact answer, when the row names one
    };
    const std::string parse_error = R"({"error":{"code":-32700,"message":"Parse error: the body )"
                                    R"(is not JSON"},"id":null,"jsonrpc":"2.0"})";
    // Most rows change one thing in a request that is otherwise right, so the status can be put
    // down to that one thing. The large one declares 16777217 bytes, which is 16 * 1024 * 1024 +
    // 1, but sends a single brace: the refusal has to come from the declared length, without
    // waiting for the rest.
    const Row rows[] = {
        {"wrong token", post(here, "Authorization: Bearer " + std::string(32, 'f') + "\r\n", body),
         401, ""},
        {"missing token", post(here, "", body), 401, ""},
        {"tab after Bearer", post(here, "Authorization: Bearer\t" + token + "\r\n", body), 401, ""},
        {"two spaces", post(here, "Authorization: Bearer  " + token + "\r\n", body), 401, ""},
        {"LAN origin", post(here, bearer + "Origin: http://192.168.1.5\r\n", body), 403, ""},
        {"null origin", post(here, bearer + "Origin: null\r\n", body), 403, ""},
        {"rebinding host", post("evil.example:" + p, bearer, body), 403, ""},
        {"host without port", post("localhost", bearer, body), 403, ""},
        {"other port", post("localhost:" + std::to_string(port + 1), bearer, body), 403, ""},
        {"GET", "GET /mcp HTTP/1.1\r\nHost: " + here + "\r\n" + bearer + "\r\n", 405, ""},
        {"trailing slash", post(here, bearer, body, "/mcp/"), 404, ""},
        {"capitals", post(here, bearer, body, "/MCP"), 404, ""},
        {"declared past 16 MiB",
         "POST /mcp HTTP/1.1\r\nHost: " + here + "\r\n" + bearer +
             "Content-Length: 16777217\r\n\r\n{",
         413,
         R"({"error":{"code":-32600,"message":"The request body is larger than 16 MiB"},)"
         R"("id":null,"jsonrpc":"2.0"})"},
        {"lone brace", post(here, bearer, "{"), 400, parse_error},
        {"empty batch", post(here, bearer, "[]"), 400, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row has its own connection, so a refusal that closes the connection or leaves part
        // of a body unread cannot affect the next row.
        RawConnection connection(port);
        connection.send(row.request);
        const auto reply = connection.receive();
        EXPECT_EQ(reply.status, row.status);
        if (!row.body.empty()) {
            EXPECT_EQ(reply.body, row.body);
        }
        if (row.status == 403) {
            // A refused web page must not be given the header that would let it read the answer.
            EXPECT_FALSE(reply.header("Access-Control-Allow-Origin").has_value());
        }
        if (row.status == 405) {
            // HTTP requires a 405 answer to name the methods that are allowed.
            EXPECT_TRUE(reply.header("Allow").has_value());
        }
    }
    EXPECT_EQ(state(), before);
    // The undo history is asked too, since an edit that was made and taken back would leave the
    // elements equal. The call comes after the comparison because a successful undo would itself
    // change the document.
    EXPECT_EQ(call_tool(port, token, "undo"),
              std::make_pair(true, std::string("No change to undo")));
    // Accepted spellings do reach the document.
    RawConnection accepted(port);
    // The same body is accepted with the IPv6 loopback as host and a lower-case scheme name, as
    // HTTP ignores case there. This also proves that the body used in the rows was a working edit
    // all along.
    accepted.send(post("[::1]:" + p, "Authorization: bearer " + token + "\r\n", body));
    EXPECT_EQ(accepted.receive().status, 200);
    EXPECT_NE(std::get<1>(state()), std::get<1>(before));
}

// Without a display nobody answers the save questions: a quit signal keeps
// the unsaved project as its backup, names it on one line and ends with 0
// at once; the next start offers the backup, and it holds the edit. A
// second signal while the backup is written ends nothing sooner.
TEST(KesmoEndpoint, AQuitSignalKeepsUnsavedWorkForTheNextStart) {
    TempHome home;
    set_enabled(home, true);
    const fs::path project = home.root / "Two" / "Two.kesmo";
    fs::create_directories(project.parent_path() / "Two_res");
    fs::copy_file(std::string(KESMO_FIXTURES) + "/app/documents/Two.kesmo", project);
    const fs::path backup = home.root / "Two" / "Two.kesmobak";
    const std::string kept = "Kesmo Studio: the unsaved changes of " + project.string() +
                             " are kept in " + backup.string() +
                             "; opening the project offers them\n";
    // Counts how often the full message appears, to require exactly one. The text includes its
    // newline, and the search goes on one character after each hit. Within this test the name
    // hides the function lines_of above.
    const auto lines_of = [&](const std::string& err) {
        std::size_t count = 0;
        for (auto at = err.find(kept); at != std::string::npos; at = err.find(kept, at + 1))
            ++count;
        return count;
    };
    const auto list = [](const Endpoint& endpoint) {
        return element_count(
            call_tool(endpoint.port, endpoint.token, "list_elements", R"({"scene_id":1})").second);
    };
    std::size_t edited_elements = 0;
    for (const int signals : {1, 2}) {
        SCOPED_TRACE(signals);
        // The backup of the round before has to go, or this start would ask the recovery question
        // and the project would not open by itself. In the first round there is nothing to remove,
        // which fs::remove accepts.
        fs::remove(backup);
        Child first({program, accept, project.string()}, home.root);
        const Endpoint endpoint = endpoint_once_up(first, records_of(home).shared);
        ASSERT_TRUE(eventually([&] { return project_name(endpoint) == "Two"; }))
            << first.stderr_so_far();
        ASSERT_FALSE(call_tool(endpoint.port, endpoint.token, "add_element",
                               R"({"scene_id":1,"type":"rectangle"})")
                         .first);
        // Counted with the edit in place; the same number is expected from the backup after the
        // last start. Both rounds start from the unchanged project, so they give the same count.
        edited_elements = list(endpoint);
        first.signal(SIGTERM);
        if (signals == 2)
            first.signal(SIGTERM);
        // The limit is short on purpose: a program that waited for an answer to a save question
        // would not end within it.
        const auto ended = first.wait(2);
        EXPECT_EQ(ended.status, 0) << ended.err;
        EXPECT_EQ(lines_of(ended.err), 1u) << ended.err;
        EXPECT_EQ(read_file(project),
                  read_file(std::string(KESMO_FIXTURES) + "/app/documents/Two.kesmo"));
        ASSERT_TRUE(fs::exists(backup));
        // The quit was orderly in spite of the unsaved work, so the record is removed. The next
        // start can thus wait for a record without being given an old one to compare with.
        EXPECT_FALSE(fs::exists(records_of(home).shared));
    }

    Child next({program, accept, project.string()}, home.root, {}, std::nullopt,
               testing::Input::piped);
    const Endpoint endpoint = endpoint_once_up(next, records_of(home).shared);
    const std::pair<bool, std::string> pending{true, "Finish the recovery dialog in Kesmo Studio"};
    EXPECT_TRUE(eventually([&] {
        // The wait for this answer makes sure that the question has been put before the choice is
        // typed in.
        return call_tool(endpoint.port, endpoint.token, "open_project",
                         R"({"path":")" + project.string() + R"("})") == pending;
    })) << next.stderr_so_far();
    ASSERT_TRUE(next.send_input("backup\n"));
    ASSERT_TRUE(eventually([&] { return project_name(endpoint) == "Two"; }))
        << next.stderr_so_far();
    // The backup must hold the rectangle that was added before the signal, and no more than that.
    EXPECT_EQ(list(endpoint), edited_elements);
}

// One request over a fresh connection, its answer whole.
mcp::testing::RawReply answer_of(std::uint16_t port, const std::string& request) {
    RawConnection connection(port);
    connection.send(request);
    return connection.receive();
}

// The whole body of an error that could not be tied to a request, hence the null id. The message
// goes in unescaped, so it must not contain a quote or a backslash. The keys are in alphabetical
// order, as the answers are compared as text.
std::string error_body(int code, const std::string& message) {
    return R"({"error":{"code":)" + std::to_string(code) + R"(,"message":")" + message +
           R"("},"id":null,"jsonrpc":"2.0"})";
}

// What a person or an assistant meets when a request or a call is wrong:
// each answer names the problem, through the real program. `before` is
// what the same request was answered with until it did.
TEST(KesmoEndpoint, EveryRefusalSaysWhatIsWrong) {
    TempHome home;
    set_enabled(home, true);
    const Records records = records_of(home);
    Child kesmo({program, accept}, home.root);
    ASSERT_TRUE(eventually([&] { return fs::exists(records.shared); })) << kesmo.stderr_so_far();
    const auto [token, port] = endpoint_of(read_file(records.shared));
    const std::string here = "127.0.0.1:" + std::to_string(port);
    const auto post = [&](const std::string& headers, const std::string& body,
                          const std::string& target = "/mcp") {
        return "POST " + target + " HTTP/1.1\r\n" + headers +
               "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    const std::string host = "Host: " + here + "\r\n";
    // Contains the Host line as well, so it is used alone or with further headers after it. Adding
    // `host` to it again would send that header twice.
    const std::string bearer = host + "Authorization: Bearer " + token + "\r\n";
    const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";

    struct HttpRow {
        std::string name;
        std::string request;
        int status;
        std::string body;
        std::string before;
    };
    // The row with the foreign host sends no token and still expects 403, not 401, so the host has
    // to be checked before the token. The nested body has 200 opening and 200 closing brackets: it
    // is valid JSON and is refused for its depth alone.
    const HttpRow http_rows[] = {
        {"no token", post(host, ping), 401,
         error_body(-32000, "Unauthorized: send Authorization: Bearer with the authToken of the "
                            "endpoint's discovery record mcp-server.json"),
         ""},
        {"another web page", post(bearer + "Origin: http://evil.example\r\n", ping), 403,
         error_body(-32000, "Forbidden: requests from web pages other than 127.0.0.1, localhost "
                            "or [::1] are refused"),
         ""},
        {"a rebinding host", post("Host: evil.example:" + std::to_string(port) + "\r\n", ping), 403,
         error_body(-32000, "Forbidden: the Host header must be 127.0.0.1, localhost or [::1] "
                            "with the endpoint's port"),
         ""},
        {"another path", post(bearer, ping, "/"), 404,
         error_body(-32000, "Not found: the assistant endpoint is /mcp"), ""},
        {"GET", "GET /mcp HTTP/1.1\r\n" + bearer + "\r\n", 405,
         error_body(-32000, "Method not allowed: send JSON-RPC requests to /mcp with POST"), ""},
        {"valid JSON nested 200 deep", post(bearer, std::string(200, '[') + std::string(200, ']')),
         400,
         error_body(-32700,
                    "Parse error: the body nests arrays and objects more than 127 levels deep"),
         "Parse error: the body is not JSON"},
        {"a number", post(bearer, "42"), 400,
         error_body(-32600, "Invalid Request: a JSON-RPC request is an object"),
         "Invalid JSON-RPC version"},
    };
    for (const HttpRow& row : http_rows) {
        SCOPED_TRACE(row.name);
        const auto reply = answer_of(port, row.request);
        EXPECT_EQ(reply.status, row.status);
        EXPECT_EQ(reply.header("Content-Type"), "application/json");
        EXPECT_EQ(reply.body, row.body);
        if (!row.before.empty()) {
            EXPECT_EQ(reply.body.find(row.before), std::string::npos);
        }
        // The header must be there for a 401 and absent from the other answers, so it is checked
        // in both directions in each row.
        EXPECT_EQ(reply.header("WWW-Authenticate").has_value(), row.status == 401);
    }
    EXPECT_EQ(answer_of(port, post(host, ping)).header("WWW-Authenticate"), "Bearer");

    // The tool calls, on a new project.
    ASSERT_FALSE(call_tool(port, token, "new_project", R"({"width":320,"height":200})").first);
    const fs::path file_in_place = home.root / "file";
    // A plain file where a folder would be needed. The row that saves below it uses a path whose
    // parent exists but is not a folder.
    write_file(file_in_place, "x");
    const fs::path missing = home.root / "nodir" / "sub" / "Show.kesmo";
    // 250 letters and the six characters of ".kesmo" make 256 bytes, one more than the 255 that
    // fit.
    const std::string long_name = std::string(250, 'n') + ".kesmo";
    // The frame that wrong arguments share, so the rows state just the part between the tool's
    // name and the closing advice.
    const auto invalid = [](const std::string& tool, const std::string& message) {
        return "Invalid arguments for " + tool + ": " + message +
               ". Correct the arguments and call again.";
    };
    struct ToolRow {
        std::string name;
        std::string tool;
        std::string arguments;
        std::string answer; // the whole error text, or its start when `starts` is set
        std::string before;
        bool starts = false;
    };
    // 4294967297 is 2^32 + 1 and would become 1, a scene that exists, if it were cut to 32 bits;
    // the range has to be checked before any narrowing. The script address starts with a space and
    // mixes its case, so the check must see through both. Its raw string uses the delimiter x
    // because the text itself contains a closing bracket followed by a quote.
    std::vector<ToolRow> tool_rows = {
        {"a width beyond 32 bits", "new_project", R"({"width":1e12,"height":10})",
         invalid("new_project", "arguments.width must be an integer from 1 to 10000"),
         "must be integer"},
        {"a scene ID beyond 32 bits", "list_elements", R"({"scene_id":4294967297})",
         invalid("list_elements", "arguments.scene_id must be an integer from 1 to 2147483647"),
         "must be integer"},
        {"an unknown shape", "add_element",
         R"({"scene_id":1,"type":"shape","properties":{"shape_name":"cloud"}})",
         R"(Unknown library shape "cloud"; the shapes are 12_point_star, 24_point_star, )", "",
         true},
        {"a colour by name", "add_element",
         R"({"scene_id":1,"type":"rectangle","properties":{"background":{"color":"red"}}})",
         invalid("add_element", "properties.background.color must be a colour #RRGGBB or "
                                "#AARRGGBB, such as #ff0000, not \"red\""),
         "Expected #RRGGBB"},
        {"a widget running script", "add_element",
         R"x({"scene_id":1,"type":"html_widget","properties":{"url":" JavaScript:alert(1)"}})x",
         invalid("add_element",
                 "properties.url does not take javascript: addresses, which run code in the "
                 "page; give an http or https address or a relative path"),
         "{\"element_id\""},
        {"a relative path", "save_project", R"({"path":"Show.kesmo"})",
         invalid("save_project",
                 "path must be a local absolute path, such as /home/name/Projects/name"),
         "/Users/"},
        {"a folder that does not exist", "save_project",
         R"({"path":")" + missing.string() + R"("})",
         "save_project failed: The folder " + missing.parent_path().string() +
             " does not exist. Create it, or give a path in an existing folder.",
         ".tmp"},
        {"a file in place of the folder", "save_package",
         R"({"path":")" + (file_in_place / "Show.kesmopack").string() + R"("})",
         "save_package failed: " + file_in_place.string() + " is not a folder.", ".tmp"},
        {"a name too long", "save_project",
         R"({"path":")" + (home.root / long_name).string() + R"("})",
         "save_project failed: The file name is too long: at most 255 bytes fit, 256 were given.",
         ".tmp"},
    };
    // Root writes everywhere; the refusal is for everybody else.
    if (::geteuid() != 0) {
        // The folder can be read and entered but not written to. It is made only for ordinary
        // users, since root is not held back by these permission bits and the save would succeed.
        const fs::path locked = home.root / "locked";
        fs::create_directories(locked);
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec,
                        fs::perm_options::replace);
        tool_rows.push_back({"a folder that cannot be written", "save_project",
                             R"({"path":")" + (locked / "Show.kesmo").string() + R"("})",
                             "save_project failed: " + (locked / "Show.kesmo").string() +
                                 " cannot be written here: permission denied",
                             ".tmp"});
    }
    for (const ToolRow& row : tool_rows) {
        SCOPED_TRACE(row.name);
        // The rows run in turn on one new project, and each must be refused, so none of them
        // changes what the next one meets.
        const auto [is_error, text] = call_tool(port, token, row.tool, row.arguments);
        EXPECT_TRUE(is_error) << text;
        if (row.starts)
            EXPECT_TRUE(text.starts_with(row.answer)) << text;
        else
            EXPECT_EQ(text, row.answer);
        if (!row.before.empty()) {
            EXPECT_EQ(text.find(row.before), std::string::npos) << text;
        }
    }
    // A save refused for a missing folder must not have created a part of the path on its way.
    EXPECT_FALSE(fs::exists(home.root / "nodir"));

    // An ellipse is a rectangle in every answer.
    const auto added = call_tool(port, token, "add_element", R"({"scene_id":1,"type":"ellipse"})");
    ASSERT_FALSE(added.first) << added.second;
    // The answer to the call itself names the type rectangle, and so does the list below, where
    // the element just added is the last one.
    EXPECT_EQ(json::parse(added.second)->find("type")->as_string(), "rectangle");
    const auto rows = call_tool(port, token, "list_elements", R"({"scene_id":1})");
    EXPECT_EQ(json::parse(rows.second)->as_array().back().find("type")->as_string(), "rectangle");

    // The ten tools without a scene_id answer from their handler, or their
    // group's text until their operation comes; none asks for a scene_id.
    const std::pair<std::string, std::string> read_tools[] = {
        {"list_scripts", "{}"},
        {"list_event_listeners", R"({"target":{"kind":"document"}})"},
        {"list_preset_effects", "{}"},
    };
    for (const auto& [tool, arguments] : read_tools) {
        SCOPED_TRACE(tool);
        const auto [is_error, text] = call_tool(port, token, tool, arguments);
        EXPECT_FALSE(is_error) << text;
        // A success must also be readable as JSON, so a plain message in place of the data does
        // not pass.
        EXPECT_TRUE(json::parse(text)) << text;
    }
    EXPECT_EQ(call_tool(port, token, "list_scripts"), std::make_pair(false, std::string("[]")));
    EXPECT_NE(call_tool(port, token, "list_preset_effects")
                  .second.find(R"("effect_id":"Entrance/Appear")"),
              std::string::npos);
    // The order matters: each listener or script is added before it is changed and removed. The
    // listener is addressed by index 0, and the script by script_id 1.
    const std::pair<std::string, std::string> edit_tools[] = {
        {"add_event_listener",
         R"({"target":{"kind":"document"},"event":"doc_ready","action":"timeline_play"})"},
        {"update_event_listener",
         R"({"target":{"kind":"document"},"event":"doc_ready","index":0,"changes":{"index":1}})"},
        {"remove_event_listener",
         R"({"target":{"kind":"document"},"event":"doc_ready","index":0})"},
        {"add_script", R"({"name":"go","body":"return 1;"})"},
        {"update_script", R"({"script_id":1,"changes":{"name":"went"}})"},
        {"remove_script", R"({"script_id":1})"},
    };
    // The edits run as the editor's operations of the same names.
    for (const auto& [tool, arguments] : edit_tools) {
        SCOPED_TRACE(tool);
        // A loose check on purpose: an error is accepted here, as long as it is not the text
        // saying that the tool has no operation behind it.
        EXPECT_NE(call_tool(port, token, tool, arguments).second, "Unknown domain tool " + tool);
    }
    const auto scripts =
        answer_of(port, post(bearer, R"({"jsonrpc":"2.0","id":3,"method":"resources/read",)"
                                     R"("params":{"uri":"kesmo://scripts"}})"));
    // The resource's data is itself JSON inside a string, so the empty list of scripts appears as
    // the text "[]" and not as an array.
    EXPECT_EQ(scripts.body, R"({"id":3,"jsonrpc":"2.0","result":{"contents":[{"mimeType":)"
                            R"("application/json","text":"[]","uri":"kesmo://scripts"}]}})");
}

} // namespace
} // namespace kesmo::app
