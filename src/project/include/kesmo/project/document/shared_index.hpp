#pragma once

// An index of a project shared by its copies until one of them changes it.
//
// Copying a project (a history snapshot before every step) must not copy
// its indexes: they are rebuilt by each parse and changed in place only by
// the frequent edits of scene names, positions and opacity keys. Reading
// goes through const access; change() gives the one copy that may be
// written, copying the index first when another project still holds it. Take
// change() right where the index is written, after any snapshot: a
// reference kept across a copy of the project would write into both.
//
// Copies may live in different sessions on different threads. The count is
// atomic, and a block is written only while this handle is its one owner;
// the acquire fence orders that write after everything the other owners,
// now gone, did with the block.

#include <atomic>
#include <cstddef>
#include <memory>
#include <utility>

namespace kesmo::project {

template <class T>
class SharedIndex {
public:
    SharedIndex() = default;
    SharedIndex(T value) : m_value(std::make_shared<T>(std::move(value))) {}

    SharedIndex& operator=(T value) {
        m_value = std::make_shared<T>(std::move(value));
        m_changed = false;
        return *this;
    }

    [[nodiscard]] const T& operator*() const { return m_value ? *m_value : none(); }
    [[nodiscard]] const T* operator->() const { return &**this; }
    operator const T&() const { return **this; }

    // Reading a list index in place.
    [[nodiscard]] std::size_t size() const { return (**this).size(); }
    [[nodiscard]] bool empty() const { return (**this).empty(); }
    [[nodiscard]] auto begin() const { return (**this).begin(); }
    [[nodiscard]] auto end() const { return (**this).end(); }
    [[nodiscard]] const auto& operator[](std::size_t i) const { return (**this)[i]; }
    [[nodiscard]] const auto& front() const { return (**this).front(); }
    [[nodiscard]] const auto& back() const { return (**this).back(); }

    // The index of this project alone, to be written.
    [[nodiscard]] T& change() {
        m_changed = true;
        if (!m_value)
            m_value = std::make_shared<T>();
        else if (m_value.use_count() != 1)
            m_value = std::make_shared<T>(std::as_const(*m_value));
        else
            std::atomic_thread_fence(std::memory_order_acquire);
        return *m_value;
    }

    // Whether change() was taken on this handle, or on the one it was copied
    // from, since its value was set: until then the index holds what it was
    // set to, and a reader looking for values changed in place may skip it.
    [[nodiscard]] bool changed_in_place() const { return m_changed; }

    // Whether two handles hold the very same block.
    [[nodiscard]] bool shares_with(const SharedIndex& other) const {
        return m_value == other.m_value;
    }

private:
    static const T& none() {
        static const T value{};
        return value;
    }

    std::shared_ptr<T> m_value;
    bool m_changed = false;
};

} // namespace kesmo::project
