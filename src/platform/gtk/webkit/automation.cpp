#include "automation.hpp"

#include "../gobject_ptr.hpp"
#include "identity.hpp"

#include <string>

namespace tarion2::platform::gtk::webkit {

namespace {

// Every browsing context a session asks for is the program's one view: the program has no
// other window to offer.
WebKitWebView* offer_view(WebKitAutomationSession*, gpointer view) {
    return WEBKIT_WEB_VIEW(view);
}

void start_session(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
    const GlibPtr<WebKitApplicationInfo, webkit_application_info_unref> info(webkit_application_info_new());
    webkit_application_info_set_name(info.get(), std::string(identity::name).c_str());
    webkit_automation_session_set_application_info(session, info.get());
    g_signal_connect_object(session, "create-web-view", G_CALLBACK(offer_view), view, GConnectFlags{});
}

void report_ended_process(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
    g_warning("the web process ended: %s", reason == WEBKIT_WEB_PROCESS_CRASHED             ? "crashed"
                                           : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "out of memory"
                                                                                                  : "ended by the program");
}

} // namespace

void accept_automation(WebKitWebContext* context, WebKitWebView* view) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    // The context may outlive the view: the handlers go with the view.
    g_signal_connect_object(context, "automation-started", G_CALLBACK(start_session), view, GConnectFlags{});
    // A driven session ends when the page's process does; say why, for the test's log.
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(report_ended_process), nullptr);
}

} // namespace tarion2::platform::gtk::webkit
