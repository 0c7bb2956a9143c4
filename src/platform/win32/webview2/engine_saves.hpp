#pragma once

#include "com.hpp"
#include "engine_api.hpp"
#include "one_shot_timer.hpp"
#include "save_and_close.hpp"

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace tarion2::platform::win32::webview2 {

// The page's saves, which the engine downloads, writes and names by itself: watched only, so
// the engine saves where it would and shows its own download UI. The core's save-and-close
// policy is fed what becomes of each and what the player does to the window: closing it
// while a save runs hides it until the save ends.
class EngineSaves : public std::enable_shared_from_this<EngineSaves> {
public:
    // `tell` shows a notice over the page (UTF-8).
    EngineSaves(HWND window, std::function<void(std::string)> tell);
    EngineSaves(const EngineSaves&) = delete;
    EngineSaves& operator=(const EngineSaves&) = delete;

    // Watches the downloads of `web_view`, where its runtime tells them (ICoreWebView2_4).
    void watch(ICoreWebView2& web_view);
    // The web view goes, and with it every download it runs.
    void web_view_gone();
    // The window is asked to close: true when it is to close now.
    bool close_requested();

    // The policy's actions. Those on part files never come: the engine's saves have none.
    void operator()(const SaveAndClose::WriteTo&) {}
    void operator()(const SaveAndClose::Cancel&) {}
    void operator()(const SaveAndClose::DiscardPart&) {}
    void operator()(const SaveAndClose::Publish&) {}
    void operator()(const SaveAndClose::CheckRoom&) {}
    void operator()(const SaveAndClose::TellSaved& told);
    void operator()(const SaveAndClose::TellFailed& told);
    void operator()(const SaveAndClose::TellCancelled&) {}
    void operator()(const SaveAndClose::WithdrawTold&) {}
    void operator()(const SaveAndClose::TellStillRunning&) {}
    void operator()(const SaveAndClose::TellPaused&) {}
    void operator()(const SaveAndClose::BlockSessionEnd&) {}
    void operator()(const SaveAndClose::AllowSessionEnd&) {}
    void operator()(const SaveAndClose::HideWindow&);
    void operator()(const SaveAndClose::ShowWindow&);
    void operator()(const SaveAndClose::CloseWindow&);
    void operator()(const SaveAndClose::StartCloseTimer& start);
    void operator()(const SaveAndClose::StopCloseTimer&) { close_timer_.stop(); }

private:
    struct Download {
        ComPtr<ICoreWebView2DownloadOperation> operation;
        std::string path; // where the engine writes it, in UTF-8
    };

    void download_starting(ICoreWebView2DownloadStartingEventArgs& args);
    void state_changed(ICoreWebView2DownloadOperation& operation);
    void carry_out(const SaveAndClose::Actions& actions);

    HWND window_;
    std::function<void(std::string)> tell_;
    SaveAndClose policy_;
    std::map<SaveAndClose::Save, Download> downloads_; // until completed, or the web view goes
    OneShotTimer close_timer_;
    bool answering_close_ = false;
    bool close_now_ = false;
};

} // namespace tarion2::platform::win32::webview2
