#pragma once

#include "restart_limit.hpp"

#include <chrono>
#include <span>
#include <variant>
#include <vector>

namespace tarion2 {

// What the window does with its web view from the first request for it to the end: bring-up
// and its retries, the watch on an engine that does not answer, what each failure of the
// engine means, the restart limit, and the notices with their buttons. It owns no window,
// thread or clock: a backend feeds it what the engine, its timer and the player did, and
// carries out the actions it answers, in order.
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
        engine_gone,         // the engine's main process ended
        recovers_by_itself,  // another of its processes: the engine brings it back
    };
    enum class Notice { editor_restarted, restarts_stopped, unresponsive, engine_did_not_start };
    enum class Button { close, keep_waiting, restart };

    struct NoticeForm {
        const char* text; // notice_texts
        std::span<const Button> buttons;
    };
    // Every notice with its buttons. None whose buttons could leave the window without a page
    // or a way back: the notice that restarts stopped has only "restart".
    static NoticeForm form(Notice notice);
    static const char* label(Button button); // notice_texts

    // The tries at creating a web view, each from a new engine.
    static constexpr int creation_attempts = 3;
    // How long the engine may take to produce a web view before the player is told.
    static constexpr std::chrono::seconds engine_start_limit{30};

    struct Create { BringUp how; };
    struct ShowNotice { Notice notice; };
    struct HideNotice { Notice notice; };
    struct StartWatchdog { std::chrono::seconds after; }; // then watchdog_expired()
    struct StopWatchdog {};
    struct CloseWindow {}; // the window never had a page and will not get one
    struct Log { const char* text; }; // for the log, in English
    using Action = std::variant<Create, ShowNotice, HideNotice, StartWatchdog, StopWatchdog, CloseWindow, Log>;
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

    Actions chosen(Notice notice, Button button);

    // A backend that creates its web view at once calls created() without start().
    PageSession() = default;
    PageSession(const PageSession&) = delete; // its restart limit reads its own clock
    PageSession& operator=(const PageSession&) = delete;

private:
    enum class State { idle, creating, running, stopped, closed };

    Actions bring_up(BringUp how);
    void show(Actions& actions, Notice notice);
    void hide(Actions& actions, Notice notice);
    bool& shown(Notice notice) { return shown_[static_cast<std::size_t>(notice)]; }

    State state_ = State::idle;
    int attempt_ = 0;
    bool had_page_ = false;
    bool watching_ = false;
    bool unresponsive_ = false;
    BringUp pending_ = BringUp::reload_page; // what restarts the page once the player asks
    std::chrono::steady_clock::time_point now_{};
    RestartLimit restarts_{[this] { return now_; }};
    bool shown_[4] = {};
};

} // namespace tarion2
