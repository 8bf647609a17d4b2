/*
 * Small readers used to scan key values and exported scenes: they collect pairs of numbers, work
 * out scene lengths and list the names of scenes that are too long.
 */
#include <kesmo/export/player/scan_helpers.hpp>
#include <kesmo/export/player/segments.hpp>
#include <kesmo/json/json_members.hpp>
#include <kesmo/project/records/saturating.hpp>

#include "stored_values.hpp"

namespace kesmo::html_export {

namespace {

std::uint64_t unsigned_or_zero(const json::Value* value) {
    if (value == nullptr || !value->is_number())
        return 0;
    return json::unsigned_value(value->number_text()).value_or(0);
}

} // namespace

KeyValuePairs key_value_pairs(const json::Array& keys) {
    KeyValuePairs read;
    read.pairs.reserve(keys.size());
    for (const json::Value& key : keys) {
        // Both sides of a key must be finite numbers. The first key that fails sets `failed` and
        // ends the loop, but the pairs before it stay in the result, so callers need to look at
        // the flag.
        const auto value = finite_number(key_value_member(key, KeySide::At).find("val"));
        const auto before = finite_number(key_value_member(key, KeySide::Before).find("val"));
        if (!value || !before) {
            read.failed = true;
            break;
        }
        read.pairs.emplace_back(*value, *before);
    }
    return read;
}

std::uint64_t exported_scene_length(const json::Value& scene) {
    const json::Array* timelines = json::array_at(&scene, "timelines");
    const std::uint64_t main = timelines != nullptr && !timelines->empty()
                                   ? unsigned_or_zero(timelines->front().find("dur"))
                                   : 0;
    const json::Array* transition = json::array_at(&scene, "st");
    const std::uint64_t fade =
        transition != nullptr && transition->size() >= 2 ? unsigned_or_zero(&(*transition)[1]) : 0;
    // A missing or unusable part counts as 0, so 5000 with no transition stays 5000. The sum
    // saturates and cannot wrap to a small length that would pass the limit.
    return project::saturating::add_sizes(main, fade);
}

std::vector<std::string> long_scene_names(const json::Array& scenes, bool chain_too_long,
                                          std::size_t chain_length) {
    std::vector<std::string> names;
    for (std::size_t position = 0; position < scenes.size(); ++position) {
        const json::Value& scene = scenes[position];
        // When the chain as a whole is too long, its first `chain_length` scenes are listed
        // however short each one is. A scene without name text still takes an entry.
        if (exported_scene_length(scene) > longest_ad_scene_ms ||
            (chain_too_long && position < chain_length)) {
            const json::Value* name = scene.find("n");
            names.push_back(name != nullptr && name->is_string() ? name->as_string() : "");
        }
    }
    return names;
}

} // namespace kesmo::html_export
