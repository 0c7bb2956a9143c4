#pragma once

// The core's actions in a few words each, for the tables of event orders: "create new_engine",
// "saved 1", "show not_saved 2". A log line says nothing and is left out.
#include "editor_window.hpp"
#include "notice_list.hpp"
#include "page_session.hpp"
#include "policy_table.hpp"
#include "save_and_close.hpp"

#include <map>
#include <string>
#include <variant>

inline std::string name(tarion2::PageSession::BringUp how) {
    static const char* names[] = {"reload_page", "new_web_view", "new_engine"};
    return names[static_cast<int>(how)];
}
inline std::string name(tarion2::NoticeList::Kind kind) {
    static const char* names[] = {"editor_restarted", "restarts_stopped", "unresponsive", "engine_did_not_start",
                                  "restart_waits", "saved", "not_saved", "save_cancelled", "still_running",
                                  "paused", "folder_not_opened"};
    return names[static_cast<int>(kind)];
}
inline std::string name(tarion2::SaveAndClose::Failure failure) {
    static const char* names[] = {"no_space", "engine_stopped", "engine_interrupted", "not_written",
                                  "no_background_work", "cancelled"};
    return names[static_cast<int>(failure)];
}

struct Said {
    using PageSession = tarion2::PageSession;
    using SaveAndClose = tarion2::SaveAndClose;
    using NoticeList = tarion2::NoticeList;
    // What each notice shown was, to name it when it goes; by its id otherwise.
    std::map<NoticeList::Id, std::string>* notices = nullptr;

    static std::string n(const char* what, unsigned save) { return words(what, std::to_string(save)); }
    static std::string in(const char* what, std::chrono::seconds after) { return words(what, std::to_string(after.count()) + "s"); }

    std::string operator()(const PageSession::Create& a) const { return words("create", name(a.how)); }
    std::string operator()(const PageSession::ShowNotice& a) const { return words("show", name(a.notice)); }
    std::string operator()(const PageSession::HideNotice& a) const { return words("hide", name(a.notice)); }
    std::string operator()(const PageSession::StartWatchdog& a) const { return in("watch", a.after); }
    std::string operator()(const PageSession::StopWatchdog&) const { return "stop watch"; }
    std::string operator()(const PageSession::StartAskAgain& a) const { return in("ask again in", a.after); }
    std::string operator()(const PageSession::StopAskAgain&) const { return "stop asking again"; }
    std::string operator()(const PageSession::CloseWindow&) const { return "close empty window"; }
    std::string operator()(const PageSession::Log&) const { return {}; }

    std::string operator()(const SaveAndClose::WriteTo& a) const { return n("write", a.save); }
    std::string operator()(const SaveAndClose::Cancel& a) const { return n("cancel", a.save); }
    std::string operator()(const SaveAndClose::DiscardPart& a) const { return n("discard", a.save); }
    std::string operator()(const SaveAndClose::Publish& a) const { return n("publish", a.save); }
    std::string operator()(const SaveAndClose::CheckRoom& a) const { return n("check room", a.save); }
    std::string operator()(const SaveAndClose::TellSaved& a) const { return n("saved", a.save); }
    std::string operator()(const SaveAndClose::TellFailed& a) const { return words(n("failed", a.save).c_str(), name(a.why)); }
    std::string operator()(const SaveAndClose::TellCancelled& a) const { return n("cancelled", a.save); }
    std::string operator()(const SaveAndClose::WithdrawTold& a) const { return n("withdraw", a.save); }
    std::string operator()(const SaveAndClose::TellStillRunning&) const { return "still running"; }
    std::string operator()(const SaveAndClose::TellPaused&) const { return "paused"; }
    std::string operator()(const SaveAndClose::HideWindow&) const { return "hide window"; }
    std::string operator()(const SaveAndClose::ShowWindow&) const { return "show window"; }
    std::string operator()(const SaveAndClose::CloseWindow&) const { return "close window"; }
    std::string operator()(const SaveAndClose::StartCloseTimer& a) const { return in("timer", a.after); }
    std::string operator()(const SaveAndClose::StopCloseTimer&) const { return "stop timer"; }
    std::string operator()(const SaveAndClose::BlockSessionEnd&) const { return "block session end"; }
    std::string operator()(const SaveAndClose::AllowSessionEnd&) const { return "allow session end"; }

    std::string operator()(const NoticeList::Show& a) const {
        std::string said = words("show", name(a.notice.kind));
        if (a.notice.save) {
            said = words(said.c_str(), std::to_string(*a.notice.save));
        }
        if (notices != nullptr) {
            (*notices)[a.notice.id] = said.substr(5);
        }
        return said;
    }
    std::string operator()(const NoticeList::Hide& a) const {
        if (notices != nullptr) {
            if (const auto found = notices->find(a.id); found != notices->end()) {
                return words("hide", found->second);
            }
        }
        std::string id("#");
        return words("hide", id.append(std::to_string(a.id)));
    }
    std::string operator()(const tarion2::EditorWindow::OpenFolder& a) const { return n("open folder of", a.save); }

    template <typename... Actions>
    std::string operator()(const std::variant<Actions...>& action) const {
        return std::visit(*this, action);
    }
};
