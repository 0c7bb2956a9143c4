#include "one_shot_timer.hpp"

#include <map>
#include <utility>

namespace tarion2::platform::win32 {

namespace {

// The running timers of the main thread, by the id the system gave them.
std::map<UINT_PTR, OneShotTimer*>& running_timers() {
    static std::map<UINT_PTR, OneShotTimer*> timers;
    return timers;
}

} // namespace

bool OneShotTimer::start(std::chrono::milliseconds delay, std::function<void()> run) {
    stop();
    id_ = SetTimer(nullptr, 0, static_cast<UINT>(delay.count()), &OneShotTimer::expired);
    if (id_ == 0) {
        return false;
    }
    run_ = std::move(run);
    running_timers()[id_] = this;
    return true;
}

void OneShotTimer::stop() {
    if (id_ != 0) {
        KillTimer(nullptr, id_);
        running_timers().erase(id_);
        id_ = 0;
    }
}

void CALLBACK OneShotTimer::expired(HWND, UINT, UINT_PTR id, DWORD) {
    const auto found = running_timers().find(id);
    if (found == running_timers().end()) {
        return;
    }
    OneShotTimer& timer = *found->second;
    timer.stop();
    // The function may destroy the timer: it runs from a copy of its own.
    const auto run = std::move(timer.run_);
    run();
}

} // namespace tarion2::platform::win32
