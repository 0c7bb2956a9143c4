#include "restart_limit.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using namespace std::chrono_literals;
using tarion2::RestartLimit;
using Time = std::chrono::steady_clock::time_point;

// Asks the limit once at each moment (seconds from the first failure) and returns its answers.
std::vector<bool> answers(const std::vector<std::chrono::milliseconds>& moments) {
    Time now{1000h}; // any point; only differences matter
    const Time start = now;
    RestartLimit limit([&now] { return now; });
    std::vector<bool> allowed;
    for (const auto moment : moments) {
        now = start + moment;
        allowed.push_back(limit.allow());
    }
    return allowed;
}

TEST(RestartLimit, AllowsThreeRestartsInAnyMinute) {
    const struct {
        const char* what;
        std::vector<std::chrono::milliseconds> moments;
        std::vector<bool> allowed;
    } cases[] = {
        {"three at once, the fourth refused", {0s, 0s, 0s, 0s}, {true, true, true, false}},
        {"a burst, then every further failure within the minute refused",
         {0s, 1s, 2s, 3s, 30s, 59s}, {true, true, true, false, false, false}},
        {"the first leaves the window a minute after it: one more", {0s, 1s, 2s, 60001ms, 60002ms},
         {true, true, true, true, false}},
        {"exactly a minute later still counts as within it", {0s, 1s, 2s, 60s}, {true, true, true, false}},
        {"refusals do not count: a minute after the last allowed one all is well again",
         {0s, 1s, 2s, 50s, 55s, 62001ms, 62002ms, 62003ms}, {true, true, true, false, false, true, true, true}},
        {"spread out, never three within a minute", {0s, 25s, 50s, 75s, 100s, 125s, 150s},
         {true, true, true, true, true, true, true}},
        {"sliding, not per calendar minute", {50s, 55s, 65s, 70s, 111s}, {true, true, true, false, true}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(answers(c.moments), c.allowed) << c.what;
    }
}

TEST(RestartLimit, UsesTheSteadyClockByDefault) {
    RestartLimit limit;
    EXPECT_TRUE(limit.allow());
    EXPECT_TRUE(limit.allow());
    EXPECT_TRUE(limit.allow());
    EXPECT_FALSE(limit.allow());
}

} // namespace
