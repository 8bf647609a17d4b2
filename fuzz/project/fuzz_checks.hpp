#pragma once

// What the fuzz targets share: a failed property ends the run, and a JSON
// input is read as named parts (the whole input where a part is missing).

#include <cstdlib>
#include <string_view>

#include <kesmo/json/json.hpp>

namespace kesmo::fuzzing {

inline void check(bool condition) {
    if (!condition)
        std::abort();
}

inline const json::Value& part(const json::Value& input, std::string_view name) {
    const json::Value* member = input.is_object() ? input.find(name) : nullptr;
    return member != nullptr ? *member : input;
}

} // namespace kesmo::fuzzing
