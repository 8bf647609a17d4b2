#pragma once

// Shared state behind one blocking mutex. A holder that fails (an exception
// leaving its scope) marks the value poisoned; later holders get it as that
// holder left it, and nothing is reported to them.

#include <exception>
#include <mutex>
#include <optional>
#include <utility>

#include <kesmo/app/platform/main_thread_waits.hpp>

namespace kesmo::app {

template <class T>
class Shared {
public:
    class Guard {
    public:
        explicit Guard(Shared& shared) : Guard(shared, std::unique_lock(shared.m_mutex)) {}
        Guard(Shared& shared, std::unique_lock<std::mutex> lock)
            : m_shared(&shared), m_lock(std::move(lock)),
              m_was_failing(std::uncaught_exceptions() > 0) {
            if (m_shared->m_forbids_main_waits)
                ++held_values_forbidding_main_waits();
        }
        Guard(Guard&&) noexcept = default;
        ~Guard() {
            if (!m_lock.owns_lock())
                return;
            if (m_shared->m_forbids_main_waits)
                --held_values_forbidding_main_waits();
            if (!m_was_failing && std::uncaught_exceptions() > 0)
                m_shared->m_poisoned = true;
        }
        T& operator*() const { return m_shared->m_value; }
        T* operator->() const { return &m_shared->m_value; }
        // The thread was already failing when it took the lock.
        [[nodiscard]] bool was_failing() const { return m_was_failing; }

    private:
        Shared* m_shared;
        std::unique_lock<std::mutex> m_lock;
        bool m_was_failing;
    };

    Shared() = default;
    explicit Shared(T value) : m_value(std::move(value)) {}

    [[nodiscard]] Guard lock() { return Guard(*this); }
    // Nothing when another holder has it now.
    [[nodiscard]] std::optional<Guard> try_lock() {
        std::unique_lock lock(m_mutex, std::try_to_lock);
        if (!lock.owns_lock())
            return std::nullopt;
        return std::optional<Guard>(std::in_place, *this, std::move(lock));
    }
    // Set once a holder failed inside; never stops anyone from locking.
    [[nodiscard]] bool poisoned() const { return m_poisoned; }
    // Holders of this value are counted by held_values_forbidding_main_waits.
    void forbid_main_thread_waits() { m_forbids_main_waits = true; }

private:
    std::mutex m_mutex;
    T m_value{};
    bool m_poisoned = false;
    bool m_forbids_main_waits = false;
};

template <class T>
[[nodiscard]] typename Shared<T>::Guard lock_shared(Shared<T>& shared) {
    return shared.lock();
}

// A plain mutex whose users must hear that a holder failed inside: locking it
// afterwards fails with "poisoned lock: another task failed inside".
template <class T>
class Poisonable {
public:
    class Guard {
    public:
        explicit Guard(Poisonable& owner) : m_owner(&owner), m_lock(owner.m_mutex) {}
        Guard(Guard&&) noexcept = default;
        ~Guard() {
            if (m_lock.owns_lock() && std::uncaught_exceptions() > 0)
                m_owner->m_poisoned = true;
        }
        T& operator*() const { return m_owner->m_value; }
        T* operator->() const { return &m_owner->m_value; }

    private:
        Poisonable* m_owner;
        std::unique_lock<std::mutex> m_lock;
    };

    static constexpr const char* poisoned_message = "poisoned lock: another task failed inside";

    // Nothing when poisoned.
    template <class F>
    [[nodiscard]] bool with(F&& use) {
        Guard guard(*this);
        if (m_poisoned)
            return false;
        use(*guard);
        return true;
    }
    [[nodiscard]] Guard lock_unchecked() { return Guard(*this); }
    [[nodiscard]] bool poisoned() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_poisoned;
    }

private:
    std::mutex m_mutex;
    T m_value{};
    bool m_poisoned = false;
};

} // namespace kesmo::app
