/*
 * Answers whether content being pasted would reach a given symbol, directly or through the copied
 * resources it refers to. Within one document ids are compared; a uuid match with the target's
 * record in the destination counts in either case.
 */
#include <kesmo/json/json_members.hpp>
#include <kesmo/project/clipboard/symbol_use.hpp>

namespace kesmo::project {

bool copied_content_uses(const CopiedAssets& assets, const json::Value& content,
                         const json::Value& destination, std::int64_t target, bool same_document) {
    const json::Value* target_record = nullptr;
    for (const json::Value& record : json::array_at_key(&destination, "resources"))
        if (json::integer_at(record, "id") == target)
            target_record = &record;

    ReferencedIds reached;
    collect_referenced_ids(content, reached);
    std::set<std::int64_t> pending = std::move(reached.resources);
    std::set<std::int64_t> seen;
    while (!pending.empty()) {
        const std::int64_t id = *pending.begin();
        pending.erase(pending.begin());
        // Resources may refer to each other in a circle; expanding an id once ends the walk.
        if (!seen.insert(id).second)
            continue;
        if (same_document && id == target)
            return true;
        const auto copied = assets.resources.find(id);
        if (copied == assets.resources.end())
            continue;
        if (target_record && same_uuid(copied->second.entry, *target_record))
            return true;
        pending.insert(copied->second.resource_ids.begin(), copied->second.resource_ids.end());
    }
    return false;
}

} // namespace kesmo::project
