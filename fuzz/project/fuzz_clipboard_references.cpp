// References of pasted content from anywhere: nothing crashes, a reference
// the plan maps is rewritten to exactly its mapped id, and one it lacks
// refuses the whole rewrite.

#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string_view>

#include <kesmo/json/json.hpp>
#include <kesmo/project/clipboard/clipboard_assets.hpp>

#include "fuzz_checks.hpp"

namespace json = kesmo::json;
namespace project = kesmo::project;

namespace {

using kesmo::fuzzing::check;

// The result is a set, so ids that share a target collapse into one. Every id must be a key of the
// map, because at() throws on a missing one.
std::set<std::int64_t> mapped(const std::set<std::int64_t>& ids,
                              const std::map<std::int64_t, std::int64_t>& map) {
    std::set<std::int64_t> out;
    for (std::int64_t id : ids)
        out.insert(map.at(id));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto input = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!input)
        return 0;
    project::ReferencedIds before;
    project::collect_referenced_ids(*input, before);
    project::PastedAssets plan;
    // Halving makes neighbours collide (4 and 5 both become 2) and lets new ids equal old ones.
    // Functions divide by 3 instead, so using the wrong map shows: id 6 becomes 3 as a resource
    // but 2 as a function.
    for (std::int64_t id : before.resources)
        plan.resource_map[id] = id / 2;
    for (std::int64_t id : before.functions)
        plan.function_map[id] = id / 3;

    // Rewriting works on a copy, since the untouched input is needed again for the refusal below.
    json::Value rewritten = *input;
    check(project::resolve_clipboard_reference(plan, rewritten).has_value());
    project::ReferencedIds after;
    project::collect_referenced_ids(rewritten, after);
    check(after.resources == mapped(before.resources, plan.resource_map));
    check(after.functions == mapped(before.functions, plan.function_map));

    // Dropping the smallest resource id leaves one reference unmapped, which must be enough to
    // refuse. This comes after the comparisons above because they need the full map.
    if (!before.resources.empty()) {
        plan.resource_map.erase(plan.resource_map.begin());
        json::Value refused = *input;
        auto result = project::resolve_clipboard_reference(plan, refused);
        check(!result && result.error().message == "Unresolved clipboard reference");
    }
    return 0;
}
