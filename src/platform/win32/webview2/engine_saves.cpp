#include "engine_saves.hpp"

#include "debug_log.hpp"
#include "system_error.hpp"
#include "wide_text.hpp"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <utility>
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
    case download_interrupt_reason_user_canceled:
        return Failure::cancelled; // the player's own act, in the engine's download UI or ours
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

void EngineSaves::watch(ICoreWebView2& web_view, AddedHandlers& handlers) {
    ComPtr<ICoreWebView2_4> with_downloads;
    if (FAILED(web_view.QueryInterface(IID_PPV_ARGS(with_downloads.put())))) {
        debug_log("this engine does not tell its downloads: closing the window does not wait for saves");
        return;
    }
    const auto handler = make_handler<ICoreWebView2DownloadStartingEventHandler>(
        [weak = weak_from_this()](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
            return guarded([&] {
                if (const auto saves = weak.lock(); saves && args != nullptr) {
                    saves->download_starting(*args);
                }
            });
        });
    try {
        handlers.add(*with_downloads, &ICoreWebView2_4::add_DownloadStarting, &ICoreWebView2_4::remove_DownloadStarting,
                     handler, "cannot watch the downloads");
    } catch (const EngineFailure& failure) {
        debug_log(std::string(failure.what()) + " (" + describe_error(static_cast<DWORD>(failure.result())) +
                  "): closing the window does not wait for saves");
    }
}

void EngineSaves::download_starting(ICoreWebView2DownloadStartingEventArgs& args) {
    ComPtr<ICoreWebView2DownloadOperation> operation;
    if (FAILED(args.get_DownloadOperation(operation.put())) || !operation) {
        debug_log("a download started that cannot be watched");
        return;
    }
    Download download{operation, {}};
    try {
        download.handlers.add(*operation, &ICoreWebView2DownloadOperation::add_StateChanged,
                              &ICoreWebView2DownloadOperation::remove_StateChanged,
                              make_handler<ICoreWebView2StateChangedEventHandler>(
                                  [weak = weak_from_this()](ICoreWebView2DownloadOperation* sender, IUnknown*) {
                                      return guarded([&] {
                                          if (const auto saves = weak.lock(); saves && sender != nullptr) {
                                              saves->state_changed(*sender);
                                          }
                                      });
                                  }),
                              "cannot follow a download");
    } catch (const EngineFailure& failure) {
        debug_log(std::string(failure.what()) + " (" + describe_error(static_cast<DWORD>(failure.result())) +
                  "); it is not waited for");
        return;
    }
    const std::string path = result_path(*operation);
    debug_log("the engine saves a download to " + path);
    const auto save = window_.engine_save_started();
    window_.describe_save(save, file_name(path), path);
    downloads_.emplace(save, std::move(download));
}

void EngineSaves::state_changed(ICoreWebView2DownloadOperation& operation) {
    const auto found = std::find_if(downloads_.begin(), downloads_.end(),
                                    [&](const auto& download) { return download.second.operation.get() == &operation; });
    DownloadState state = download_state_in_progress;
    if (found == downloads_.end() || FAILED(operation.get_State(&state))) {
        return;
    }
    const EditorWindow::Save save = found->first;
    const DownloadState before = std::exchange(found->second.state, state);
    if (state == download_state_completed) {
        // The player may have chosen another place in the engine's UI.
        const std::string path = result_path(operation);
        debug_log("the engine saved " + path);
        window_.describe_save(save, file_name(path), path);
        window_.engine_finished(save);
        forget(save, true); // nothing more comes of it
        window_.engine_let_go(save);
    } else if (state == download_state_interrupted) {
        DownloadInterruptReason reason = download_interrupt_reason_none;
        operation.get_InterruptReason(&reason);
        debug_log("the engine interrupted the save of " + result_path(operation) + " (reason " +
                  std::to_string(static_cast<int>(reason)) + ")");
        if (reason == download_interrupt_reason_user_paused) {
            window_.engine_paused(save); // still running: it may be resumed
        } else {
            window_.engine_interrupted(save, failure_of(reason)); // kept: the engine may resume it
        }
    } else if (before != download_state_in_progress) {
        debug_log("the engine writes the save of " + result_path(operation) + " again");
        window_.engine_resumed(save);
    }
}

void EngineSaves::cancel(EditorWindow::Save save) {
    const auto found = downloads_.find(save);
    if (found == downloads_.end()) {
        return;
    }
    debug_log("the save of " + result_path(*found->second.operation) + " is cancelled on the player's word");
    if (const HRESULT result = found->second.operation->Cancel(); FAILED(result)) {
        debug_log("the engine did not cancel it (" + describe_error(static_cast<DWORD>(result)) + ")");
    }
}

void EngineSaves::web_view_gone(bool browser_runs) {
    std::vector<EditorWindow::Save> gone;
    for (const auto& [save, download] : downloads_) {
        gone.push_back(save);
    }
    for (const auto save : gone) {
        forget(save, browser_runs);
        window_.engine_let_go(save);
    }
}

void EngineSaves::forget(EditorWindow::Save save, bool browser_runs) {
    const auto found = downloads_.find(save);
    if (found == downloads_.end()) {
        return;
    }
    Download download = std::move(found->second);
    downloads_.erase(found);
    if (browser_runs) {
        download.handlers.remove_all();
    } else {
        download.handlers.forget();
    }
}

} // namespace tarion2::platform::win32::webview2
