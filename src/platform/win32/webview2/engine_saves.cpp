#include "engine_saves.hpp"

#include "debug_log.hpp"
#include "notice_texts.hpp"
#include "system_error.hpp"
#include "wide_text.hpp"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <utility>
#include <variant>
#include <vector>

namespace tarion2::platform::win32::webview2 {

namespace {

using Failure = SaveAndClose::Failure;

// What the player is told of an interrupted save, by the engine's reason.
Failure failure_of(DownloadInterruptReason reason) {
    switch (reason) {
    case download_interrupt_reason_file_no_space:
        return Failure::no_space;
    case download_interrupt_reason_file_failed:
    case download_interrupt_reason_file_access_denied:
    case download_interrupt_reason_file_name_too_long:
    case download_interrupt_reason_file_too_large:
        return Failure::not_written;
    case download_interrupt_reason_user_shutdown:
    case download_interrupt_reason_download_process_crashed:
        return Failure::engine_stopped;
    default:
        return Failure::engine_interrupted;
    }
}

std::string result_path(ICoreWebView2DownloadOperation& operation) {
    wchar_t* raw = nullptr;
    if (FAILED(operation.get_ResultFilePath(&raw))) {
        return {};
    }
    const EngineString path(raw);
    return path ? narrow(path.get()) : std::string();
}

std::string file_name(const std::string& path) {
    return narrow(std::filesystem::path(widen(path)).filename().native());
}

// A handler body: an exception must never cross into the engine.
template <typename Body>
HRESULT guarded(const Body& body) {
    try {
        body();
    } catch (const std::exception& failure) {
        debug_log(std::string("watching the saves failed: ") + failure.what());
    }
    return S_OK;
}

} // namespace

EngineSaves::EngineSaves(HWND window, std::function<void(std::string)> tell)
    : window_(window), tell_(std::move(tell)) {}

void EngineSaves::watch(ICoreWebView2& web_view) {
    ComPtr<ICoreWebView2_4> with_downloads;
    if (FAILED(web_view.QueryInterface(IID_PPV_ARGS(with_downloads.put())))) {
        debug_log("this engine does not tell its downloads: closing the window does not wait for saves");
        return;
    }
    EventRegistrationToken token{};
    const auto handler = make_handler<ICoreWebView2DownloadStartingEventHandler>(
        [weak = weak_from_this()](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
            return guarded([&] {
                if (const auto saves = weak.lock(); saves && args != nullptr) {
                    saves->download_starting(*args);
                }
            });
        });
    if (const HRESULT result = with_downloads->add_DownloadStarting(handler.get(), &token); FAILED(result)) {
        debug_log("cannot watch the downloads (" + describe_error(static_cast<DWORD>(result)) +
                  "): closing the window does not wait for saves");
    }
}

void EngineSaves::download_starting(ICoreWebView2DownloadStartingEventArgs& args) {
    ComPtr<ICoreWebView2DownloadOperation> operation;
    if (FAILED(args.get_DownloadOperation(operation.put())) || !operation) {
        debug_log("a download started that cannot be watched");
        return;
    }
    EventRegistrationToken token{};
    const auto handler = make_handler<ICoreWebView2StateChangedEventHandler>(
        [weak = weak_from_this()](ICoreWebView2DownloadOperation* sender, IUnknown*) {
            return guarded([&] {
                if (const auto saves = weak.lock(); saves && sender != nullptr) {
                    saves->state_changed(*sender);
                }
            });
        });
    if (const HRESULT result = operation->add_StateChanged(handler.get(), &token); FAILED(result)) {
        debug_log("cannot follow a download (" + describe_error(static_cast<DWORD>(result)) + "); it is not waited for");
        return;
    }
    std::string path = result_path(*operation);
    debug_log("the engine saves a download to " + path);
    auto started = policy_.started_by_engine();
    downloads_.emplace(started.save, Download{std::move(operation), std::move(path)});
    carry_out(started.actions);
}

void EngineSaves::state_changed(ICoreWebView2DownloadOperation& operation) {
    const auto found = std::find_if(downloads_.begin(), downloads_.end(),
                                    [&](const auto& download) { return download.second.operation.get() == &operation; });
    DownloadState state = download_state_in_progress;
    if (found == downloads_.end() || FAILED(operation.get_State(&state))) {
        return;
    }
    const SaveAndClose::Save save = found->first;
    Download& download = found->second;
    if (state == download_state_completed) {
        download.path = result_path(operation); // the player may have chosen another in the engine's UI
        debug_log("the engine saved " + download.path);
        carry_out(policy_.engine_finished(save));
        carry_out(policy_.engine_let_go(save)); // nothing more comes of it
        downloads_.erase(save);
    } else if (state == download_state_interrupted) {
        DownloadInterruptReason reason = download_interrupt_reason_none;
        operation.get_InterruptReason(&reason);
        debug_log("the engine interrupted the save of " + download.path + " (reason " +
                  std::to_string(static_cast<int>(reason)) + ")");
        carry_out(policy_.engine_interrupted(save, failure_of(reason))); // kept: it may be resumed
    }
}

void EngineSaves::web_view_gone() {
    std::vector<SaveAndClose::Save> gone;
    for (const auto& [save, download] : downloads_) {
        gone.push_back(save);
    }
    for (const auto save : gone) {
        carry_out(policy_.engine_let_go(save));
        downloads_.erase(save);
    }
}

bool EngineSaves::close_requested() {
    answering_close_ = true;
    close_now_ = false;
    carry_out(policy_.close_requested());
    answering_close_ = false;
    return close_now_;
}

void EngineSaves::carry_out(const SaveAndClose::Actions& actions) {
    for (const auto& action : actions) {
        std::visit(*this, action);
    }
}

void EngineSaves::operator()(const SaveAndClose::TellSaved& told) {
    const auto found = downloads_.find(told.save);
    tell_(std::string(notice_texts::saved) + (found != downloads_.end() ? found->second.path : std::string()));
}

void EngineSaves::operator()(const SaveAndClose::TellFailed& told) {
    const auto found = downloads_.find(told.save);
    const std::string name = found != downloads_.end() ? file_name(found->second.path) : std::string();
    debug_log("the save of " + name + " failed: " + SaveAndClose::text(told.why));
    tell_(std::string(notice_texts::not_saved) + name + " (" + SaveAndClose::text(told.why) + ")");
}

void EngineSaves::operator()(const SaveAndClose::HideWindow&) {
    debug_log("the window is hidden until its saves end");
    ShowWindow(window_, SW_HIDE);
}

void EngineSaves::operator()(const SaveAndClose::ShowWindow&) {
    debug_log("the window is shown again");
    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
}

// Closed by the window procedure, outside the engine's call: the window takes this with it.
void EngineSaves::operator()(const SaveAndClose::CloseWindow&) {
    close_now_ = true;
    if (!answering_close_) {
        PostMessageW(window_, WM_CLOSE, 0, 0); // asked again, with no save left
    }
}

void EngineSaves::operator()(const SaveAndClose::StartCloseTimer& start) {
    close_timer_.start(start.after, [weak = weak_from_this()] {
        if (const auto saves = weak.lock()) {
            saves->carry_out(saves->policy_.close_timer_expired());
        }
    });
}

} // namespace tarion2::platform::win32::webview2
