#pragma once

// The platform answers a call from another thread on its main thread, so a
// thread that holds what a main-thread command may be waiting for must not
// make one: state objects count such holds here.

namespace kesmo::app {

// How many values that forbid waits for the main thread the calling thread
// holds now. A thread holding the session map must never wait for the main
// thread: a main-thread command may be waiting for the map.
[[nodiscard]] inline int& held_values_forbidding_main_waits() {
    thread_local int held = 0;
    return held;
}

} // namespace kesmo::app
