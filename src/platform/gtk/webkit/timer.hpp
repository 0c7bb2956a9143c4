#pragma once

#include <glib.h>

#include <chrono>
#include <functional>
#include <utility>

namespace tarion2::platform::gtk::webkit {

// One timeout of the main loop at a time: started again, it stops the one before; it goes with
// its owner. What it calls may start it again.
class Timer {
public:
    Timer() = default;
    ~Timer() { stop(); }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void start(std::chrono::seconds after, std::function<void()> expired) {
        stop();
        expired_ = std::move(expired);
        source_ = g_timeout_add_seconds(static_cast<guint>(after.count()), +[](gpointer self_pointer) {
            auto& self = *static_cast<Timer*>(self_pointer);
            self.source_ = 0;
            std::exchange(self.expired_, nullptr)();
            return G_SOURCE_REMOVE;
        }, this);
    }

    void stop() {
        if (source_ != 0) {
            g_source_remove(source_);
            source_ = 0;
        }
        expired_ = nullptr;
    }

private:
    guint source_ = 0;
    std::function<void()> expired_;
};

} // namespace tarion2::platform::gtk::webkit
