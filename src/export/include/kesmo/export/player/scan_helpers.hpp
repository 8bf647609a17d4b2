#pragma once

// Readers the usage scan and the ad checks share: a track's key values as
// number pairs, and the exported scenes too long for an ad.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <kesmo/json/json.hpp>

namespace kesmo::html_export {

struct KeyValuePairs {
    // (value, value just before) of each key, in key order.
    std::vector<std::pair<double, double>> pairs;
    // A key lacked a finite number at either place; the pairs stop there.
    bool failed = false;
};

// The `val` of each key's `value` and of its `valueMinus` (else
// `value_minus`, else `value`; a member present as null is no number).
[[nodiscard]] KeyValuePairs key_value_pairs(const json::Array& keys);

// The longest an ad may play, in milliseconds.
inline constexpr std::uint64_t longest_ad_scene_ms = 15000;

// How long an exported scene record plays: its first timeline's `dur` plus
// its transition's (`st`'s second item), each 0 unless a whole number of
// milliseconds; the sum saturates.
[[nodiscard]] std::uint64_t exported_scene_length(const json::Value& scene);

// The names (`n`, "" when no text) of the exported scene records that play
// longer than 15 s (exported_scene_length), and,
// when the chain of automatically advancing scenes is too long, of the
// scenes that chain holds (the first `chain_length` ones).
[[nodiscard]] std::vector<std::string>
long_scene_names(const json::Array& scenes, bool chain_too_long, std::size_t chain_length);

} // namespace kesmo::html_export
