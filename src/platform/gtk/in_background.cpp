#include "in_background.hpp"

#include <algorithm>
#include <condition_variable>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>

namespace tarion2::platform::gtk {

namespace {

// Every thread the program started for background work and has not joined yet.
class OwnedThreads {
public:
    bool start(std::function<void()> body, Step step) {
        const std::lock_guard lock(mutex_);
        join_finished();
        auto& entry = threads_.emplace_back(step);
        try {
            entry.thread = std::thread([this, &entry, body = std::move(body)]() mutable {
                body();
                body = nullptr; // what it held goes before the step counts as ended
                const std::lock_guard done(mutex_);
                entry.finished = true;
                ended_.notify_all();
            });
        } catch (const std::system_error& error) {
            threads_.pop_back();
            g_warning("cannot start background work: %s", error.what());
            return false;
        }
        return true;
    }

    void wait(std::chrono::milliseconds bound) {
        std::unique_lock lock(mutex_);
        const auto running = [this](bool naming_only) {
            return static_cast<std::size_t>(std::count_if(threads_.begin(), threads_.end(), [&](const Entry& entry) {
                return !entry.finished && (!naming_only || entry.step == Step::takes_a_name);
            }));
        };
        if (const auto naming = running(true); naming > 0) {
            g_message("waiting for %zu save(s) taking their name before the program ends", naming);
            ended_.wait(lock, [&] { return running(true) == 0; });
        }
        if (!ended_.wait_for(lock, bound, [&] { return running(false) == 0; })) {
            g_message("%zu background step(s) still wait on a disk: left to end with the program", running(false));
        }
        join_finished();
        for (auto& entry : threads_) {
            entry.thread.detach(); // stalled on a disk: what it does is done again at the next start
        }
    }

private:
    struct Entry {
        explicit Entry(Step kind) : step(kind) {}
        Step step;
        bool finished = false;
        std::thread thread;
    };

    // Called with the lock held; a finished thread takes no lock any more. One left to end with
    // the program keeps its entry, which it marks when it ends.
    void join_finished() {
        threads_.remove_if([](Entry& entry) {
            if (!entry.finished) {
                return false;
            }
            if (entry.thread.joinable()) {
                entry.thread.join();
            }
            return true;
        });
    }

    std::mutex mutex_;
    std::condition_variable ended_;
    std::list<Entry> threads_; // stable addresses: each thread marks its own entry
};

// Never destroyed: a thread left running at the end may still mark its entry.
OwnedThreads& owned_threads() {
    static auto* threads = new OwnedThreads;
    return *threads;
}

} // namespace

bool start_owned_thread(std::function<void()> body, Step step) {
    return owned_threads().start(std::move(body), step);
}

void wait_for_background_work(std::chrono::milliseconds bound) {
    owned_threads().wait(bound);
}

} // namespace tarion2::platform::gtk
