#pragma once

// The oracles of the text-effect counts, run as programs: each reads a JSON
// file of texts and prints one JSON array of counts. Letters come from
// node's Intl.Segmenter (letter_counts.mjs), as a stage counts them; words
// from html5lib (word_counts.py).

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include <kesmo/json/json.hpp>

#include "../../../support/command_output.hpp"
#include "../../test_json.hpp"

namespace kesmo::project::testing {

// The counts an oracle program prints for the texts, as one JSON array.
inline std::vector<std::int64_t> oracle_counts(const std::string& program,
                                               const std::string& script,
                                               const std::vector<std::string>& texts) {
    const auto input = std::filesystem::path(::testing::TempDir()) /
                       ("texts-" + std::to_string(::getpid()) + ".json");
    {
        json::Array quoted;
        for (const std::string& text : texts)
            quoted.push_back(text);
        std::ofstream(input) << json::write_compact(quoted);
    }
    const std::string command = program + " " + script + " " + input.string();
    const auto output = kesmo::testing::command_result(command);
    EXPECT_EQ(output.status, 0) << command;
    std::filesystem::remove(input);
    std::vector<std::int64_t> counts;
    const json::Value parsed = parse(output.output);
    if (parsed.is_array())
        for (const json::Value& count : parsed.as_array())
            counts.push_back(count.as_integer().value_or(-1));
    return counts;
}

} // namespace kesmo::project::testing
