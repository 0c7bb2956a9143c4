#pragma once

#include "../signal_connection.hpp"
#include "editor_window.hpp"

#include <webkit2/webkit2.h>

namespace tarion2::platform::gtk::webkit {

// The page's process as the window's page session sees it: WebKit's word that it ended or
// stopped answering goes to `window`'s policies, and the bring-ups they decide are carried out
// here. WebKit brings its network process back by itself, so every bring-up is the page
// loaded again, in a new page process unless the old one ended.
class PageProcess {
public:
    PageProcess(WebKitWebView* view, EditorWindow& window);

    void carry_out(const PageSession::Create& create);

private:
    static void ended(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);
    static void responsiveness_changed(WebKitWebView* view, GParamSpec*, gpointer self);

    WebKitWebView* view_;
    EditorWindow& window_;
    SignalConnection ended_;
    SignalConnection responsiveness_;
};

} // namespace tarion2::platform::gtk::webkit
