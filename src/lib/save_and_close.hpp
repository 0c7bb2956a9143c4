#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace tarion2 {

// The saves a window's page makes and what closing the window does to them. Each save goes
// from its part file being prepared, through the engine writing it, to taking its name, and
// is told to the player once, saved or failed; an engine that writes and names the file
// itself has only the writing stage, and nothing of it is ours to cancel or remove. Closing
// the window while saves run hides it; the program ends when the last one is saved, and the
// window comes back with the failure when one fails, or with every save still running given
// up a minute after the close.
// It owns no window, thread or clock: a backend feeds it what the engine, its background work,
// its timer and the player did, and carries out the actions it answers, in order.
class SaveAndClose {
public:
    using Save = unsigned;
    enum class Failure { no_space, engine_stopped, engine_interrupted, not_written, no_background_work, abandoned };
    static const char* text(Failure failure); // notice_texts

    static constexpr std::chrono::seconds close_bound{60};

    struct WriteTo { Save save; };     // the part file is ready: the engine writes into it
    struct Cancel { Save save; };      // the engine stops writing the save
    struct DiscardPart { Save save; }; // the part file, if any is still held, is removed off the main thread
    struct Publish { Save save; };     // off the main thread, the written part file takes its name: published()
    struct CheckRoom { Save save; };   // off the main thread, the part file goes and its folder's room is told: room_checked()
    struct TellSaved { Save save; };
    struct TellFailed { Save save; Failure why; };
    struct HideWindow {};
    struct ShowWindow {};
    struct CloseWindow {};
    struct StartCloseTimer { std::chrono::seconds after; }; // then close_timer_expired()
    struct StopCloseTimer {};
    using Action = std::variant<WriteTo, Cancel, DiscardPart, Publish, CheckRoom, TellSaved, TellFailed, HideWindow,
                                ShowWindow, CloseWindow, StartCloseTimer, StopCloseTimer>;
    using Actions = std::vector<Action>;

    // The engine starts a save; the backend prepares its part file off the main thread.
    Save started();
    // The engine starts a save it writes and names by itself: it is written from now on, and
    // is saved once the engine finishes it.
    Save started_by_engine();
    // The part file is there, or `refused` says why there is none.
    Actions part_ready(Save save, std::optional<Failure> refused);
    Actions engine_finished(Save save);
    Actions engine_failed(Save save);
    // The engine stopped a save it writes by itself, for `why`.
    Actions engine_interrupted(Save save, Failure why);
    Actions room_checked(Save save, bool room);
    Actions published(Save save, bool saved);
    // The engine dropped the save; nothing more comes of it.
    Actions engine_let_go(Save save);
    // The background work a save's step needs could not start (no thread to be had).
    Actions background_unavailable(Save save);

    // The player, the page or a signal asks to close the window. CloseWindow: at once.
    Actions close_requested();
    Actions close_timer_expired();

    [[nodiscard]] std::size_t running() const;

private:
    enum class Stage { preparing, writing, settling, ended };
    struct State {
        Stage stage = Stage::preparing;
        std::optional<Failure> refusal; // our own reason, when we cancelled it
        bool engine_owned = false;      // written and named by the engine: no part file, no publishing
    };

    Actions report(Save save, std::optional<Failure> failure);

    std::map<Save, State> saves_;
    Save next_ = 1;
    bool closing_ = false;
};

} // namespace tarion2
