/*
 * Answers who owns a document label and which labels hang below it, from a map that links each
 * label to its owner. Lookups that take the App lock the shared map and return copies; the others
 * expect the caller to hold the map steady.
 */
#include <set>

#include <kesmo/app/state/document_relations.hpp>

namespace kesmo::app {

RelationEntry relation_of_label(App& app, const std::string& label) {
    auto guard = lock_shared(app.states.get<Relations>().shared);
    const auto it = guard->find(label);
    return it == guard->end() ? RelationEntry{} : it->second;
}

RelationEntry related_entry_of(project::RelatedLink link, const std::string& owner) {
    RelationEntry entry;
    const bool symbol = link.key.kind == project::RelatedKind::Symbol;
    entry.kind = symbol ? 1 : 2;
    entry.value = symbol ? static_cast<std::uint64_t>(link.key.id) : 0;
    entry.owner = owner;
    entry.parent = owner;
    entry.link = std::move(link);
    return entry;
}

const std::string& parent_level_of(const RelationEntry& entry) {
    return entry.parent.empty() ? entry.owner : entry.parent;
}

// Climbs from owner to owner until a label has no entry. The visited set ends a loop: with a owned
// by b and b by a, starting at a returns a.
std::string root_document_label(const RelationMap& relations, std::string label) {
    std::set<std::string> visited;
    for (auto it = relations.find(label); it != relations.end() && visited.insert(label).second;
         it = relations.find(label))
        label = it->second.owner;
    return label;
}

std::vector<std::string> related_targets_of(const RelationMap& relations,
                                            const std::string& label) {
    std::vector<std::string> family{label};
    std::set<std::string> listed{label};
    // The list grows while it is walked, so owned labels of owned labels are found too. An index
    // is used because push_back may move the elements.
    for (std::size_t i = 0; i < family.size(); ++i)
        for (const auto& [key, entry] : relations)
            if (entry.owner == family[i] && listed.insert(key).second)
                family.push_back(key);
    return family;
}

std::string owner_document_label(App& app, const std::string& label) {
    auto guard = lock_shared(app.states.get<Relations>().shared);
    const auto it = guard->find(label);
    if (it != guard->end() && it->second.kind != 0)
        return it->second.owner;
    return label;
}

} // namespace kesmo::app
