#pragma once

#include "added_handlers.hpp"
#include "com.hpp"
#include "editor_window.hpp"
#include "engine_api.hpp"

#include <map>
#include <memory>
#include <string>

namespace tarion2::platform::win32::webview2 {

// The page's saves, which the engine downloads, writes and names by itself: watched, so the
// engine saves where it would and shows its own download UI, and cancelled only on the
// player's word. What becomes of each (finished, interrupted, paused, cancelled, resumed, or
// dropped with its web view) is fed to the window's policies.
class EngineSaves : public std::enable_shared_from_this<EngineSaves> {
public:
    explicit EngineSaves(EditorWindow& window) : window_(window) {}
    EngineSaves(const EngineSaves&) = delete;
    EngineSaves& operator=(const EngineSaves&) = delete;

    // Watches the downloads of `web_view`, where its runtime tells them (ICoreWebView2_4); the
    // handler goes with the web view's others.
    void watch(ICoreWebView2& web_view, AddedHandlers& handlers);
    // The web view goes, and with it every download it runs; `browser_runs`: their handlers
    // are removed, else they go with the dead browser's objects.
    void web_view_gone(bool browser_runs);
    // The engine stops the save (the player's word).
    void cancel(EditorWindow::Save save);

private:
    struct Download {
        ComPtr<ICoreWebView2DownloadOperation> operation;
        AddedHandlers handlers;
        DownloadState state = download_state_in_progress; // as last told
    };

    void download_starting(ICoreWebView2DownloadStartingEventArgs& args);
    void state_changed(ICoreWebView2DownloadOperation& operation);
    // Let go of once it completed or its web view went: its handler removed first, while its
    // browser runs.
    void forget(EditorWindow::Save save, bool browser_runs);

    EditorWindow& window_;
    std::map<EditorWindow::Save, Download> downloads_; // until completed, or the web view goes
};

} // namespace tarion2::platform::win32::webview2
