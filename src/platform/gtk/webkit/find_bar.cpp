#include "find_bar.hpp"

namespace tarion2::platform::gtk::webkit {

namespace {

constexpr auto find_options = static_cast<guint32>(WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE) |
                              static_cast<guint32>(WEBKIT_FIND_OPTIONS_WRAP_AROUND);

WebKitFindController* finder(gpointer view) {
    return webkit_web_view_get_find_controller(WEBKIT_WEB_VIEW(view));
}

void search(GtkSearchEntry* entry, gpointer view) {
    const char* text = gtk_entry_get_text(GTK_ENTRY(entry));
    if (*text == '\0') {
        webkit_find_controller_search_finish(finder(view));
        return;
    }
    webkit_find_controller_search(finder(view), text, find_options, G_MAXUINT);
}

void show_match_state(GtkWidget* entry, bool found) {
    GtkStyleContext* style = gtk_widget_get_style_context(entry);
    if (found) {
        gtk_style_context_remove_class(style, GTK_STYLE_CLASS_ERROR);
    } else {
        gtk_style_context_add_class(style, GTK_STYLE_CLASS_ERROR);
    }
}

} // namespace

FindBar::FindBar(const WebViewParts& parts)
    : view_(parts.view), bar_(gtk_search_bar_new()), entry_(gtk_search_entry_new()) {
    gtk_entry_set_width_chars(GTK_ENTRY(entry_), 28);
    gtk_container_add(GTK_CONTAINER(bar_), entry_);
    gtk_search_bar_connect_entry(GTK_SEARCH_BAR(bar_), GTK_ENTRY(entry_));
    gtk_search_bar_set_show_close_button(GTK_SEARCH_BAR(bar_), TRUE);
    gtk_widget_set_halign(bar_, GTK_ALIGN_END);
    gtk_widget_set_valign(bar_, GTK_ALIGN_START);
    gtk_overlay_add_overlay(parts.overlay, bar_);
    gtk_widget_show(entry_);

    // The bar, its entry, the view and its find controller go at different moments: each
    // handler goes with the object it acts on.
    WebKitWebView* view = view_;
    g_signal_connect_object(entry_, "search-changed", G_CALLBACK(search), view, GConnectFlags{});
    g_signal_connect_object(entry_, "activate", G_CALLBACK(webkit_find_controller_search_next), finder(view),
                            G_CONNECT_SWAPPED);
    g_signal_connect_object(entry_, "next-match", G_CALLBACK(webkit_find_controller_search_next), finder(view),
                            G_CONNECT_SWAPPED);
    g_signal_connect_object(entry_, "previous-match", G_CALLBACK(webkit_find_controller_search_previous), finder(view),
                            G_CONNECT_SWAPPED);
    g_signal_connect_object(finder(view), "found-text",
                            G_CALLBACK(+[](WebKitFindController*, guint, gpointer entry) {
                                show_match_state(GTK_WIDGET(entry), true);
                            }),
                            entry_, GConnectFlags{});
    g_signal_connect_object(finder(view), "failed-to-find-text",
                            G_CALLBACK(+[](WebKitFindController*, gpointer entry) {
                                show_match_state(GTK_WIDGET(entry), false);
                            }),
                            entry_, GConnectFlags{});
    // Closing the bar (Esc or its close button) clears the highlights and returns to the page.
    // The bar is hidden outright: over the web view, its closing animation leaves a grey
    // patch behind.
    g_signal_connect_object(bar_, "notify::search-mode-enabled",
                            G_CALLBACK(+[](GtkSearchBar* bar, GParamSpec*, gpointer page) {
                                if (!gtk_search_bar_get_search_mode(bar)) {
                                    gtk_widget_hide(GTK_WIDGET(bar));
                                    webkit_find_controller_search_finish(finder(page));
                                    gtk_widget_grab_focus(GTK_WIDGET(page));
                                }
                            }),
                            view, GConnectFlags{});
}

void FindBar::open() {
    gtk_widget_show(bar_);
    gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(bar_), TRUE);
    gtk_widget_grab_focus(entry_); // selects the last search, ready to be replaced
    search(GTK_SEARCH_ENTRY(entry_), view_);
}

} // namespace tarion2::platform::gtk::webkit
