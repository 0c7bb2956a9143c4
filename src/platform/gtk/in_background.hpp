#pragma once

#include <glib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

namespace tarion2::platform::gtk {

// What a step of background work does to the disk, which decides how long the program's end
// waits for it.
enum class Step {
    tidies,        // looks, or removes what is left over: cut off at the end, it is done again later
    takes_a_name,  // gives a written save its name: the program never ends while it runs
};

// Starts `body` on a thread of its own that the program owns: joined once done, and waited for
// at the program's end (wait_for_background_work). False when no thread could be started.
bool start_owned_thread(std::function<void()> body, Step step);

// At the program's end, once the main loop is over: waits for every step that takes a name,
// however long it takes, and up to `bound` for the others, which are then left to end with the
// process.
void wait_for_background_work(std::chrono::milliseconds bound);

// Runs `work` on a thread of its own, then `done(result)` on the main thread from the main
// loop: for calls that may wait on a disk for as long as it stalls (a network share whose
// server stopped), while the window keeps answering. `work` owns everything it touches;
// `done` runs only while the main loop does, so it is dropped when the program ends first.
// A thread per call: a stalled disk holds its own threads, never a pool GLib or GTK needs.
// False when no thread could be started (the system's limit reached): neither runs then, and
// what they own is released on the calling thread.
template <typename Work, typename Done>
[[nodiscard]] bool in_background(Work work, Done done, Step step = Step::tidies) {
    using Result = decltype(work());
    struct Handover {
        Done done;
        std::conditional_t<std::is_void_v<Result>, std::monostate, Result> result;
    };
    // Held by the thread's function alone (a std::function must be copyable, the work need not
    // be): a thread that cannot start releases it here, one that starts on its own thread.
    struct Job {
        Work work;
        Done done;
    };
    return start_owned_thread(
        [job = std::make_shared<Job>(Job{std::move(work), std::move(done)})]() mutable {
            auto* handover = [&] {
                if constexpr (std::is_void_v<Result>) {
                    job->work();
                    return new Handover{std::move(job->done), {}};
                } else {
                    return new Handover{std::move(job->done), job->work()};
                }
            }();
            // An idle source, never a direct call: the callback must not run on this thread even
            // when the main loop does not hold its context at this moment.
            g_idle_add_full(
                G_PRIORITY_DEFAULT,
                +[](gpointer handed_pointer) {
                    auto& handed = *static_cast<Handover*>(handed_pointer);
                    if constexpr (std::is_void_v<Result>) {
                        handed.done();
                    } else {
                        handed.done(std::move(handed.result));
                    }
                    return G_SOURCE_REMOVE;
                },
                handover, +[](gpointer handed_pointer) { delete static_cast<Handover*>(handed_pointer); });
        },
        step);
}

} // namespace tarion2::platform::gtk
