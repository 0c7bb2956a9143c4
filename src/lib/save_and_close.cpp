#include "save_and_close.hpp"

#include "notice_texts.hpp"

#include <algorithm>

namespace tarion2 {

const char* SaveAndClose::text(Failure failure) {
    switch (failure) {
    case Failure::no_space:
        return notice_texts::no_space;
    case Failure::engine_stopped:
        return notice_texts::engine_stopped;
    case Failure::not_written:
        return notice_texts::not_written;
    case Failure::no_background_work:
        return notice_texts::no_background_work;
    case Failure::engine_interrupted:
    case Failure::cancelled:
        break;
    }
    return notice_texts::engine_interrupted;
}

SaveAndClose::Started SaveAndClose::start(State state) {
    const bool first = running() == 0;
    const Save save = next_++;
    saves_.emplace(save, state);
    if (first && !session_over_) {
        return {save, {BlockSessionEnd{}}};
    }
    return {save, {}};
}

SaveAndClose::Started SaveAndClose::started() {
    return start(State{});
}

SaveAndClose::Started SaveAndClose::started_by_engine() {
    return start(State{Stage::writing, std::nullopt, true});
}

std::size_t SaveAndClose::running() const {
    return static_cast<std::size_t>(
        std::count_if(saves_.begin(), saves_.end(), [](const auto& save) { return save.second.stage != Stage::ended; }));
}

std::size_t SaveAndClose::in_progress() const {
    return static_cast<std::size_t>(std::count_if(saves_.begin(), saves_.end(), [](const auto& save) {
        return save.second.stage != Stage::ended && !save.second.paused;
    }));
}

SaveAndClose::Actions SaveAndClose::part_ready(Save save, std::optional<Failure> refused) {
    const auto found = saves_.find(save);
    if (found == saves_.end() || found->second.stage != Stage::preparing || found->second.refusal) {
        return {DiscardPart{save}}; // given up on meanwhile
    }
    if (refused) {
        found->second.refusal = refused; // the engine tells the cancellation as a failure
        return {DiscardPart{save}, Cancel{save}};
    }
    found->second.stage = Stage::writing;
    return {WriteTo{save}};
}

SaveAndClose::Actions SaveAndClose::engine_finished(Save save) {
    const auto found = saves_.find(save);
    if (found != saves_.end() && found->second.engine_owned) {
        return report(save, std::nullopt); // also once told failed: the engine may have resumed it
    }
    if (found == saves_.end() || found->second.stage != Stage::writing) {
        return {}; // failed, or given up on
    }
    if (const auto refusal = found->second.refusal) {
        auto actions = report(save, refusal); // its part file went with our word
        actions.insert(actions.begin(), DiscardPart{save});
        return actions;
    }
    found->second.stage = Stage::settling;
    return {Publish{save}};
}

SaveAndClose::Actions SaveAndClose::engine_failed(Save save) {
    const auto found = saves_.find(save);
    if (found == saves_.end() || found->second.stage == Stage::ended || found->second.stage == Stage::settling) {
        return {};
    }
    auto& state = found->second;
    if (state.stage == Stage::writing && !state.refusal) {
        state.stage = Stage::settling; // the engine tells a full disk as a cancelled load
        return {CheckRoom{save}};
    }
    Actions actions{DiscardPart{save}};
    auto told = report(save, state.refusal.value_or(Failure::engine_interrupted));
    actions.insert(actions.end(), told.begin(), told.end());
    return actions;
}

SaveAndClose::Actions SaveAndClose::engine_interrupted(Save save, Failure why) {
    const auto found = saves_.find(save);
    if (found == saves_.end() || found->second.stage != Stage::writing) {
        return {}; // finished, or told
    }
    return report(save, found->second.refusal.value_or(why));
}

SaveAndClose::Actions SaveAndClose::engine_paused(Save save) {
    const auto found = saves_.find(save);
    if (found == saves_.end() || found->second.stage != Stage::writing || !found->second.engine_owned) {
        return {};
    }
    found->second.paused = true;
    Actions actions;
    stop_waiting_for_paused(actions);
    return actions;
}

SaveAndClose::Actions SaveAndClose::engine_resumed(Save save) {
    const auto found = saves_.find(save);
    if (found == saves_.end() || !found->second.engine_owned) {
        return {};
    }
    auto& state = found->second;
    state.paused = false;
    if (state.stage != Stage::ended) {
        return {};
    }
    // Told failed, it is written again: it runs, and is waited for, until it ends once more.
    const bool first = running() == 0;
    state = State{Stage::writing, std::nullopt, true};
    Actions actions{WithdrawTold{save}};
    if (first && !session_over_) {
        actions.insert(actions.begin(), BlockSessionEnd{});
    }
    return actions;
}

SaveAndClose::Actions SaveAndClose::room_checked(Save save, bool room) {
    return report(save, room ? Failure::engine_interrupted : Failure::no_space);
}

SaveAndClose::Actions SaveAndClose::published(Save save, bool saved) {
    return report(save, saved ? std::nullopt : std::optional(Failure::not_written));
}

SaveAndClose::Actions SaveAndClose::engine_let_go(Save save) {
    const auto found = saves_.find(save);
    if (found == saves_.end()) {
        return {};
    }
    Actions actions{DiscardPart{save}};
    if (found->second.stage != Stage::ended) {
        actions = report(save, found->second.refusal.value_or(Failure::engine_stopped));
        actions.insert(actions.begin(), DiscardPart{save});
    }
    saves_.erase(save);
    return actions;
}

SaveAndClose::Actions SaveAndClose::background_unavailable(Save save) {
    const auto found = saves_.find(save);
    if (found == saves_.end() || found->second.stage == Stage::ended) {
        return {};
    }
    Actions actions{DiscardPart{save}};
    if (found->second.stage != Stage::settling) {
        found->second.refusal = Failure::no_background_work;
        actions.push_back(Cancel{save});
    }
    auto told = report(save, Failure::no_background_work);
    actions.insert(actions.end(), told.begin(), told.end());
    return actions;
}

SaveAndClose::Actions SaveAndClose::close_requested() {
    if (closing_ || session_over_) {
        return {}; // already waiting for the saves, with the one timer that bounds it
    }
    if (running() == 0) {
        return {CloseWindow{}};
    }
    if (in_progress() == 0) {
        return {TellPaused{}}; // none would end by itself: the player decides
    }
    closing_ = true;
    return {HideWindow{}, StartCloseTimer{close_bound}};
}

SaveAndClose::Actions SaveAndClose::close_timer_expired() {
    if (!closing_ || session_over_) {
        return {};
    }
    closing_ = false;
    return {ShowWindow{}, TellStillRunning{}};
}

SaveAndClose::Actions SaveAndClose::cancel_requested() {
    if (session_over_) {
        return {};
    }
    Actions actions;
    for (auto& [save, state] : saves_) {
        if (state.stage == Stage::ended || state.stage == Stage::settling || state.refusal) {
            continue; // taking its name is not cut off: it may still succeed
        }
        state.refusal = Failure::cancelled; // told once the engine has stopped it
        actions.push_back(Cancel{save});
        if (!state.engine_owned) {
            actions.push_back(DiscardPart{save});
        }
    }
    return actions;
}

SaveAndClose::Actions SaveAndClose::session_ended() {
    session_over_ = true;
    return {};
}

SaveAndClose::Actions SaveAndClose::report(Save save, std::optional<Failure> failure) {
    const auto found = saves_.find(save);
    if (found == saves_.end() || session_over_) {
        return {};
    }
    const bool already_told = found->second.stage == Stage::ended;
    found->second.stage = Stage::ended;
    found->second.paused = false;
    Actions actions;
    if (!failure) {
        actions.push_back(TellSaved{save}); // also after it was told failed: the truth
    } else if (already_told) {
        return actions;
    } else if (*failure == Failure::cancelled) {
        actions.push_back(TellCancelled{save});
    } else {
        actions.push_back(TellFailed{save, *failure});
    }
    if (already_told) {
        return actions;
    }
    if (running() == 0) {
        actions.push_back(AllowSessionEnd{});
    }
    if (!closing_) {
        return actions;
    }
    if (failure && *failure != Failure::cancelled) {
        closing_ = false; // the page still holds the edits: the player sees why and saves again
        actions.push_back(StopCloseTimer{});
        actions.push_back(ShowWindow{});
    } else if (running() == 0) {
        closing_ = false;
        actions.push_back(StopCloseTimer{});
        actions.push_back(CloseWindow{});
    } else {
        stop_waiting_for_paused(actions);
    }
    return actions;
}

void SaveAndClose::stop_waiting_for_paused(Actions& actions) {
    if (!closing_ || session_over_ || in_progress() > 0) {
        return;
    }
    closing_ = false;
    actions.push_back(StopCloseTimer{});
    actions.push_back(ShowWindow{});
    actions.push_back(TellPaused{});
}

} // namespace tarion2
