/*
 * Builds the search automaton once, going from a growing trie to flat arrays. Names are inserted
 * byte by byte into nested vectors, which are then packed into m_nodes, m_edges and m_ends, with
 * the root's children also indexed by byte. Failure links come last, because computing them calls
 * child(), which reads those packed tables. After construction, search() changes only the reported
 * flags.
 */
#include "usage/name_matcher.hpp"

#include <algorithm>
#include <deque>
#include <map>

namespace kesmo::html_export {

NameMatcher::NameMatcher(const std::vector<std::string>& names) {
    // The trie, children kept sorted while it grows.
    std::vector<std::vector<Edge>> children(1);
    std::vector<std::vector<std::uint32_t>> ends(1);
    for (std::uint32_t index = 0; index < names.size(); ++index) {
        const std::string& name = names[index];
        if (name.empty())
            continue;
        std::int32_t node = 0;
        for (const char c : name) {
            const auto byte = static_cast<unsigned char>(c);
            std::vector<Edge>& edges = children[static_cast<std::size_t>(node)];
            auto at =
                std::lower_bound(edges.begin(), edges.end(), byte,
                                 [](const Edge& edge, unsigned char b) { return edge.byte < b; });
            if (at == edges.end() || at->byte != byte) {
                const auto made = static_cast<std::int32_t>(children.size());
                // The insert has to come before children.emplace_back(), which can reallocate the
                // outer vector and leave edges dangling.
                edges.insert(at, Edge{byte, made});
                children.emplace_back();
                ends.emplace_back();
                node = made;
            } else {
                node = at->child;
            }
        }
        // Duplicate names end at the same node, so a node keeps a list of indexes and search()
        // reports each of them.
        ends[static_cast<std::size_t>(node)].push_back(index);
    }

    m_nodes.resize(children.size());
    for (std::size_t i = 0; i < children.size(); ++i) {
        Node& node = m_nodes[i];
        node.first_edge = static_cast<std::uint32_t>(m_edges.size());
        node.edge_count = static_cast<std::uint32_t>(children[i].size());
        m_edges.insert(m_edges.end(), children[i].begin(), children[i].end());
        node.first_name = static_cast<std::uint32_t>(m_ends.size());
        node.name_count = static_cast<std::uint32_t>(ends[i].size());
        m_ends.insert(m_ends.end(), ends[i].begin(), ends[i].end());
        node.output = ends[i].empty() ? -1 : static_cast<std::int32_t>(i);
    }
    m_root.fill(-1);
    for (const Edge& edge : children[0])
        m_root[edge.byte] = edge.child;

    // Failure links breadth first: a node's fail is the longest proper
    // suffix of its path that is also a path of the trie.
    std::deque<std::int32_t> queue;
    for (const Edge& edge : children[0]) {
        m_nodes[static_cast<std::size_t>(edge.child)].fail = 0;
        queue.push_back(edge.child);
    }
    while (!queue.empty()) {
        const std::int32_t node = queue.front();
        queue.pop_front();
        for (const Edge& edge : children[static_cast<std::size_t>(node)]) {
            // With "he" and "she", the node for "she" starts from the link of "sh", which is "h";
            // "h" has a child for "e", so "she" links to "he".
            std::int32_t fail = m_nodes[static_cast<std::size_t>(node)].fail;
            std::int32_t target = child(fail, edge.byte);
            while (target < 0 && fail != 0) {
                fail = m_nodes[static_cast<std::size_t>(fail)].fail;
                target = child(fail, edge.byte);
            }
            Node& next = m_nodes[static_cast<std::size_t>(edge.child)];
            next.fail = target >= 0 && target != edge.child ? target : 0;
            // The linked node is nearer the root, so its output is already final. With "he" and
            // "shed", the node for "she" ends no name and takes the output of "he".
            if (next.output < 0)
                next.output = m_nodes[static_cast<std::size_t>(next.fail)].output;
            queue.push_back(edge.child);
        }
    }
}

} // namespace kesmo::html_export
