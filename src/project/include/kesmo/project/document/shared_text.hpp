#pragma once

// The manifest text of a project, shared by its copies.
//
// A parsed text never changes: edits make a new text and parse it again, and
// the in-place index edits leave the text alone. So every copy of a project
// (history snapshots, clone_project) holds the same bytes through one
// immutable block with an atomic reference count; copies may live in
// different sessions, on different threads. Assigning a new text replaces
// the block of this copy only.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace kesmo::project {

class SharedText {
public:
    SharedText() = default;
    explicit SharedText(std::string text)
        : m_text(std::make_shared<const std::string>(std::move(text))) {}

    SharedText& operator=(std::string text) {
        m_text = std::make_shared<const std::string>(std::move(text));
        return *this;
    }

    [[nodiscard]] const std::string& str() const { return m_text ? *m_text : none(); }
    [[nodiscard]] std::string_view view() const { return str(); }
    operator std::string_view() const { return view(); }

    [[nodiscard]] std::size_t size() const { return str().size(); }
    [[nodiscard]] bool empty() const { return str().empty(); }
    [[nodiscard]] const char* data() const { return str().data(); }
    [[nodiscard]] char operator[](std::size_t i) const { return str()[i]; }
    [[nodiscard]] std::size_t find(std::string_view part, std::size_t from = 0) const {
        return view().find(part, from);
    }
    [[nodiscard]] std::string_view substr(std::size_t start,
                                          std::size_t count = std::string_view::npos) const {
        return view().substr(start, count);
    }

    // The block, weakly: while one is kept, no later block can be taken for
    // this one, as a freed block's address can.
    [[nodiscard]] std::weak_ptr<const std::string> block() const { return m_text; }

    // Whether this is the block a weak handle was taken from.
    [[nodiscard]] bool holds(const std::weak_ptr<const std::string>& block) const {
        return m_text && !m_text.owner_before(block) && !block.owner_before(m_text);
    }

    // Whether two handles hold the very same block (not only equal bytes).
    [[nodiscard]] bool shares_with(const SharedText& other) const { return m_text == other.m_text; }

    // Equal bytes (another SharedText compares through its view). A view of
    // this very text is equal without reading it: the bytes never change.
    friend bool operator==(const SharedText& a, std::string_view b) {
        const std::string_view text = a.view();
        return (text.data() == b.data() && text.size() == b.size()) || text == b;
    }
    friend bool operator==(const SharedText& a, const SharedText& b) { return a == b.view(); }

private:
    static const std::string& none() {
        static const std::string value;
        return value;
    }

    std::shared_ptr<const std::string> m_text;
};

} // namespace kesmo::project
