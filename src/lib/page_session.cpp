#include "page_session.hpp"

#include <algorithm>
#include <utility>

namespace tarion2 {

namespace {

const char* what(PageSession::BringUp how) {
    switch (how) {
    case PageSession::BringUp::reload_page:
        return "restarting the editor: the start page is loaded again";
    case PageSession::BringUp::new_web_view:
        return "restarting the editor: a new web view is created";
    case PageSession::BringUp::new_engine:
        break;
    }
    return "restarting the editor: a new engine and web view are created";
}

PageSession::BringUp bring_up_for(PageSession::Failure failure) {
    return failure == PageSession::Failure::engine_gone ? PageSession::BringUp::new_engine
                                                        : PageSession::BringUp::reload_page;
}

} // namespace

PageSession::Actions PageSession::start() {
    return state_ == State::idle ? bring_up(BringUp::new_engine) : Actions{};
}

PageSession::Actions PageSession::bring_up(BringUp how) {
    Actions actions;
    unresponsive_ = false;
    stop_asking_again(actions);
    waiting_restart_.reset();
    hide(actions, Notice::unresponsive); // the question goes with the page it was about
    hide(actions, Notice::restart_waits_for_saves);
    actions.push_back(Log{had_page_ ? what(how) : "starting the editor: an engine and web view are created"});
    if (how == BringUp::reload_page) {
        state_ = State::running; // the web view stays; only its page comes again
        actions.push_back(Create{how});
        return actions;
    }
    state_ = State::creating;
    attempt_ = 1;
    if (!watching_) {
        // Before Create: a backend may answer created() while it carries Create out.
        watching_ = true;
        actions.push_back(StartWatchdog{engine_start_limit});
    }
    actions.push_back(Create{how});
    return actions;
}

PageSession::Actions PageSession::created() {
    if (state_ != State::creating && state_ != State::idle) {
        return {Log{"a web view came that was not asked for; ignored"}};
    }
    state_ = State::running;
    had_page_ = true;
    Actions actions;
    if (watching_) {
        watching_ = false;
        actions.push_back(StopWatchdog{});
    }
    hide(actions, Notice::engine_did_not_start);
    if (std::exchange(announce_, false)) {
        show(actions, Notice::editor_restarted);
    }
    return actions;
}

PageSession::Actions PageSession::creation_failed(bool retry_useless) {
    if (state_ != State::creating) {
        return {Log{"a creation that was given up on failed; ignored"}};
    }
    Actions actions{Log{"the web view could not be created"}};
    if (!retry_useless && attempt_ < creation_attempts) {
        ++attempt_;
        actions.push_back(Create{BringUp::new_engine});
        return actions;
    }
    if (watching_) {
        watching_ = false;
        actions.push_back(StopWatchdog{});
    }
    announce_ = false;
    hide(actions, Notice::engine_did_not_start);
    if (!had_page_) {
        state_ = State::closed;
        actions.push_back(Log{"no web view: the window is discarded"});
        actions.push_back(CloseWindow{});
        return actions;
    }
    actions.push_back(Log{"the web view did not come back; the player may ask for it again"});
    stop(actions, BringUp::new_engine);
    return actions;
}

PageSession::Actions PageSession::watchdog_expired() {
    Actions actions;
    if (watching_ && state_ == State::creating) {
        watching_ = false;
        actions.push_back(Log{"the engine has not produced a web view within the limit"});
        show(actions, Notice::engine_did_not_start);
    }
    return actions;
}

PageSession::Actions PageSession::engine_failed(Failure failure, std::chrono::steady_clock::time_point now) {
    now_ = now;
    if (failure == Failure::recovers_by_itself) {
        return {Log{"the engine recovers by itself"}};
    }
    const BringUp how = bring_up_for(failure);
    switch (state_) {
    case State::idle:
    case State::creating:
        // The web view being created is the way back; an earlier one's end changes nothing.
        return {Log{"a failure while the web view is created; the creation goes on"}};
    case State::closed:
        return {};
    case State::stopped:
        pending_ = std::max(pending_, how); // the worse failure decides
        if (waiting_restart_) {
            waiting_restart_ = std::max(*waiting_restart_, how);
        }
        return {Log{"failed again; waiting for the player"}};
    case State::running:
        break;
    }
    if (!restarts_.allow()) {
        Actions actions{Log{"not restarted: the restart limit of a minute is reached"}};
        stop(actions, how);
        return actions;
    }
    auto actions = bring_up(how);
    if (how == BringUp::reload_page) {
        show(actions, Notice::editor_restarted); // the same web view: already there
    } else {
        announce_ = true; // told once the new web view is there
    }
    return actions;
}

void PageSession::stop(Actions& actions, BringUp how) {
    state_ = State::stopped;
    pending_ = how;
    unresponsive_ = false;
    waiting_restart_.reset();
    stop_asking_again(actions);
    hide(actions, Notice::unresponsive);
    hide(actions, Notice::restart_waits_for_saves);
    hide(actions, Notice::editor_restarted); // it runs no more
    show(actions, Notice::restarts_stopped);
}

PageSession::Actions PageSession::unresponsive() {
    if (state_ != State::running || unresponsive_ || waiting_restart_) {
        return {}; // asked already, or the player waits or restarts
    }
    unresponsive_ = true;
    Actions actions{Log{"the page does not answer; the player is asked"}};
    show(actions, Notice::unresponsive);
    return actions;
}

PageSession::Actions PageSession::responsive() {
    if (!unresponsive_) {
        return {};
    }
    unresponsive_ = false;
    Actions actions{Log{"the page answers again"}};
    hide(actions, Notice::unresponsive);
    stop_asking_again(actions);
    return actions;
}

PageSession::Actions PageSession::ask_again_due() {
    if (!std::exchange(asking_again_, false) || !unresponsive_ || state_ != State::running || waiting_restart_) {
        return {};
    }
    Actions actions{Log{"the page still does not answer; the player is asked again"}};
    show(actions, Notice::unresponsive);
    return actions;
}

PageSession::Actions PageSession::chosen(Notice notice, Button button) {
    if (!is_page_notice(notice) || !shown(notice) || button == Button::cancel_saves) {
        return {}; // not the session's notice or button, or a late click on a notice already gone
    }
    Actions actions;
    hide(actions, notice);
    if (notice == Notice::unresponsive && button == Button::keep_waiting && unresponsive_) {
        actions.push_back(Log{"the player waits for the page; asked again if it still does not answer"});
        asking_again_ = true;
        actions.push_back(StartAskAgain{ask_again_after});
    }
    if (button != Button::restart) {
        return actions;
    }
    Actions restarted;
    if (notice == Notice::unresponsive && state_ == State::running) {
        actions.push_back(Log{"the player restarts the page that does not answer"});
        restarted = restart(BringUp::new_web_view);
    } else if (notice == Notice::restarts_stopped && state_ == State::stopped) {
        actions.push_back(Log{"the player restarts the editor; the restart limit starts afresh"});
        restarts_.reset();
        restarted = restart(pending_);
    }
    actions.insert(actions.end(), restarted.begin(), restarted.end());
    return actions;
}

PageSession::Actions PageSession::restart(BringUp how) {
    if (how == BringUp::reload_page || !saves_running_) {
        return bring_up(how);
    }
    // Replacing the web view could end the saves it runs, or lose track of them.
    Actions actions{Log{"the restart waits for the saves that run"}};
    waiting_restart_ = how;
    unresponsive_ = false;
    stop_asking_again(actions);
    show(actions, Notice::restart_waits_for_saves);
    return actions;
}

PageSession::Actions PageSession::saves_running(bool running) {
    saves_running_ = running;
    if (running || !waiting_restart_) {
        return {};
    }
    Actions actions{Log{"no save runs any more: the restart goes ahead"}};
    auto restarted = bring_up(*waiting_restart_);
    actions.insert(actions.end(), restarted.begin(), restarted.end());
    return actions;
}

void PageSession::stop_asking_again(Actions& actions) {
    if (std::exchange(asking_again_, false)) {
        actions.push_back(StopAskAgain{});
    }
}

void PageSession::show(Actions& actions, Notice notice) {
    shown(notice) = true;
    actions.push_back(ShowNotice{notice});
}

void PageSession::hide(Actions& actions, Notice notice) {
    if (shown(notice)) {
        shown(notice) = false;
        actions.push_back(HideNotice{notice});
    }
}

} // namespace tarion2
