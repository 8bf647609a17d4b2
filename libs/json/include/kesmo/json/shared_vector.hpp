#pragma once

// A vector whose copies share one buffer until one of them is changed, so a
// document tree copied for an edit costs what the edit changes.
//
// Any non-const access (mutable iterators, references, growth) first makes
// the buffer this vector's own, then marks it as handed out: while a
// reference into it may be alive, a copy gets buffers of its own instead of
// sharing. make_shareable() lifts the mark once the owner knows no such
// reference is kept. The parser's buffers start shareable.
//
// A const pointer or iterator into a buffer that is shared sees it as it
// was: the first change through the mutable accessors moves the changing
// vector to a buffer of its own. Take pointers for writing through the
// mutable accessors (or Value::reach), and read again after a change.

#include <algorithm>
#include <atomic>
#include <cassert>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

namespace kesmo::json {

template <class T>
class SharedVector {
public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;
    using pointer = T*;
    using const_pointer = const T*;
    using iterator = T*;
    using const_iterator = const T*;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    SharedVector() noexcept = default;
    explicit SharedVector(size_type count) { resize(count); }
    SharedVector(size_type count, const T& value) {
        guarded([&] { assign_count(count, value); });
    }
    SharedVector(std::initializer_list<T> items) : SharedVector(items.begin(), items.end()) {}
    template <std::input_iterator It>
    SharedVector(It first, It last) {
        guarded([&] {
            if constexpr (std::forward_iterator<It>)
                reserve(static_cast<size_type>(std::distance(first, last)));
            for (; first != last; ++first)
                emplace_back(*first);
        });
    }
    SharedVector(std::vector<T>&& items) {
        guarded([&] {
            reserve(items.size());
            for (T& item : items)
                emplace_back(std::move(item));
        });
    }
    SharedVector(const std::vector<T>& items) : SharedVector(items.begin(), items.end()) {}

    SharedVector(const SharedVector& other) : m_block(other.copy_block()) {}
    SharedVector(SharedVector&& other) noexcept : m_block(std::exchange(other.m_block, nullptr)) {}
    SharedVector& operator=(const SharedVector& other) {
        if (this != &other) {
            Header* copy = other.copy_block();
            release(std::exchange(m_block, copy));
        }
        return *this;
    }
    SharedVector& operator=(SharedVector&& other) noexcept {
        if (this != &other)
            release(std::exchange(m_block, std::exchange(other.m_block, nullptr)));
        return *this;
    }
    SharedVector& operator=(std::initializer_list<T> items) {
        *this = SharedVector(items);
        return *this;
    }
    ~SharedVector() { release(m_block); }

    // Reading never copies a shared buffer.
    [[nodiscard]] size_type size() const noexcept { return m_block ? m_block->size : 0; }
    [[nodiscard]] bool empty() const noexcept { return size() == 0; }
    [[nodiscard]] size_type capacity() const noexcept { return m_block ? m_block->capacity : 0; }
    [[nodiscard]] const T* data() const noexcept { return m_block ? items(m_block) : nullptr; }
    [[nodiscard]] const_iterator begin() const noexcept { return data(); }
    [[nodiscard]] const_iterator end() const noexcept { return data() + size(); }
    [[nodiscard]] const_iterator cbegin() const noexcept { return begin(); }
    [[nodiscard]] const_iterator cend() const noexcept { return end(); }
    [[nodiscard]] const_reverse_iterator rbegin() const noexcept {
        return const_reverse_iterator(end());
    }
    [[nodiscard]] const_reverse_iterator rend() const noexcept {
        return const_reverse_iterator(begin());
    }
    [[nodiscard]] const T& operator[](size_type i) const {
        assert(i < size());
        return data()[i];
    }
    [[nodiscard]] const T& at(size_type i) const {
        if (i >= size())
            throw std::out_of_range("json array index");
        return data()[i];
    }
    [[nodiscard]] const T& front() const { return (*this)[0]; }
    [[nodiscard]] const T& back() const { return (*this)[size() - 1]; }

    // Writing: the buffer becomes this vector's own first.
    [[nodiscard]] T* data() { return m_block ? items(own()) : nullptr; }
    [[nodiscard]] iterator begin() { return data(); }
    [[nodiscard]] iterator end() { return data() + size(); }
    [[nodiscard]] reverse_iterator rbegin() { return reverse_iterator(end()); }
    [[nodiscard]] reverse_iterator rend() { return reverse_iterator(begin()); }
    [[nodiscard]] T& operator[](size_type i) {
        assert(i < size());
        return data()[i];
    }
    [[nodiscard]] T& at(size_type i) {
        if (i >= size())
            throw std::out_of_range("json array index");
        return data()[i];
    }
    [[nodiscard]] T& front() { return (*this)[0]; }
    [[nodiscard]] T& back() { return (*this)[size() - 1]; }

