#include "editor_window.hpp"

#include <type_traits>
#include <utility>

namespace tarion2 {

namespace {

using Kind = NoticeList::Kind;

template <typename Action, typename... Told>
constexpr bool is_one_of = (std::is_same_v<Action, Told> || ...);

} // namespace

EditorWindow::EditorWindow(NoticeList::Capabilities capabilities, Perform perform)
    : perform_(std::move(perform)), notices_(capabilities) {}

// ---- carrying out, in the order decided ----

void EditorWindow::carry_out() {
    if (carrying_out_) {
        return; // an event fed while an action is carried out: the loop below goes on with its actions
    }
    carrying_out_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{carrying_out_};
    while (!decided_.empty()) {
        const Action action = std::move(decided_.front());
        decided_.pop_front();
        perform_(action);
    }
}

void EditorWindow::decided(const PageSession::Actions& actions) {
    for (const auto& action : actions) {
        std::visit(
            [this](const auto& step) {
                using Step = std::decay_t<decltype(step)>;
                if constexpr (std::is_same_v<Step, PageSession::ShowNotice>) {
                    decided(notices_.add(step.notice));
                } else if constexpr (std::is_same_v<Step, PageSession::HideNotice>) {
                    decided(notices_.remove(step.notice));
                } else {
                    decided_.push_back(step);
                }
            },
            action);
    }
}

void EditorWindow::decided(const NoticeList::Actions& actions) {
    for (const auto& action : actions) {
        std::visit([this](const auto& step) { decided_.push_back(step); }, action);
    }
}

void EditorWindow::decided(const SaveAndClose::Actions& actions) {
    bool none_runs = false;
    bool window_goes = false;
    for (const auto& action : actions) {
        std::visit(
            [&](const auto& step) {
                using Step = std::decay_t<decltype(step)>;
                if constexpr (is_one_of<Step, SaveAndClose::TellSaved, SaveAndClose::TellFailed, SaveAndClose::TellCancelled,
                                        SaveAndClose::WithdrawTold, SaveAndClose::TellStillRunning,
                                        SaveAndClose::TellPaused>) {
                    tell(step);
                } else {
                    decided_.push_back(step);
                    if constexpr (std::is_same_v<Step, SaveAndClose::AllowSessionEnd>) {
                        none_runs = true;
                        decided(notices_.remove(Kind::saves_still_running));
                        decided(notices_.remove(Kind::saves_paused));
                    } else if constexpr (std::is_same_v<Step, SaveAndClose::BlockSessionEnd>) {
                        decided(page_.saves_running(true));
                    } else if constexpr (std::is_same_v<Step, SaveAndClose::CloseWindow>) {
                        window_goes = true;
                    }
                }
            },
            action);
    }
    if (none_runs && !window_goes) {
        decided(page_.saves_running(false)); // a restart that waited goes ahead; none for a window that goes
    }
}

void EditorWindow::tell(const SaveAndClose::Action& told) {
    const auto names = [this](Save save) {
        const auto found = names_.find(save);
        return found != names_.end() ? found->second : Names{};
    };
    std::visit(
        [&](const auto& step) {
            using Step = std::decay_t<decltype(step)>;
            if constexpr (std::is_same_v<Step, SaveAndClose::TellSaved>) {
                const Names named = names(step.save);
                decided(notices_.remove(Kind::not_saved, step.save)); // told failed before: that was not the end
                decided(notices_.add(Kind::saved, named.where.empty() ? named.name : named.where, nullptr, step.save));
            } else if constexpr (std::is_same_v<Step, SaveAndClose::TellFailed>) {
                decided(notices_.add(Kind::not_saved, names(step.save).name, SaveAndClose::text(step.why), step.save));
            } else if constexpr (std::is_same_v<Step, SaveAndClose::TellCancelled>) {
                decided(notices_.add(Kind::save_cancelled, names(step.save).name, nullptr, step.save));
            } else if constexpr (std::is_same_v<Step, SaveAndClose::WithdrawTold>) {
                decided(notices_.remove(Kind::not_saved, step.save));
            } else if constexpr (std::is_same_v<Step, SaveAndClose::TellStillRunning>) {
                decided(notices_.add(Kind::saves_still_running));
            } else if constexpr (std::is_same_v<Step, SaveAndClose::TellPaused>) {
                decided(notices_.add(Kind::saves_paused));
            }
        },
        told);
}

// ---- the web view ----

void EditorWindow::start() {
    feed(page_.start());
}

void EditorWindow::created() {
    feed(page_.created());
}

void EditorWindow::creation_failed(bool retry_useless) {
    feed(page_.creation_failed(retry_useless));
}

void EditorWindow::watchdog_expired() {
    feed(page_.watchdog_expired());
}

void EditorWindow::engine_failed(PageSession::Failure failure, std::chrono::steady_clock::time_point now) {
    feed(page_.engine_failed(failure, now));
}

void EditorWindow::unresponsive() {
    feed(page_.unresponsive());
}

void EditorWindow::responsive() {
    feed(page_.responsive());
}

void EditorWindow::ask_again_due() {
    feed(page_.ask_again_due());
}

// ---- the saves ----

EditorWindow::Save EditorWindow::save_started() {
    auto started = saves_.started();
    decided(started.actions);
    carry_out();
    return started.save;
}

EditorWindow::Save EditorWindow::engine_save_started() {
    auto started = saves_.started_by_engine();
    decided(started.actions);
    carry_out();
    return started.save;
}

void EditorWindow::describe_save(Save save, std::string name, std::string where) {
    names_[save] = Names{std::move(name), std::move(where)};
}

void EditorWindow::part_ready(Save save, std::optional<SaveAndClose::Failure> refused) {
    feed(saves_.part_ready(save, refused));
}

void EditorWindow::engine_finished(Save save) {
    feed(saves_.engine_finished(save));
}

void EditorWindow::engine_failed(Save save) {
    feed(saves_.engine_failed(save));
}

void EditorWindow::engine_interrupted(Save save, SaveAndClose::Failure why) {
    feed(saves_.engine_interrupted(save, why));
}

void EditorWindow::engine_paused(Save save) {
    feed(saves_.engine_paused(save));
}

void EditorWindow::engine_resumed(Save save) {
    feed(saves_.engine_resumed(save));
}

void EditorWindow::room_checked(Save save, bool room) {
    feed(saves_.room_checked(save, room));
}

void EditorWindow::published(Save save, bool saved) {
    feed(saves_.published(save, saved));
}

void EditorWindow::engine_let_go(Save save) {
    decided(saves_.engine_let_go(save));
    names_.erase(save); // told, if ever, by now
    carry_out();
}

void EditorWindow::background_unavailable(Save save) {
    feed(saves_.background_unavailable(save));
}

// ---- the window ----

void EditorWindow::close_requested() {
    feed(saves_.close_requested());
}

void EditorWindow::close_timer_expired() {
    feed(saves_.close_timer_expired());
}

void EditorWindow::session_ended() {
    feed(saves_.session_ended());
}

// ---- the notices ----

void EditorWindow::chosen(NoticeList::Id id, NoticeList::Button button) {
    const NoticeList::Notice* notice = notices_.find(id);
    if (notice == nullptr) {
        return; // a late click on a notice already gone
    }
    if (button == NoticeList::Button::cancel_saves) {
        decided(saves_.cancel_requested());
    } else if (button == NoticeList::Button::open_folder) {
        if (notice->save) {
            decided_.push_back(OpenFolder{id, *notice->save});
        }
    } else if (PageSession::is_page_notice(notice->kind)) {
        decided(page_.chosen(notice->kind, button)); // the session hides its own notices
    } else {
        decided(notices_.closed(id));
    }
    carry_out();
}

void EditorWindow::went_by_itself(NoticeList::Id id) {
    feed(notices_.went_by_itself(id));
}

void EditorWindow::folder_not_opened(std::string folder) {
    feed(notices_.add(Kind::folder_not_opened, std::move(folder)));
}

} // namespace tarion2
