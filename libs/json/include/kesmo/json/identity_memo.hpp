#pragma once

// What a reader made of a tree, kept by the identity of the tree's container
// (the address of its shared buffer). Each entry holds a copy of the tree,
// which shares that buffer, so the buffer cannot change while it is kept:
// the same buffer, read under the same conditions, makes the same thing,
// which is then had without reading the buffer at all.
//
// A memo is used one pass at a time (a listing, a walk): the pass takes the
// entries kept, and at its end keeps only those it met or made, so that
// trees of texts long gone are not held. A pass that met nothing leaves the
// entries as they were. Passes may run at once; one of them then finds
// nothing kept and makes its results again. The lock is held only to take
// the entries and to put them back.

#include <mutex>
#include <unordered_map>
#include <utility>

#include <kesmo/json/json.hpp>

namespace kesmo::json {

// The address of the value's buffer, or nothing for a scalar or an empty
// container, which hold none. Read through the const accessors, which leave
// the buffer shared.
[[nodiscard]] inline const void* container_identity(const Value& value) {
    if (value.is_object())
        return value.as_object().empty() ? nullptr : value.as_object().begin();
    if (value.is_array())
        return value.as_array().empty() ? nullptr : value.as_array().begin();
    return nullptr;
}

template <class Made>
class IdentityMemo {
public:
    struct Entry {
        Value source; // shares the buffer the entry is kept under
        Made made;
    };

    class Pass {
    public:
        explicit Pass(IdentityMemo& memo) : m_memo(memo) {
            std::lock_guard lock(memo.m_mutex);
            m_before.swap(memo.m_entries);
            m_met.reserve(m_before.size());
        }
        ~Pass() {
            const bool met = !m_met.empty();
            {
                std::lock_guard lock(m_memo.m_mutex);
                if (met)
                    m_memo.m_entries.swap(m_met);
                else if (m_memo.m_entries.empty())
                    m_memo.m_entries.swap(m_before);
            }
            // What was let go is freed here, outside the lock.
        }
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;

        // The entry kept for the tree's buffer when `fits` accepts what
        // was made, kept again for the next pass; else nothing. The entry
        // stays in place until the pass ends.
        template <class Fits>
        [[nodiscard]] Entry* find(const Value& tree, const Fits& fits) {
            const void* identity = container_identity(tree);
            if (!identity)
                return nullptr;
            const auto known = m_before.find(identity);
            if (known == m_before.end() || !fits(std::as_const(known->second.made)))
                return nullptr;
            auto placed = m_met.insert(m_before.extract(known));
            if (!placed.inserted)
                placed.position->second = std::move(placed.node.mapped());
            return &placed.position->second;
        }

        // Keeps what was made of the tree under its buffer, replacing what this pass
        // kept for it. Nothing is kept when a copy of the tree would not
        // share its buffer (a container handed out for writing, or none).
        Entry* keep(const Value& tree, Made made) {
            const void* identity = container_identity(tree);
            if (!identity)
                return nullptr;
            Entry entry{tree, std::move(made)};
            if (container_identity(std::as_const(entry.source)) != identity)
                return nullptr;
            return &m_met.insert_or_assign(identity, std::move(entry)).first->second;
        }

    private:
        using Entries = std::unordered_map<const void*, Entry>;
        IdentityMemo& m_memo;
        Entries m_before;
        Entries m_met;
    };

private:
    std::mutex m_mutex;
    std::unordered_map<const void*, Entry> m_entries;
};

} // namespace kesmo::json
