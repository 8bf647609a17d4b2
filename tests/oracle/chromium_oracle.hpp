#pragma once

// The Chromium geometry oracle for C++ tests: runs
// tests/oracle/chromium_oracle.mjs (see its head for the tasks) with node and
// gives its answer. Link `kesmo_chromium_oracle`. For example:
//
//   json::Value request = json::Object{{"task", "transform_points"},
//       {"cases", json::Array{json::Object{{"transform", "rotate(90deg)"},
//                                          {"points", ...}}}}};
//   auto answer = ask_chromium_oracle(request); // {"results": [...]}

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::testing {

// Starts the script, writes the request to its standard input and reads its
// answer from its standard output. Fails with the script's standard error
// when it does not end with status 0, or with the reader's error when the
// answer is no JSON.
[[nodiscard]] Result<json::Value> ask_chromium_oracle(const json::Value& request);

} // namespace kesmo::testing
