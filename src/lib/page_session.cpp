#include "page_session.hpp"

#include "notice_texts.hpp"

#include <algorithm>
#include <array>

namespace tarion2 {

namespace {

using Button = PageSession::Button;
constexpr std::array close_only{Button::close};
constexpr std::array wait_or_restart{Button::keep_waiting, Button::restart};
constexpr std::array restart_only{Button::restart};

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

PageSession::NoticeForm PageSession::form(Notice notice) {
    switch (notice) {
    case Notice::editor_restarted:
        return {notice_texts::editor_restarted, close_only};
    case Notice::restarts_stopped:
        return {notice_texts::restarts_stopped_ask, restart_only};
    case Notice::unresponsive:
        return {notice_texts::page_unresponsive, wait_or_restart};
    case Notice::engine_did_not_start:
        break;
    }
    return {notice_texts::engine_did_not_start, close_only};
}

const char* PageSession::label(Button button) {
    switch (button) {
    case Button::keep_waiting:
        return notice_texts::keep_waiting;
    case Button::restart:
        return notice_texts::restart;
    case Button::close:
        break;
    }
    return notice_texts::close_notice;
}

PageSession::Actions PageSession::start() {
    return state_ == State::idle ? bring_up(BringUp::new_engine) : Actions{};
}

PageSession::Actions PageSession::bring_up(BringUp how) {
    Actions actions;
    unresponsive_ = false;
    hide(actions, Notice::unresponsive); // the question goes with the page it was about
    actions.push_back(Log{had_page_ ? what(how) : "starting the editor: an engine and web view are created"});
    actions.push_back(Create{how});
    if (how == BringUp::reload_page) {
        state_ = State::running; // the web view stays; only its page comes again
        return actions;
    }
    state_ = State::creating;
    attempt_ = 1;
    if (!watching_) {
        watching_ = true;
        actions.push_back(StartWatchdog{engine_start_limit});
    }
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
    hide(actions, Notice::engine_did_not_start);
    if (!had_page_) {
        state_ = State::closed;
        actions.push_back(Log{"no web view: the window is discarded"});
        actions.push_back(CloseWindow{});
        return actions;
    }
    state_ = State::stopped;
    pending_ = BringUp::new_engine;
    actions.push_back(Log{"the web view did not come back; the player may ask for it again"});
    show(actions, Notice::restarts_stopped);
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
        return {Log{"failed again; waiting for the player"}};
    case State::running:
        break;
    }
    if (!restarts_.allow()) {
        state_ = State::stopped;
        pending_ = how;
        unresponsive_ = false;
        Actions actions{Log{"not restarted: the restart limit of a minute is reached"}};
        hide(actions, Notice::unresponsive);
        show(actions, Notice::restarts_stopped);
        return actions;
    }
    auto actions = bring_up(how);
    show(actions, Notice::editor_restarted);
    return actions;
}

PageSession::Actions PageSession::unresponsive() {
    if (state_ != State::running || unresponsive_) {
        return {};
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
    return actions;
}

PageSession::Actions PageSession::chosen(Notice notice, Button button) {
    if (!shown(notice)) {
        return {}; // a late click on a notice already gone
    }
    Actions actions;
    hide(actions, notice);
    if (button != Button::restart) {
        return actions;
    }
    if (notice == Notice::unresponsive && state_ == State::running) {
        actions.push_back(Log{"the player restarts the page that does not answer"});
        auto restart = bring_up(BringUp::new_web_view);
        actions.insert(actions.end(), restart.begin(), restart.end());
    } else if (notice == Notice::restarts_stopped && state_ == State::stopped) {
        actions.push_back(Log{"the player restarts the editor; the restart limit starts afresh"});
        restarts_.reset();
        auto restart = bring_up(pending_);
        actions.insert(actions.end(), restart.begin(), restart.end());
    }
    return actions;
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
