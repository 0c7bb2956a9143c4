#pragma once

#include "notice_list.hpp"
#include "restart_limit.hpp"

#include <chrono>
#include <optional>
#include <variant>
#include <vector>

namespace tarion2 {

// What the window does with its web view from the first request for it to the end: bring-up
// and its retries, the watch on an engine that does not answer, what each failure of the
// engine means, the restart limit, a page that stops answering, and the notices with their
// buttons. A restart the player asks for that would replace the web view waits while saves
// run, so no save is cut off or told lost that may still end. It owns no window, thread or
// clock: a backend feeds it what the engine, its timers and the player did, and carries out
// the actions it answers, in order.
class PageSession {
public:
    // How a web view is brought (back) up.
    enum class BringUp {
        reload_page,  // the page's process is gone: the start page is loaded again
        new_web_view, // the page is frozen: a new web view (WebKit: a new page process), same engine
        new_engine,   // the engine is gone with every object it made: a new engine and web view
    };
    // What the engine reported of one of its processes.
    enum class Failure {
        page_gone,           // the page's process ended: the page with it
        engine_gone,         // the engine's main process ended, with its saves
        recovers_by_itself,  // another of its processes: the engine brings it back
    };
    // The session's notices are the page's kinds of the notice list.
    using Notice = NoticeList::Kind;
    using Button = NoticeList::Button;

    // The tries at creating a web view, each from a new engine.
    static constexpr int creation_attempts = 3;
    // How long the engine may take to produce a web view before the player is told.
    static constexpr std::chrono::seconds engine_start_limit{30};
    // How long the player's "wait" holds before a page that still does not answer is asked
    // about again; the engine's own reports in between ask nothing.
    static constexpr std::chrono::seconds ask_again_after{20};

    struct Create { BringUp how; };
    struct ShowNotice { Notice notice; };
    struct HideNotice { Notice notice; };
    struct StartWatchdog { std::chrono::seconds after; }; // then watchdog_expired()
    struct StopWatchdog {};
    struct StartAskAgain { std::chrono::seconds after; }; // then ask_again_due()
    struct StopAskAgain {};
    struct CloseWindow {}; // the window never had a page and will not get one
    struct Log { const char* text; }; // for the log, in English
    using Action = std::variant<Create, ShowNotice, HideNotice, StartWatchdog, StopWatchdog, StartAskAgain, StopAskAgain,
                                CloseWindow, Log>;
    using Actions = std::vector<Action>;

    // The backend asks for its first web view.
    Actions start();
    // A web view asked for by Create is there; `retry_useless`: a failure that another try
    // cannot mend (another instance holds the engine's data folder).
    Actions created();
    Actions creation_failed(bool retry_useless);
    Actions watchdog_expired();

    Actions engine_failed(Failure failure, std::chrono::steady_clock::time_point now);
    // The engine's word that the page stopped answering, or answers again.
    Actions unresponsive();
    Actions responsive();
    Actions ask_again_due();

    Actions chosen(Notice notice, Button button);
    // Whether any save runs; a restart waiting for them goes ahead once none does.
    Actions saves_running(bool running);

    static constexpr std::size_t page_notices = static_cast<std::size_t>(Notice::restart_waits_for_saves) + 1;
    // Whether `notice` is one of the session's: the page's kinds come first in the list's kinds.
    static bool is_page_notice(Notice notice) { return static_cast<std::size_t>(notice) < page_notices; }

    // A backend that creates its web view at once calls created() without start().
    PageSession() = default;
    PageSession(const PageSession&) = delete; // its restart limit reads its own clock
    PageSession& operator=(const PageSession&) = delete;

private:
    enum class State { idle, creating, running, stopped, closed };

    Actions bring_up(BringUp how);
    // The player's restart: at once, or once the saves end when it would replace the web view.
    Actions restart(BringUp how);
    void stop(Actions& actions, BringUp how);
    void stop_asking_again(Actions& actions);
    void show(Actions& actions, Notice notice);
    void hide(Actions& actions, Notice notice);
    bool& shown(Notice notice) { return shown_[static_cast<std::size_t>(notice)]; }

    State state_ = State::idle;
    int attempt_ = 0;
    bool had_page_ = false;
    bool watching_ = false;
    bool unresponsive_ = false;  // the page was reported not answering, and has not answered since
    bool asking_again_ = false;  // the player waits; the ask-again timer runs
    bool announce_ = false;      // the editor is restarted by itself: told once its web view is there
    bool saves_running_ = false;
    std::optional<BringUp> waiting_restart_; // the player's, until the saves end
    BringUp pending_ = BringUp::reload_page; // what restarts the page once the player asks
    std::chrono::steady_clock::time_point now_{};
    RestartLimit restarts_{[this] { return now_; }};
    bool shown_[page_notices] = {};
};

} // namespace tarion2
