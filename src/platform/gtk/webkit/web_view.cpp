#include "web_view.hpp"

#include "identity.hpp"
#include "local_origin.hpp"
#include "../gobject_ptr.hpp"

#ifdef TARION2_AUTOMATION
#include "automation.hpp"
#endif

#include <string>

namespace tarion2::platform::gtk::webkit {

namespace {

GObjectPtr<WebKitSettings> page_settings() {
    // No status bubble, zoom keys, Ctrl+wheel zoom or swipe navigation exist in WebKitGTK;
    // developer tools stay off so the context menu has no "Inspect Element".
    // The page is one still form: painted without accelerated compositing it shows in a
    // fraction of the time, with about 100 MB less memory, and the same way on every machine
    // (compositing needs OpenGL, which without a GPU is slow software rendering; bench/).
    return GObjectPtr<WebKitSettings>(webkit_settings_new_with_settings(
        "enable-javascript", TRUE,
        "enable-developer-extras", FALSE,
        "enable-back-forward-navigation-gestures", FALSE,
        "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER,
        nullptr));
}

GObjectPtr<WebKitWebContext> web_context(const char* data_dir) {
    const GCharPtr cache_dir(g_build_filename(g_get_user_cache_dir(), std::string(identity::app_id).c_str(), nullptr));
    const GObjectPtr<WebKitWebsiteDataManager> data_manager(webkit_website_data_manager_new(
        "base-data-directory", data_dir, "base-cache-directory", cache_dir.get(), nullptr));
    GObjectPtr<WebKitWebContext> context(WEBKIT_WEB_CONTEXT(
        g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data_manager.get(), nullptr)));
    webkit_web_context_set_sandbox_enabled(context.get(), TRUE);
    serve_local_origin(context.get());
    return context;
}

void log_load_step(WebKitWebView*, WebKitLoadEvent step, gpointer) {
    static constexpr const char* steps[] = {"started", "redirected", "committed", "finished"};
    g_debug("start-up: page load %s", steps[step]);
}

} // namespace

WebViewParts create_web_view(GtkWindow* window, const char* data_dir) {
    const auto context = web_context(data_dir);
    const auto settings = page_settings();
    gpointer created = g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "settings", settings.get(),
#ifdef TARION2_AUTOMATION
                                    "is-controlled-by-automation", TRUE,
#endif
                                    nullptr);
    auto* view = WEBKIT_WEB_VIEW(created);
#ifdef TARION2_AUTOMATION
    accept_automation(context.get(), view);
#endif

    // The page opens no other window and may close this one.
    g_signal_connect(view, "create",
                     G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                         return nullptr;
                     }),
                     nullptr);
    // Closed as the user closes it, so saves being written end first.
    g_signal_connect_object(view, "close", G_CALLBACK(gtk_window_close), window, G_CONNECT_SWAPPED);
    // Start-up milestones for the debug log; nothing is connected unless it is on.
    if (!g_log_writer_default_would_drop(G_LOG_LEVEL_DEBUG, G_LOG_DOMAIN)) {
        g_signal_connect(view, "load-changed", G_CALLBACK(log_load_step), nullptr);
    }
    // Entering and leaving full screen is left to the engine, which takes the window along.

    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view));
    gtk_container_add(GTK_CONTAINER(window), overlay);
    gtk_widget_show_all(overlay);
    return WebViewParts{window, GTK_OVERLAY(overlay), view};
}

} // namespace tarion2::platform::gtk::webkit
