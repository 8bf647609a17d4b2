#include <chrono>
#include <thread>

#include <kesmo/app/platform/platform.hpp>

namespace kesmo::app {

Clock& steady_clock() {
    class Steady final : public Clock {
    public:
        [[nodiscard]] Duration now() const override {
            return std::chrono::steady_clock::now().time_since_epoch();
        }
        void sleep_for(Duration duration) override { std::this_thread::sleep_for(duration); }
    };
    static Steady clock;
    return clock;
}

} // namespace kesmo::app
