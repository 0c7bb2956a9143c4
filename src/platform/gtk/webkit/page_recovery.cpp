#include "page_recovery.hpp"

#include "../gobject_ptr.hpp"

#include "page_session.hpp"

#include <chrono>
#include <memory>

namespace tarion2::platform::gtk::webkit {

namespace {

struct Recovery {
    WebKitWebView* view;
    Notice* notice;
    PageSession session;
    guint watchdog = 0;
    guint ask_again = 0; // WebKit tells a page that stays frozen only once: the session's timer asks again

    ~Recovery() {
        stop(watchdog);
        stop(ask_again);
    }

    void carry_out(const PageSession::Actions& actions);
    void operator()(const PageSession::Create& create);
    void operator()(const PageSession::ShowNotice& show) { notice->show_page_notice(show.notice); }
    void operator()(const PageSession::HideNotice& hide) { notice->hide_page_notice(hide.notice); }
    void operator()(const PageSession::StartWatchdog& start) {
        start_timer(watchdog, start.after, &PageSession::watchdog_expired);
    }
    void operator()(const PageSession::StopWatchdog&) { stop(watchdog); }
    void operator()(const PageSession::StartAskAgain& start) {
        start_timer(ask_again, start.after, &PageSession::ask_again_due);
    }
    void operator()(const PageSession::StopAskAgain&) { stop(ask_again); }
    void operator()(const PageSession::CloseWindow&) {
        gtk_window_close(GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view))));
    }
    void operator()(const PageSession::Log& log) { g_message("%s", log.text); }

    // Once `after`, `expired` is fed to the session; `source` is the timer while it runs.
    void start_timer(guint& source, std::chrono::seconds after, PageSession::Actions (PageSession::*expired)());
    static void stop(guint& source) {
        if (source != 0) {
            g_source_remove(source);
            source = 0;
        }
    }
};

void Recovery::carry_out(const PageSession::Actions& actions) {
    for (const auto& action : actions) {
        std::visit(*this, action);
    }
}

// The web view stays: WebKit brings its network process back by itself, so every way back
// here is a page loaded again, in a new page process unless the old one ended.
void Recovery::operator()(const PageSession::Create& create) {
    if (create.how != PageSession::BringUp::reload_page) {
        webkit_web_view_terminate_web_process(view); // reported as ended by the program: not a failure
    }
    webkit_web_view_reload(view);
    if (create.how != PageSession::BringUp::reload_page) {
        carry_out(session.created());
    }
}

void Recovery::start_timer(guint& source, std::chrono::seconds after, PageSession::Actions (PageSession::*expired)()) {
    struct Timer {
        Recovery* recovery;
        guint* source;
        PageSession::Actions (PageSession::*expired)();
    };
    stop(source);
    source = g_timeout_add_seconds_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(after.count()),
        +[](gpointer timer_pointer) {
            const auto& timer = *static_cast<Timer*>(timer_pointer);
            *timer.source = 0;
            timer.recovery->carry_out((timer.recovery->session.*timer.expired)());
            return G_SOURCE_REMOVE;
        },
        new Timer{this, &source, expired}, +[](gpointer timer) { delete static_cast<Timer*>(timer); });
}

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

void page_process_ended(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer recovery_pointer) {
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
        return; // our own restart
    }
    g_warning("the page's process %s", reason_text(reason));
    auto& recovery = *static_cast<Recovery*>(recovery_pointer);
    recovery.carry_out(recovery.session.engine_failed(PageSession::Failure::page_gone, std::chrono::steady_clock::now()));
}

// WebKit calls the page unresponsive after a few seconds without an answer, also when the
// machine is merely busy: the player decides.
void responsiveness_changed(WebKitWebView* view, GParamSpec*, gpointer recovery_pointer) {
    auto& recovery = *static_cast<Recovery*>(recovery_pointer);
    recovery.carry_out(webkit_web_view_get_is_web_process_responsive(view) ? recovery.session.responsive()
                                                                          : recovery.session.unresponsive());
}

} // namespace

void recover_pages(const WebViewParts& parts, Notice& notice) {
    auto* recovery = keep_with(parts.view, "tarion2-page-recovery", std::make_unique<Recovery>(parts.view, &notice));
    notice.on_chosen([recovery](PageSession::Notice shown, PageSession::Button button) {
        recovery->carry_out(recovery->session.chosen(shown, button));
    });
    recovery->carry_out(recovery->session.created());
    g_signal_connect(parts.view, "web-process-terminated", G_CALLBACK(page_process_ended), recovery);
    g_signal_connect(parts.view, "notify::is-web-process-responsive", G_CALLBACK(responsiveness_changed), recovery);
}

} // namespace tarion2::platform::gtk::webkit
