#pragma once

#include <glib.h>

#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>

namespace tarion2::platform::gtk {

// Runs `work` on a thread of its own, then `done(result)` on the main thread from the main
// loop: for calls that may wait on a disk for as long as it stalls (a network share whose
// server stopped), while the window keeps answering. `work` owns everything it touches;
// `done` runs only while the main loop does, so it is dropped when the program ends first.
// A thread per call: a stalled disk holds its own threads, never a pool GLib or GTK needs.
// False when no thread could be started (the system's limit reached): neither runs then, and
// what they own is released on the calling thread.
template <typename Work, typename Done>
[[nodiscard]] bool in_background(Work work, Done done) {
    using Result = decltype(work());
    const auto run = [](Work& job, Done& then) {
        struct Handover {
            Done done;
            std::conditional_t<std::is_void_v<Result>, std::monostate, Result> result;
        };
        auto* handover = [&] {
            if constexpr (std::is_void_v<Result>) {
                job();
                return new Handover{std::move(then), {}};
            } else {
                return new Handover{std::move(then), job()};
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
    };
    try {
        std::thread([run, work = std::move(work), done = std::move(done)]() mutable { run(work, done); }).detach();
    } catch (const std::system_error& error) {
        g_warning("cannot start background work: %s", error.what());
        return false;
    }
    return true;
}

} // namespace tarion2::platform::gtk
