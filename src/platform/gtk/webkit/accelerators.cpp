#include "accelerators.hpp"

#include "../gobject_ptr.hpp"

#include <memory>

namespace tarion2::platform::gtk::webkit {

namespace {

struct Keys {
    WebKitWebView* view;
    FindBar* find_bar;
};

void print(WebKitWebView* view) {
    const GObjectPtr<WebKitPrintOperation> operation(webkit_print_operation_new(view));
    webkit_print_operation_run_dialog(operation.get(), GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view))));
}

// Runs before the window hands the key to the focused widget, so the page cannot take these.
gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer data) {
    const auto* keys = static_cast<const Keys*>(data);
    const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    const guint key = gdk_keyval_to_lower(event->keyval);
    if (modifiers == 0 && key == GDK_KEY_F5) {
        webkit_web_view_reload(keys->view);
    } else if (modifiers == GDK_CONTROL_MASK && key == GDK_KEY_r) {
        webkit_web_view_reload(keys->view);
    } else if (modifiers == GDK_CONTROL_MASK && key == GDK_KEY_p) {
        print(keys->view);
    } else if (modifiers == GDK_CONTROL_MASK && key == GDK_KEY_f) {
        keys->find_bar->open();
    } else {
        return FALSE;
    }
    return TRUE;
}

} // namespace

void add_browser_keys(const WebViewParts& parts, FindBar& find_bar) {
    auto* keys = keep_with(parts.window, "tarion2-keys", std::make_unique<Keys>(Keys{parts.view, &find_bar}));
    g_signal_connect(parts.window, "key-press-event", G_CALLBACK(on_key), keys);
}

} // namespace tarion2::platform::gtk::webkit
