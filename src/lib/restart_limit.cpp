#include "restart_limit.hpp"

namespace tarion2 {

bool RestartLimit::allow() {
    const auto now = clock_();
    while (!restarts_.empty() && now - restarts_.front() > window) {
        restarts_.pop_front();
    }
    if (restarts_.size() >= restarts_per_window) {
        return false;
    }
    restarts_.push_back(now);
    return true;
}

} // namespace tarion2
