#pragma once

// The oracles of the text-effect counts, run as programs: each reads a JSON
// file of texts and prints one JSON array of counts. Letters come from
// node's Intl.Segmenter (letter_counts.mjs), as a stage counts them; words
// from html5lib (word_counts.py).

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include <kesmo/json/json.hpp>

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
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, read);
        EXPECT_EQ(::pclose(pipe), 0) << command;
    }
    std::filesystem::remove(input);
    std::vector<std::int64_t> counts;
    const json::Value parsed = parse(output);
    if (parsed.is_array())
        for (const json::Value& count : parsed.as_array())
            counts.push_back(count.as_integer().value_or(-1));
    return counts;
}

} // namespace kesmo::project::testing
