#include "page_recovery.hpp"

#include <chrono>

namespace tarion2::platform::gtk::webkit {

namespace {

const char* reason_text(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
        return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
        return "ran out of memory";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
        break;
    }
    return "was ended by the program";
}

} // namespace

PageProcess::PageProcess(WebKitWebView* view, EditorWindow& window)
    : view_(view), window_(window),
      ended_(view, "web-process-terminated", G_CALLBACK(ended), this),
      responsiveness_(view, "notify::is-web-process-responsive", G_CALLBACK(responsiveness_changed), this) {}

void PageProcess::carry_out(const PageSession::Create& create) {
    if (create.how != PageSession::BringUp::reload_page) {
        webkit_web_view_terminate_web_process(view_); // reported as ended by the program: not a failure
    }
    webkit_web_view_reload(view_);
    if (create.how != PageSession::BringUp::reload_page) {
        window_.created(); // the same web view, with a new page process
    }
}

void PageProcess::ended(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
        return; // our own restart
    }
    g_warning("the page's process %s", reason_text(reason));
    static_cast<PageProcess*>(self)->window_.engine_failed(PageSession::Failure::page_gone,
                                                          std::chrono::steady_clock::now());
}

// WebKit calls the page unresponsive after a few seconds without an answer, also when the
// machine is merely busy: the player decides.
void PageProcess::responsiveness_changed(WebKitWebView* view, GParamSpec*, gpointer self) {
    auto& window = static_cast<PageProcess*>(self)->window_;
    if (webkit_web_view_get_is_web_process_responsive(view)) {
        window.responsive();
    } else {
        window.unresponsive();
    }
}

} // namespace tarion2::platform::gtk::webkit
