#pragma once

// Finds which of many names occur in a text, in one pass over the text
// whatever the number of names (Aho-Corasick). The usage scan searches
// every resource name in every text of a document; a loop over the names
// would make that the product of the two.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kesmo::html_export {

class NameMatcher {
public:
    // The names to look for; a name's index is its place in the list.
    // Empty names never match.
    explicit NameMatcher(const std::vector<std::string>& names);

    // Calls found(index) for each name that occurs in the text (an exact,
    // case-sensitive substring) and was not reported for an earlier text:
    // a name is reported at most once over the matcher's life.
    template <class F>
    void search(std::string_view text, F&& found);

private:
    struct Node {
        std::int32_t fail = 0;
        // The nearest node on the failure chain (this one included) that
        // ends a name, or -1.
        std::int32_t output = -1;
        // Children: [first_edge, first_edge + edge_count) of m_edges.
        std::uint32_t first_edge = 0;
        std::uint32_t edge_count = 0;
        // The names that end here: [first_name, first_name + name_count)
        // of m_ends.
        std::uint32_t first_name = 0;
        std::uint32_t name_count = 0;
        bool reported = false;
    };
    struct Edge {
        unsigned char byte;
        std::int32_t child;
    };

    [[nodiscard]] std::int32_t child(std::int32_t node, unsigned char byte) const;

    std::vector<Node> m_nodes;
    std::vector<Edge> m_edges;
    std::vector<std::uint32_t> m_ends;
    // The root's children, looked up most often, by byte (-1 when none).
    std::array<std::int32_t, 256> m_root{};
};

inline std::int32_t NameMatcher::child(std::int32_t node, unsigned char byte) const {
    if (node == 0)
        return m_root[byte];
    const Node& n = m_nodes[static_cast<std::size_t>(node)];
    const Edge* begin = m_edges.data() + n.first_edge;
    const Edge* end = begin + n.edge_count;
    // Nodes have few children: a short scan beats a search.
    for (const Edge* edge = begin; edge != end; ++edge)
        if (edge->byte == byte)
            return edge->child;
    return -1;
}

template <class F>
void NameMatcher::search(std::string_view text, F&& found) {
    std::int32_t state = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        for (;;) {
            const std::int32_t next = child(state, byte);
            if (next >= 0) {
                state = next;
                break;
            }
            if (state == 0)
                break;
            state = m_nodes[static_cast<std::size_t>(state)].fail;
        }
        // A reported node's chain was reported with it.
        for (std::int32_t at = m_nodes[static_cast<std::size_t>(state)].output; at >= 0;) {
            Node& node = m_nodes[static_cast<std::size_t>(at)];
            if (node.reported)
                break;
            node.reported = true;
            for (std::uint32_t i = 0; i < node.name_count; ++i)
                found(m_ends[node.first_name + i]);
            at = m_nodes[static_cast<std::size_t>(node.fail)].output;
        }
    }
}

} // namespace kesmo::html_export
