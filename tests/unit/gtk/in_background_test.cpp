#include "in_background.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <thread>

namespace {

using tarion2::platform::gtk::in_background;
using tarion2::platform::gtk::Step;
using tarion2::platform::gtk::wait_for_background_work;

#if !defined(__SANITIZE_ADDRESS__)
// The address space this process takes now, in bytes.
rlim_t address_space_in_use() {
    std::size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    return static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
}

// With no room left for a thread's stack, as at the system's limit: exits with 0 when the
// work was refused and what it owned released.
[[noreturn]] void start_without_room() {
    const rlim_t limit = address_space_in_use() + (1u << 20);
    const rlimit tight{limit, limit};
    ::setrlimit(RLIMIT_AS, &tight);
    auto owned = std::make_shared<int>(1);
    const std::weak_ptr<int> watched = owned;
    const bool started = in_background([kept = std::move(owned)] { return *kept; }, [](int) {});
    std::_Exit(!started && watched.expired() ? 0 : 1);
}
#endif

TEST(InBackground, SaysSoWhenNoThreadCanStartAndReleasesWhatTheWorkOwned) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves its shadow memory up front, so no address-space limit can be set";
#else
    EXPECT_EXIT(start_without_room(), testing::ExitedWithCode(0), "cannot start background work");
#endif
}

// The program's end: a save taking its name is waited for, however long it takes; work stalled
// on a disk that only tidies is waited for no longer than the bound, and ends with the process.
[[noreturn]] void end_during_background_work() {
    static std::promise<void> never; // a share whose server is gone
    (void)in_background([] { never.get_future().wait(); }, [] {});
    static std::atomic<bool> named{false};
    (void)in_background(
        [] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            named = true;
        },
        [] {}, Step::takes_a_name);
    wait_for_background_work(std::chrono::milliseconds(100));
    std::_Exit(named ? 0 : 1);
}

TEST(InBackground, TheEndWaitsForASaveTakingItsNameButNotForeverForAStalledTidyUp) {
    EXPECT_EXIT(end_during_background_work(), testing::ExitedWithCode(0), "still wait on a disk");
}

} // namespace
