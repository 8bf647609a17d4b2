/*
 * Checks check_function_syntax against node as the reference and against fixed messages.
 * function_text wraps a body in a function, and node_accepts and parses give the two verdicts on
 * the same text. FunctionCheck supplies the folder through which the texts and node's answers
 * pass, so its tests need node and a shell, while the FunctionSyntax tests start no other process.
 */
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/behaviours/script_syntax.hpp>

#include "../project_test_support.hpp"
#include "../test_json.hpp"

namespace kesmo::project {
namespace {

namespace msg = script_syntax_messages;

std::string function_text(std::string_view body) {
    return "\tfunction f(a,b) {\n" + std::string(body) + "\n}";
}

// Whether node compiles each text as it compiles a CommonJS file (the body
// of a function), all in one node process: one process per text made the
// corpus take minutes on a loaded machine.
std::vector<bool> node_accepts(const std::filesystem::path& folder,
                               const std::vector<std::string>& texts) {
    json::Array list;
    for (const std::string& text : texts)
        list.emplace_back(text);
    const std::filesystem::path input = folder / "texts.json";
    const std::filesystem::path output = folder / "verdicts.json";
    // The stream is a temporary, closed and so flushed at the end of this statement, before node
    // reads the file.
    std::ofstream(input, std::ios::binary) << json::write_compact(json::Value(std::move(list)));
    // The shell gets this inside double quotes, so it must hold no double quote, dollar sign or
    // backtick. With -e there is no script path, hence argv[1] is the first file given.
    // compileFunction compiles a text without running it.
    const std::string script =
        "const fs = require('fs'), vm = require('vm');"
        "const params = ['exports', 'require', 'module', '__filename', '__dirname'];"
        "const texts = JSON.parse(fs.readFileSync(process.argv[1], 'utf8'));"
        "fs.writeFileSync(process.argv[2], JSON.stringify(texts.map((text) => {"
        "  try { vm.compileFunction(text, params); return true; } catch { return false; }"
        "})));";
    const std::string command =
        "node -e \"" + script + "\" '" + input.string() + "' '" + output.string() + "'";
    std::vector<bool> verdicts;
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << "node did not run: " << command;
        // Still empty here, so the size check in the corpus test stops it before it indexes the
        // verdicts.
        return verdicts;
    }
    std::ostringstream written;
    written << std::ifstream(output, std::ios::binary).rdbuf();
    const json::Value answer = testing::parse(written.str());
    for (const json::Value& verdict : answer.as_array())
        verdicts.push_back(verdict.is_true());
    EXPECT_EQ(verdicts.size(), texts.size());
    return verdicts;
}

// Our verdict on the syntax alone; an escaped body is valid JavaScript.
bool parses(std::string_view text) {
    auto checked = check_function_syntax(text);
    if (checked)
        return true;
    if (checked.error().message == msg::escaped_body)
        return true;
    // A refusal with another kind of message is no verdict on the syntax, so it fails the test.
    EXPECT_TRUE(checked.error().message.starts_with(msg::invalid_function))
        << checked.error().message;
    return false;
}

// The process id in the folder's name keeps test processes running side by side from overwriting
// each other's files.
struct FunctionCheck : ::testing::Test {
    std::filesystem::path folder;
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("kesmo-function-check-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
};

// The corpus leaves out what needs scope analysis (the README lists it).
TEST_F(FunctionCheck, VerdictsEqualNodeCheck) {
    json::Value corpus = testing::parse(testing::read_fixture("behaviours/function_bodies.json"));
    // The three vectors run in parallel: one index stands for the same body, its wrapped text and
    // its label.
    std::vector<std::string> bodies, texts;
    std::vector<bool> labels;
    for (std::string_view group : {"valid", "invalid"}) {
        for (const json::Value& body : json::array_at_key(&corpus, group)) {
            bodies.push_back(body.as_string());
            texts.push_back(function_text(body.as_string()));
            labels.push_back(group == "valid");
        }
    }
    const std::vector<bool> node = node_accepts(folder, texts);
    ASSERT_EQ(node.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // The label is held against node first, which tells a wrong label in the corpus from a
        // wrong verdict of the parser.
        EXPECT_EQ(node[i], labels[i]) << "corpus label of " << bodies[i];
        EXPECT_EQ(parses(texts[i]), node[i]) << bodies[i];
    }
    // Without a floor, a corpus that lost its groups would pass with nothing compared.
    EXPECT_GE(texts.size(), 60u);
}

TEST_F(FunctionCheck, BodiesThatLeaveTheirFunction) {
    // Valid JavaScript, each, but the body does not stay inside.
    for (std::string_view body : {"}\nfunction g() {", "}\n;{", "}\nvar g = function () {"}) {
        std::string text = function_text(body);
        // node takes the text, so the refusal below is not about syntax: the body's first brace
        // ends f early. The first case reads as an empty f followed by an empty g.
        EXPECT_EQ(node_accepts(folder, {text}), std::vector<bool>{true}) << body;
        auto checked = check_function_syntax(text);
        ASSERT_FALSE(checked) << body;
        EXPECT_EQ(checked.error().message, msg::escaped_body);
    }
}

TEST(FunctionSyntax, MessagesNameLineAndColumn) {
    struct Case {
        std::string_view text;
        std::string_view where;
    };
    // Columns count characters, not bytes: the plus sign after the accented word is at 16, though
    // the two-byte letter puts it at byte 17. The place named is where the broken piece starts, so
    // "var = 2" gives column 3, that of var, not of the equals sign.
    const Case cases[] = {
        {"\tfunction f() {\nreturn (;\n}", "line 2 column 8"},
        {"\tfunction f() {\n  var x = 1;\n  var = 2;\n}", "line 3 column 3"},
        {"\tfunction f() {\nvar s = 'caf\xc3\xa9' + ;\n}", "line 2 column 16"},
        {"\tfunction f() {\nreturn <b/>;\n}", "line 2 column 8"},
    };
    for (const Case& c : cases) {
        auto checked = check_function_syntax(c.text);
        ASSERT_FALSE(checked) << c.text;
        EXPECT_EQ(checked.error().message, std::string(msg::invalid_function) +
                                               "Unexpected syntax at " + std::string(c.where))
            << c.text;
    }
}

// The parser library corrupts its memory when it recovers from an error
// at a stack of some 65,000 open constructs; such texts are refused first.
TEST(FunctionSyntax, DeepNestingIsRefusedNotParsed) {
    auto repeated = [](std::string_view unit, int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += unit;
        return text;
    };
    // Each unit opens a construct inside the one before it. The texts are left unclosed and so are
    // wrong as syntax too; getting too_deep shows that the depth is judged first.
    for (std::string_view unit : {"(", "!", "a=>", "if(a)", "{", "`${"}) {
        auto checked = check_function_syntax(function_text(repeated(unit, 70000)));
        ASSERT_FALSE(checked) << unit;
        EXPECT_EQ(checked.error().message, msg::too_deep) << unit;
    }
    // Long but flat texts are checked as usual.
    EXPECT_TRUE(check_function_syntax(function_text("x = [" + repeated("1, ", 100000) + "1];")));
    EXPECT_TRUE(check_function_syntax(function_text(repeated("a;\n", 100000))));
    auto flat_error = check_function_syntax(function_text(repeated("a;", 100000) + "@"));
    ASSERT_FALSE(flat_error);
    EXPECT_EQ(flat_error.error().message,
              std::string(msg::invalid_function) + "Unexpected syntax at line 2 column 200001");
}

} // namespace
} // namespace kesmo::project
