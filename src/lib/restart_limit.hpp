#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>

namespace tarion2 {

// How often the editor is brought back by itself after its engine failed: a page that keeps
// failing would otherwise be restarted forever, and the player would never learn why.
class RestartLimit {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr std::size_t restarts_per_window = 3;
    static constexpr std::chrono::steady_clock::duration window = std::chrono::minutes(1);

    explicit RestartLimit(Clock clock = std::chrono::steady_clock::now) : clock_(std::move(clock)) {}

    // Whether one more restart keeps within `restarts_per_window` in any `window`; counts it
    // when it does. A refused restart is not counted.
    [[nodiscard]] bool allow();

    // Forgets every restart counted: the player asked for one after the limit was reached.
    void reset() { restarts_.clear(); }

private:
    Clock clock_;
    std::deque<std::chrono::steady_clock::time_point> restarts_; // within the last window
};

} // namespace tarion2
