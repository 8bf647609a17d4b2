// The tables of argument cases (tests/fixtures/mcp_protocol): each row gives
// the arguments and the exact message of the check, or none when they pass.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include <kesmo/mcp/protocol/catalogue.hpp>
#include <kesmo/mcp/protocol/schema_check.hpp>
#include <kesmo/mcp/protocol/script_check.hpp>
#include <kesmo/mcp/protocol/semantic_check.hpp>

namespace kesmo::mcp {
namespace {

const ToolCatalogue& catalogue() {
    static const ToolCatalogue loaded = load_tool_catalogue(tool_groups());
    return loaded;
}

// A table that does not parse to an array records a failure and comes back empty, so the caller's
// loop simply does nothing. Callers also expect at least one row, so an empty table cannot pass
// unnoticed.
json::Array rows_of(const char* name) {
    // KESMO_FIXTURES has to be a string literal, because it is joined to the folder name by
    // literal concatenation.
    std::ifstream file(std::string(KESMO_FIXTURES "/mcp_protocol/") + name);
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    auto rows = json::parse(text);
    EXPECT_TRUE(rows && rows->is_array()) << name << ": " << (rows ? "" : rows.error().message);
    return rows && rows->is_array() ? rows->as_array() : json::Array{};
}

// The fallback is static because the function returns a reference, which must outlive the call
// when the tool is not found.
const json::Value& schema_of(const std::string& tool) {
    const json::Value* entry = catalogue().find(tool);
    EXPECT_NE(entry, nullptr) << tool;
    static const json::Value none;
    return entry != nullptr ? *entry->find("inputSchema") : none;
}

// The outcome of a check against a row's "message" (absent: passes).
void expect_outcome(const Result<void>& outcome, const json::Value& row) {
    if (const json::Value* message = row.find("message")) {
        // Fatal, because there is no error to read from an outcome that passed. It leaves this
        // helper only, so the caller goes on to its next row.
        ASSERT_FALSE(outcome) << "passes";
        EXPECT_EQ(outcome.error().message, message->as_string());
    } else {
        EXPECT_TRUE(outcome) << outcome.error().message;
    }
}

TEST(CheckTables, SchemaCheck) {
    const json::Array rows = rows_of("schema_cases.json");
    EXPECT_FALSE(rows.empty());
    for (const json::Value& row : rows) {
        SCOPED_TRACE(row.find("case")->as_string());
        const json::Value* tool = row.find("tool");
        // A row with a "tool" is checked against that tool's catalogue schema; one without brings
        // its own "schema" and "value". The value is a copy, which leaves the row as loaded.
        json::Value value = *row.find(tool != nullptr ? "arguments" : "value");
        const json::Value& schema =
            tool != nullptr ? schema_of(tool->as_string()) : *row.find("schema");
        expect_outcome(check_arguments_schema(value, schema, "arguments"), row);
        // Compares the value as it stands after the check, so a row can pin what the check leaves
        // in the arguments.
        if (const json::Value* received = row.find("received")) {
            EXPECT_EQ(json::write_compact(value), json::write_compact(*received));
        }
    }
}

TEST(CheckTables, SemanticChecks) {
    const json::Array rows = rows_of("semantic_cases.json");
    EXPECT_FALSE(rows.empty());
    for (const json::Value& row : rows) {
        const std::string& tool = row.find("tool")->as_string();
        SCOPED_TRACE(tool + ": " + row.find("case")->as_string());
        // Each row is one the schema lets through, as the dispatcher would.
        json::Value arguments = *row.find("arguments");
        // The semantic check below gets the same object that went through this one. A row refused
        // here is a mistake in the table and ends the test, leaving later rows unrun.
        auto schema_checked = check_arguments_schema(arguments, schema_of(tool), "arguments");
        ASSERT_TRUE(schema_checked) << schema_checked.error().message;
        expect_outcome(check_tool_arguments(tool, arguments), row);
    }
}

TEST(CheckTables, ScriptChecks) {
    const json::Array rows = rows_of("script_cases.json");
    EXPECT_FALSE(rows.empty());
    for (const json::Value& row : rows) {
        SCOPED_TRACE(row.find("case")->as_string());
        expect_outcome(check_script(*row.find("script")), row);
    }
}

} // namespace
} // namespace kesmo::mcp
