#pragma once

#include <windows.h>

#include <chrono>
#include <functional>

namespace tarion2::platform::win32 {

// Runs a function once, on this thread's message loop, after a delay; or never, if stopped or
// destroyed first. Not copyable: the system knows it by its id.
class OneShotTimer {
public:
    OneShotTimer() = default;
    ~OneShotTimer() { stop(); }
    OneShotTimer(const OneShotTimer&) = delete;
    OneShotTimer& operator=(const OneShotTimer&) = delete;

    // Starts it anew; a running one is stopped first. False when the system has no timer left.
    bool start(std::chrono::milliseconds delay, std::function<void()> run);
    void stop();
    [[nodiscard]] bool running() const { return id_ != 0; }

private:
    static void CALLBACK expired(HWND, UINT, UINT_PTR id, DWORD);

    UINT_PTR id_ = 0;
    std::function<void()> run_;
};

} // namespace tarion2::platform::win32
