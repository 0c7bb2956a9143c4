#include "page_recovery.hpp"

#include "../gobject_ptr.hpp"

#include <deque>
#include <memory>

namespace tarion2::platform::gtk::webkit {

namespace {

constexpr std::size_t restarts_per_window = 3;
constexpr gint64 window_microseconds = 60 * G_USEC_PER_SEC;

constexpr const char* restarted_text = "편집기가 멈춰서 다시 시작했습니다. 저장하지 않은 변경 내용은 사라졌습니다.";
constexpr const char* given_up_text =
    "편집기가 계속 멈춰서 다시 시작하지 않았습니다. 프로그램을 닫고 다시 실행해 주세요.";

struct Recovery {
    Notice* notice;
    std::deque<gint64> restarts; // when, within the last window

    // Whether one more restart keeps within the limit; counts it when it does.
    bool may_restart() {
        const gint64 now = g_get_monotonic_time();
        while (!restarts.empty() && now - restarts.front() > window_microseconds) {
            restarts.pop_front();
        }
        if (restarts.size() >= restarts_per_window) {
            return false;
        }
        restarts.push_back(now);
        return true;
    }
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
    if (!recovery.may_restart()) {
        g_warning("the page's process %s again; not restarted after %zu restarts within a minute", reason_text(reason),
                  restarts_per_window);
        recovery.notice->show_problem(given_up_text);
        return;
    }
    g_warning("the page's process %s; the page is loaded again", reason_text(reason));
    webkit_web_view_reload(view);
    recovery.notice->show_problem(restarted_text);
}

} // namespace

void recover_crashed_pages(const WebViewParts& parts, Notice& notice) {
    auto* recovery = keep_with(parts.view, "tarion2-page-recovery", std::make_unique<Recovery>(Recovery{&notice, {}}));
    g_signal_connect(parts.view, "web-process-terminated", G_CALLBACK(page_process_ended), recovery);
}

} // namespace tarion2::platform::gtk::webkit
