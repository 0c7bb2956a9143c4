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
    case Failure::engine_interrupted:
        return notice_texts::engine_interrupted;
    case Failure::not_written:
        return notice_texts::not_written;
    case Failure::no_background_work:
        return notice_texts::no_background_work;
    case Failure::abandoned:
        break;
    }
    return notice_texts::abandoned;
}

SaveAndClose::Save SaveAndClose::started() {
    saves_.emplace(next_, State{});
    return next_++;
}

SaveAndClose::Save SaveAndClose::started_by_engine() {
    saves_.emplace(next_, State{Stage::writing, std::nullopt, true});
    return next_++;
}

std::size_t SaveAndClose::running() const {
    return static_cast<std::size_t>(
        std::count_if(saves_.begin(), saves_.end(), [](const auto& save) { return save.second.stage != Stage::ended; }));
}

SaveAndClose::Actions SaveAndClose::part_ready(Save save, std::optional<Failure> refused) {
    const auto found = saves_.find(save);
    if (found == saves_.end() || found->second.stage != Stage::preparing) {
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
        return {}; // finished, or given up on and told
    }
    return report(save, why);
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
    if (closing_) {
        return {}; // already waiting for the saves, with the one timer that bounds it
    }
    if (running() == 0) {
        return {CloseWindow{}};
    }
    closing_ = true;
    return {HideWindow{}, StartCloseTimer{close_bound}};
}

SaveAndClose::Actions SaveAndClose::close_timer_expired() {
    if (!closing_) {
        return {};
    }
    closing_ = false;
    Actions actions;
    for (auto& [save, state] : saves_) {
        if (state.stage == Stage::ended) {
            continue;
        }
        if (!state.engine_owned) {
            if (state.stage != Stage::settling) {
                actions.push_back(Cancel{save}); // taking its name is not cut off: it may still succeed
            }
            actions.push_back(DiscardPart{save});
        } // the engine's own save goes on: its truth is still told
        actions.push_back(TellFailed{save, Failure::abandoned});
        state.stage = Stage::ended;
    }
    actions.push_back(ShowWindow{});
    return actions;
}

SaveAndClose::Actions SaveAndClose::report(Save save, std::optional<Failure> failure) {
    const auto found = saves_.find(save);
    if (found == saves_.end()) {
        return {};
    }
    const bool already_told = found->second.stage == Stage::ended;
    found->second.stage = Stage::ended;
    Actions actions;
    if (!failure) {
        actions.push_back(TellSaved{save}); // also after it was given up on: the truth
    } else if (!already_told) {
        actions.push_back(TellFailed{save, *failure});
    }
    if (already_told || !closing_) {
        return actions;
    }
    if (failure) {
        closing_ = false; // the page still holds the edits: the player sees why and saves again
        actions.push_back(StopCloseTimer{});
        actions.push_back(ShowWindow{});
    } else if (running() == 0) {
        closing_ = false;
        actions.push_back(StopCloseTimer{});
        actions.push_back(CloseWindow{});
    }
    return actions;
}

} // namespace tarion2
