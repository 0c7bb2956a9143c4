#pragma once

#include "notice_list.hpp"
#include "page_session.hpp"
#include "save_and_close.hpp"

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace tarion2 {

// One editor window's policies together: its page session, its saves and closing, and the
// list of notices it shows. The two policies meet here: a restart the player asks for waits
// while saves run, the window's notices come from both in one list, and closing the window
// takes no restart along.
// The backend feeds every event here and carries out each action in `perform`. Actions are
// carried out in the order they are decided, whatever the backend does meanwhile: an event
// fed while an action is carried out (an engine that answers at once, a timer that cannot
// start and expires at once) is decided at once, and its actions are carried out after the
// ones already decided. No toolkit, thread or clock of its own.
class EditorWindow {
public:
    using Save = SaveAndClose::Save;
    // The player asks for the folder of the save `save` (NoticeList::Capabilities::open_folder):
    // once it opened, the backend closes the notice (chosen(notice, close)); when it cannot,
    // it says so (folder_not_opened).
    struct OpenFolder {
        NoticeList::Id notice;
        Save save;
    };
    using Action = std::variant<
        // the web view
        PageSession::Create, PageSession::StartWatchdog, PageSession::StopWatchdog, PageSession::StartAskAgain,
        PageSession::StopAskAgain, PageSession::CloseWindow, PageSession::Log,
        // the saves
        SaveAndClose::WriteTo, SaveAndClose::Cancel, SaveAndClose::DiscardPart, SaveAndClose::Publish,
        SaveAndClose::CheckRoom,
        // the window and the desktop's session
        SaveAndClose::HideWindow, SaveAndClose::ShowWindow, SaveAndClose::CloseWindow, SaveAndClose::StartCloseTimer,
        SaveAndClose::StopCloseTimer, SaveAndClose::BlockSessionEnd, SaveAndClose::AllowSessionEnd,
        // the notices
        NoticeList::Show, NoticeList::Hide, OpenFolder>;
    using Perform = std::function<void(const Action&)>;

    EditorWindow(NoticeList::Capabilities capabilities, Perform perform);
    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;

    // ---- the web view: as PageSession's events ----
    void start();
    void created();
    void creation_failed(bool retry_useless);
    void watchdog_expired();
    void engine_failed(PageSession::Failure failure, std::chrono::steady_clock::time_point now);
    void unresponsive();
    void responsive();
    void ask_again_due();

    // ---- the saves: as SaveAndClose's events ----
    Save save_started();
    Save engine_save_started();
    // What the notices call the save: its file's name, and where it went or goes (UTF-8).
    void describe_save(Save save, std::string name, std::string where = {});
    void part_ready(Save save, std::optional<SaveAndClose::Failure> refused);
    void engine_finished(Save save);
    void engine_failed(Save save);
    void engine_interrupted(Save save, SaveAndClose::Failure why);
    void engine_paused(Save save);
    void engine_resumed(Save save);
    void room_checked(Save save, bool room);
    void published(Save save, bool saved);
    void engine_let_go(Save save);
    void background_unavailable(Save save);

    // ---- the window and the desktop's session ----
    void close_requested();
    void close_timer_expired();
    // Whether the desktop's session may end now: no save runs.
    [[nodiscard]] bool may_end_session() const { return saves_.running() == 0; }
    void session_ended();

    // ---- the notices ----
    // The player pressed `button` on notice `id`.
    void chosen(NoticeList::Id id, NoticeList::Button button);
    void went_by_itself(NoticeList::Id id);
    void folder_not_opened(std::string folder);
    [[nodiscard]] const NoticeList& notices() const { return notices_; }

private:
    struct Names {
        std::string name;
        std::string where;
    };

    void decided(const PageSession::Actions& actions);
    void decided(const SaveAndClose::Actions& actions);
    void decided(const NoticeList::Actions& actions);
    void tell(const SaveAndClose::Action& told);
    void carry_out();
    // An event's answer, decided and carried out.
    template <typename Answer>
    void feed(const Answer& answer) {
        decided(answer);
        carry_out();
    }

    Perform perform_;
    PageSession page_;
    SaveAndClose saves_;
    NoticeList notices_;
    std::map<Save, Names> names_;
    std::deque<Action> decided_; // not yet carried out
    bool carrying_out_ = false;
};

} // namespace tarion2