    void reserve(size_type wanted) {
        if (wanted > capacity())
            regrow(wanted);
        else if (m_block)
            own();
    }
    void shrink_to_fit() {}

    template <class... Args>
    T& emplace_back(Args&&... args) {
        size_type count = size();
        if (count < capacity()) {
            Header* block = own();
            T* slot = ::new (items(block) + count) T(std::forward<Args>(args)...);
            ++block->size;
            return *slot;
        }
        // The new item may be made from one of ours: make it before moving them.
        Header* grown = allocate(grown_capacity(count + 1));
        T* slot;
        try {
            slot = ::new (items(grown) + count) T(std::forward<Args>(args)...);
        } catch (...) {
            deallocate(grown);
            throw;
        }
        move_into(grown, count, slot);
        grown->size = static_cast<std::uint32_t>(count + 1);
        release(std::exchange(m_block, grown));
        return *slot;
    }
    void push_back(const T& item) { emplace_back(item); }
    void push_back(T&& item) { emplace_back(std::move(item)); }
    void pop_back() {
        assert(!empty());
        Header* block = own();
        std::destroy_at(items(block) + --block->size);
    }

    template <class... Args>
    iterator emplace(const_iterator position, Args&&... args) {
        size_type index = offset(position);
        T item(std::forward<Args>(args)...);
        emplace_back(std::move(item));
        T* first = items(m_block);
        std::rotate(first + index, first + size() - 1, first + size());
        return first + index;
    }
    iterator insert(const_iterator position, const T& item) { return emplace(position, item); }
    iterator insert(const_iterator position, T&& item) {
        return emplace(position, std::move(item));
    }
    template <std::input_iterator It>
    iterator insert(const_iterator position, It first, It last) {
        size_type index = offset(position);
        size_type before = size();
        SharedVector added(first, last);
        reserve(before + added.size());
        for (T& item : added)
            emplace_back(std::move(item));
        T* items_first = data();
        std::rotate(items_first + index, items_first + before, items_first + size());
        return items_first + index;
    }
    iterator insert(const_iterator position, std::initializer_list<T> added) {
        return insert(position, added.begin(), added.end());
    }
    iterator insert(const_iterator position, size_type count, const T& item) {
        SharedVector added(count, item);
        return insert(position, std::make_move_iterator(added.begin()),
                      std::make_move_iterator(added.end()));
    }

    iterator erase(const_iterator position) { return erase(position, position + 1); }
    iterator erase(const_iterator first, const_iterator last) {
        size_type from = offset(first);
        size_type to = offset(last);
        if (from == to)
            return data() + from;
        T* items_first = data();
        T* tail = std::move(items_first + to, items_first + size(), items_first + from);
        std::destroy(tail, items_first + size());
        m_block->size -= static_cast<std::uint32_t>(to - from);
        return items_first + from;
    }
    void clear() {
        if (!m_block)
            return;
        if (shared(m_block)) {
            release(std::exchange(m_block, nullptr));
            return;
        }
        std::destroy(items(m_block), items(m_block) + m_block->size);
        m_block->size = 0;
    }
    void resize(size_type count) {
        while (size() > count)
            pop_back();
        reserve(count);
        while (size() < count)
            emplace_back();
    }
    void resize(size_type count, const T& item) {
        const T copy(item); // may be one of ours, which growing moves
        while (size() > count)
            pop_back();
        reserve(count);
        while (size() < count)
            emplace_back(copy);
    }
    void assign(std::initializer_list<T> items) { *this = SharedVector(items); }
    template <std::input_iterator It>
    void assign(It first, It last) {
        *this = SharedVector(first, last);
    }
    void swap(SharedVector& other) noexcept { std::swap(m_block, other.m_block); }
    friend void swap(SharedVector& a, SharedVector& b) noexcept { a.swap(b); }

    // Both hold the very same buffer (or are both empty without one).
    [[nodiscard]] bool shares_with(const SharedVector& other) const noexcept {
        return m_block == other.m_block;
    }
    // No reference into the buffer is kept any more: copies may share it.
    // True when it was marked as handed out (so its items may be too).
    bool make_shareable() noexcept {
        if (!m_block || m_block->shareable)
            return false;
        m_block->shareable = true;
        return true;
    }
    // Items are reached without marking anything; for make_shareable's walk.
    [[nodiscard]] T* items_in_place() noexcept { return m_block ? items(m_block) : nullptr; }

    template <class Predicate>
    friend size_type erase_if(SharedVector& items, Predicate predicate) {
        size_type before = items.size();
        items.erase(std::remove_if(items.begin(), items.end(), predicate), items.end());
        return before - items.size();
    }

