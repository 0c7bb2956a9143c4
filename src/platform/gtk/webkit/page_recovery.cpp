#include "page_recovery.hpp"

#include "../gobject_ptr.hpp"

#include "notice_texts.hpp"
#include "restart_limit.hpp"

#include <memory>

namespace tarion2::platform::gtk::webkit {

namespace {

struct Recovery {
    Notice* notice;
    RestartLimit restarts;
};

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

void page_process_ended(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer recovery_pointer) {
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
        return;
    }
    auto& recovery = *static_cast<Recovery*>(recovery_pointer);
    if (!recovery.restarts.allow()) {
        g_warning("the page's process %s again; not restarted after %zu restarts within a minute", reason_text(reason),
                  RestartLimit::restarts_per_window);
        recovery.notice->show_problem(notice_texts::restarts_stopped);
        return;
    }
    g_warning("the page's process %s; the page is loaded again", reason_text(reason));
    webkit_web_view_reload(view);
    recovery.notice->show_problem(notice_texts::editor_restarted);
}

} // namespace

void recover_crashed_pages(const WebViewParts& parts, Notice& notice) {
    auto* recovery = keep_with(parts.view, "tarion2-page-recovery", std::make_unique<Recovery>(Recovery{&notice, RestartLimit()}));
    g_signal_connect(parts.view, "web-process-terminated", G_CALLBACK(page_process_ended), recovery);
}

} // namespace tarion2::platform::gtk::webkit
