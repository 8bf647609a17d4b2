#pragma once

// Shared by the project core tests: fixture files and parsing that must work.

#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include <kesmo/project/document/manifest.hpp>

namespace kesmo::project::testing {

inline std::string read_fixture(const std::string& name) {
    std::ifstream file(std::string(KESMO_FIXTURES) + "/project/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Parses a manifest the test relies on; a failure stops the test with the
// reader's message.
#define KESMO_PARSE_OK(name, text)                                                                 \
    auto name##_parsed = ::kesmo::project::parse_manifest(text);                                   \
    ASSERT_TRUE(name##_parsed) << name##_parsed.error().message;                                   \
    ::kesmo::project::Project name = std::move(*name##_parsed)

// A document edit that puts a value at a JSON pointer, failing with "No
// such member" where nothing is.
inline auto set_at(std::string pointer, json::Value value) {
    return [pointer = std::move(pointer),
            value = std::move(value)](json::Value& document) -> Result<void> {
        json::Value* target = document.at_pointer(pointer);
        if (!target)
            return fail("No such member");
        *target = value;
        return {};
    };
}

// The current manifest text of a project the test relies on.
inline std::string manifest_text(const ProjectState& project) {
    auto text = write_manifest_text(project);
    EXPECT_TRUE(text) << text.error().message;
    return text ? *text : std::string();
}

} // namespace kesmo::project::testing
