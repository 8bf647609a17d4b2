#pragma once

// What the headless platform's files share: the error for a window that
// is not there and the one locked call on a window's state.

#include <string>

#include <kesmo/app/platform/headless.hpp>

namespace kesmo::app {

namespace headless {

inline Error no_window(const std::string& label) {
    return Error("No window labelled " + label, ErrorKind::not_found);
}

} // namespace headless

// Reads or changes one window's state under the lock, unless window calls
// were told to fail.
template <class Body>
auto HeadlessPlatform::with_window(const std::string& label, Body body) const
    -> decltype(body(std::declval<WindowState&>())) {
    std::lock_guard lock(m_mutex);
    if (m_window_call_failure)
        return fail(*m_window_call_failure);
    Window* window = const_cast<HeadlessPlatform*>(this)->find(label);
    if (window == nullptr)
        return fail(headless::no_window(label));
    return body(window->state);
}

} // namespace kesmo::app