    friend bool operator==(const SharedVector& a, const SharedVector& b) {
        return a.m_block == b.m_block || std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    // Sixteen bytes before the items; no JSON container holds 2^32 items.
    struct Header {
        std::atomic<std::uint32_t> refs{1};
        std::uint32_t size = 0;
        std::uint32_t capacity = 0;
        bool shareable = false;
    };
    static_assert(sizeof(Header) == 16);
    static constexpr std::size_t items_offset() noexcept {
        return (sizeof(Header) + alignof(T) - 1) / alignof(T) * alignof(T);
    }

    static T* items(Header* block) noexcept {
        return std::launder(reinterpret_cast<T*>(reinterpret_cast<char*>(block) + items_offset()));
    }
    static const T* items(const Header* block) noexcept {
        return items(const_cast<Header*>(block));
    }

    static bool shared(const Header* block) noexcept {
        return block->refs.load(std::memory_order_acquire) > 1;
    }

    static Header* allocate(size_type capacity) {
        void* memory = ::operator new(items_offset() + capacity * sizeof(T));
        Header* block = ::new (memory) Header;
        block->capacity = static_cast<std::uint32_t>(capacity);
        return block;
    }
    static void deallocate(Header* block) noexcept {
        block->~Header();
        ::operator delete(static_cast<void*>(block));
    }
    static void release(Header* block) noexcept {
        if (!block)
            return;
        // A sole owner cannot race with a copy of itself: skip the atomic step.
        if (block->refs.load(std::memory_order_acquire) != 1 &&
            block->refs.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        destroy(block);
    }
    // Out of line: keeps every copy and release small where it is inlined.
    [[gnu::noinline]] static void destroy(Header* block) noexcept {
        std::destroy(items(block), items(block) + block->size);
        deallocate(block);
    }

    static size_type grown_capacity(size_type needed) noexcept {
        return std::max<size_type>(needed, std::max<size_type>(4, 2 * needed - 2));
    }

    // A buffer of copies of our items, shareable: whatever references were
    // handed out point into the old one.
    Header* clone(size_type capacity) const {
        Header* block = allocate(capacity);
        const T* from = items(m_block);
        size_type done = 0;
        try {
            for (; done < m_block->size; ++done)
                ::new (items(block) + done) T(from[done]);
        } catch (...) {
            std::destroy(items(block), items(block) + done);
            deallocate(block);
            throw;
        }
        block->size = static_cast<std::uint32_t>(done);
        block->shareable = true;
        return block;
    }

    Header* copy_block() const {
        if (!m_block || m_block->size == 0)
            return nullptr;
        if (m_block->shareable) {
            m_block->refs.fetch_add(1, std::memory_order_relaxed);
            return m_block;
        }
        return clone(m_block->size);
    }

    // Our own buffer, marked as handed out; the vector must have one. A
    // buffer handed out is never shared, so a change after the first one
    // costs no atomic read.
    Header* own() {
        if (!m_block->shareable)
            return m_block;
        if (shared(m_block))
            release(std::exchange(m_block, clone(m_block->capacity)));
        m_block->shareable = false;
        return m_block;
    }

    // Our first `count` items into a new buffer: moved when ours alone,
    // else copied; on a failed copy the new buffer goes, `extra` with it.
    void move_into(Header* grown, size_type count, T* extra = nullptr) {
        if (!m_block)
            return;
        T* from = items(m_block);
        if (!shared(m_block)) {
            for (size_type i = 0; i < count; ++i)
                ::new (items(grown) + i) T(std::move(from[i]));
            return;
        }
        size_type done = 0;
        try {
            for (; done < count; ++done)
                ::new (items(grown) + done) T(from[done]);
        } catch (...) {
            std::destroy(items(grown), items(grown) + done);
            if (extra)
                std::destroy_at(extra);
            deallocate(grown);
            throw;
        }
    }

    void regrow(size_type capacity) {
        Header* grown = allocate(capacity);
        size_type count = size();
        move_into(grown, count);
        grown->size = static_cast<std::uint32_t>(count);
        release(std::exchange(m_block, grown));
    }

    // A constructor's body: what it built goes if it throws.
    template <class Body>
    void guarded(Body&& body) {
        try {
            body();
        } catch (...) {
            release(std::exchange(m_block, nullptr));
            throw;
        }
    }

    void assign_count(size_type count, const T& item) {
        reserve(count);
        for (size_type i = 0; i < count; ++i)
            emplace_back(item);
    }

    size_type offset(const_iterator position) const noexcept {
        return static_cast<size_type>(position - data());
    }

    Header* m_block = nullptr;
};

} // namespace kesmo::json
