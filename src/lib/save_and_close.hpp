#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace tarion2 {

// The saves a window's page makes and what closing the window does to them. Each save goes
// from its part file being prepared, through the engine writing it, to taking its name, and
// is told to the player once, saved, failed or cancelled; an engine that writes and names the
// file itself has only the writing stage, and nothing of it is ours to remove. Closing the
// window while saves run hides it; the program ends when the last one ends well, and the
// window comes back with the failure when one fails, or a minute after the close with the
// saves still running, which go on and are told when they end. A save is dropped only on the
// player's word, and never while it takes its name. While any save runs, the desktop's
// session is asked not to end.
// It owns no window, thread or clock: a backend feeds it what the engine, its background work,
// its timer, the desktop and the player did, and carries out the actions it answers, in order.
class SaveAndClose {
public:
    using Save = unsigned;
    // Why a save did not end saved. `cancelled` is the player's own act, told as such.
    enum class Failure { no_space, engine_stopped, engine_interrupted, not_written, no_background_work, cancelled };
    static const char* text(Failure failure); // notice_texts; `cancelled` has a notice of its own

    static constexpr std::chrono::seconds close_bound{60};

    struct WriteTo { Save save; };     // the part file is ready: the engine writes into it
    struct Cancel { Save save; };      // the engine stops writing the save (and says so)
    struct DiscardPart { Save save; }; // the part file, if any is still held, is removed off the main thread
    struct Publish { Save save; };     // off the main thread, the written part file takes its name: published()
    struct CheckRoom { Save save; };   // off the main thread, the part file goes and its folder's room is told: room_checked()
    struct TellSaved { Save save; };   // also after it was told failed: the truth
    struct TellFailed { Save save; Failure why; };
    struct TellCancelled { Save save; };
    struct WithdrawTold { Save save; }; // runs again: what was told of its end no longer holds
    struct TellStillRunning {};         // the close waited a minute: the window is back, the saves go on
    struct TellPaused {};               // the close waits for no save the player paused: the window stays
    struct HideWindow {};
    struct ShowWindow {}; // restored (not minimised) and in front of the player's other windows
    struct CloseWindow {};
    struct StartCloseTimer { std::chrono::seconds after; }; // then close_timer_expired()
    struct StopCloseTimer {};
    struct BlockSessionEnd {}; // a save runs: the desktop is asked not to end the session, and why
    struct AllowSessionEnd {}; // none runs any more
    using Action = std::variant<WriteTo, Cancel, DiscardPart, Publish, CheckRoom, TellSaved, TellFailed, TellCancelled,
                                WithdrawTold, TellStillRunning, TellPaused, HideWindow, ShowWindow, CloseWindow,
                                StartCloseTimer, StopCloseTimer, BlockSessionEnd, AllowSessionEnd>;
    using Actions = std::vector<Action>;

    struct Started {
        Save save;
        Actions actions;
    };
    // The engine starts a save; the backend prepares its part file off the main thread.
    Started started();
    // The engine starts a save it writes and names by itself: it is written from now on, and
    // is saved once the engine finishes it.
    Started started_by_engine();
    // The part file is there, or `refused` says why there is none.
    Actions part_ready(Save save, std::optional<Failure> refused);
    Actions engine_finished(Save save);
    Actions engine_failed(Save save);
    // The engine stopped a save it writes by itself, for `why` (`cancelled`: by the player).
    Actions engine_interrupted(Save save, Failure why);
    // The player paused a save the engine writes by itself: it still runs, and is waited for.
    Actions engine_paused(Save save);
    // The engine writes it again, after a pause or an interruption: it runs again.
    Actions engine_resumed(Save save);
    Actions room_checked(Save save, bool room);
    Actions published(Save save, bool saved);
    // The engine dropped the save; nothing more comes of it.
    Actions engine_let_go(Save save);
    // The background work a save's step needs could not start (no thread to be had).
    Actions background_unavailable(Save save);

    // The player, the page or a signal asks to close the window. CloseWindow: at once.
    Actions close_requested();
    Actions close_timer_expired();
    // The player's word: every running save is stopped, but one taking its name.
    Actions cancel_requested();
    // The desktop's session ends now: nothing is told any more, nothing shown or closed.
    Actions session_ended();

    // Saves not yet ended, paused ones included.
    [[nodiscard]] std::size_t running() const;

private:
    enum class Stage { preparing, writing, settling, ended };
    struct State {
        Stage stage = Stage::preparing;
        std::optional<Failure> refusal; // our own reason, when we stopped it
        bool engine_owned = false;      // written and named by the engine: no part file, no publishing
        bool paused = false;
    };

    Started start(State state);
    [[nodiscard]] std::size_t in_progress() const; // running, paused ones left out
    Actions report(Save save, std::optional<Failure> failure);
    // A close that waits only for paused saves waits for nothing: the window is back and asks.
    void stop_waiting_for_paused(Actions& actions);

    std::map<Save, State> saves_;
    Save next_ = 1;
    bool closing_ = false;
    bool session_over_ = false;
};

} // namespace tarion2
