// A GTK module the GUI tests load into the real program (GTK_MODULES=<path to this module>).
// It reports on stderr, one "tarion2-probe:" line each, what the tests cannot see from
// outside: the labels of every menu that opens, whether the web view's engine allows
// automation, each finished page load, and the result of the script in TARION2_PROBE_SCRIPT,
// which it runs in the page after every load as the body of an async function, every text the page posts to
// window.webkit.messageHandlers.tarion2Probe, and the texts of the notices shown over the page
// with where each one and its buttons are on the screen, when a notice goes away, each
// open dialog with its filters, when it can take keys, what is typed into its location entry
// and what it would open, and the title and text of every other dialog. On SIGUSR2 it says
// "answer N" from the main loop: a test sees that the window answers while the program waits
// on something.
#include <dlfcn.h>
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>
#include <string>

namespace {

constexpr int load_finished = 3; // WEBKIT_LOAD_FINISHED

// WebKit is loaded by the program after this module, so its functions are looked up late.
template <typename Function>
Function webkit_function(const char* library, const char* name) {
    void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    return handle != nullptr ? reinterpret_cast<Function>(dlsym(handle, name)) : nullptr;
}

void report(const std::string& line) {
    std::fprintf(stderr, "tarion2-probe: %s\n", line.c_str());
    std::fflush(stderr);
}

void on_script_done(GObject* view, GAsyncResult* result, gpointer) {
    using Finish = GObject* (*)(GObject*, GAsyncResult*, GError**);
    using ToString = char* (*)(GObject*);
    auto finish = webkit_function<Finish>("libwebkit2gtk-4.1.so.0", "webkit_web_view_call_async_javascript_function_finish");
    auto to_string = webkit_function<ToString>("libjavascriptcoregtk-4.1.so.0", "jsc_value_to_string");
    GError* error = nullptr;
    GObject* value = finish(view, result, &error);
    if (value == nullptr) {
        report(std::string("script failed: ") + error->message);
        g_error_free(error);
        return;
    }
    char* text = to_string(value);
    report(std::string("result ") + text);
    g_free(text);
    g_object_unref(value);
}

void run_script(GObject* view, const char* script) {
    using Call = void (*)(GObject*, const char*, gssize, GVariant*, const char*, const char*, GCancellable*,
                          GAsyncReadyCallback, gpointer);
    auto call = webkit_function<Call>("libwebkit2gtk-4.1.so.0", "webkit_web_view_call_async_javascript_function");
    call(view, script, -1, nullptr, nullptr, nullptr, nullptr, on_script_done, nullptr);
}

void on_page_message(GObject*, gpointer result, gpointer) {
    using GetValue = GObject* (*)(gpointer);
    using ToString = char* (*)(GObject*);
    auto get_value = webkit_function<GetValue>("libwebkit2gtk-4.1.so.0", "webkit_javascript_result_get_js_value");
    auto to_string = webkit_function<ToString>("libjavascriptcoregtk-4.1.so.0", "jsc_value_to_string");
    char* text = to_string(get_value(result));
    report(std::string("message ") + text);
    g_free(text);
}

void listen_to_page(GObject* view) {
    using Register = gboolean (*)(GObject*, const char*);
    auto register_handler = webkit_function<Register>("libwebkit2gtk-4.1.so.0",
                                                      "webkit_user_content_manager_register_script_message_handler");
    GObject* manager = nullptr;
    g_object_get(view, "user-content-manager", &manager, nullptr);
    register_handler(manager, "tarion2Probe");
    g_signal_connect(manager, "script-message-received::tarion2Probe", G_CALLBACK(on_page_message), nullptr);
    g_object_unref(manager);
}

// "automation allowed" or "automation refused": whether the view's engine takes a driver.
void report_automation(GObject* view) {
    using GetContext = GObject* (*)(GObject*);
    using IsAllowed = gboolean (*)(GObject*);
    auto get_context = webkit_function<GetContext>("libwebkit2gtk-4.1.so.0", "webkit_web_view_get_context");
    auto is_allowed = webkit_function<IsAllowed>("libwebkit2gtk-4.1.so.0", "webkit_web_context_is_automation_allowed");
    report(std::string("automation ") + (is_allowed(get_context(view)) ? "allowed" : "refused"));
}

void on_load_changed(GObject* view, int event, gpointer) {
    if (event != load_finished) {
        return;
    }
    using GetUri = const char* (*)(GObject*);
    auto get_uri = webkit_function<GetUri>("libwebkit2gtk-4.1.so.0", "webkit_web_view_get_uri");
    report(std::string("loaded ") + get_uri(view));
    if (const char* script = g_getenv("TARION2_PROBE_SCRIPT")) {
        run_script(view, script);
    }
}

// The first label inside `widget`, depth first.
GtkWidget* first_label(GtkWidget* widget) {
    if (GTK_IS_LABEL(widget)) {
        return widget;
    }
    GtkWidget* found = nullptr;
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* child = children; child != nullptr && found == nullptr; child = child->next) {
            found = first_label(GTK_WIDGET(child->data));
        }
        g_list_free(children);
    }
    return found;
}

// Where `widget` is on the screen: "<x> <y> <width> <height>".
std::string screen_box(GtkWidget* widget) {
    int x = 0;
    int y = 0;
    gdk_window_get_origin(gtk_widget_get_window(gtk_widget_get_toplevel(widget)), &x, &y);
    int in_x = 0;
    int in_y = 0;
    gtk_widget_translate_coordinates(widget, gtk_widget_get_toplevel(widget), 0, 0, &in_x, &in_y);
    return std::to_string(x + in_x) + " " + std::to_string(y + in_y) + " " +
           std::to_string(gtk_widget_get_allocated_width(widget)) + " " +
           std::to_string(gtk_widget_get_allocated_height(widget));
}

// "notice-at <x> <y> <width> <height>" for the notice, then "notice-button <label or tooltip>
// <x> <y> <width> <height>" for each button shown in it, once it has its place on the screen.
void report_notice_buttons(GtkWidget* notice) {
    if (gtk_widget_get_mapped(notice)) {
        report("notice-at " + screen_box(notice));
    }
    GList* children = gtk_container_get_children(GTK_CONTAINER(gtk_bin_get_child(GTK_BIN(notice))));
    for (GList* child = children; child != nullptr; child = child->next) {
        GtkWidget* button = GTK_WIDGET(child->data);
        if (!GTK_IS_BUTTON(button) || !gtk_widget_get_mapped(button)) {
            continue;
        }
        const char* label = gtk_button_get_label(GTK_BUTTON(button));
        gchar* tooltip = gtk_widget_get_tooltip_text(button);
        report("notice-button " + std::string(label != nullptr ? label : (tooltip != nullptr ? tooltip : "")) + " " +
               screen_box(button));
        g_free(tooltip);
    }
    g_list_free(children);
}

void report_notice(GtkWidget* label) {
    report(std::string("notice ") + gtk_label_get_text(GTK_LABEL(label)));
    GtkWidget* notice = gtk_widget_get_ancestor(label, GTK_TYPE_FRAME);
    g_object_ref(notice);
    g_timeout_add(200, +[](gpointer shown) {
        report_notice_buttons(GTK_WIDGET(shown));
        g_object_unref(shown);
        return G_SOURCE_REMOVE;
    }, notice);
}

// A notice is reported when it appears and whenever its text changes while it is shown.
void watch_notice(GtkWidget* notice) {
    GtkWidget* label = first_label(notice);
    if (label == nullptr) {
        return;
    }
    if (g_object_get_data(G_OBJECT(label), "tarion2-probe") == nullptr) {
        g_object_set_data(G_OBJECT(label), "tarion2-probe", label);
        g_signal_connect(label, "notify::label", G_CALLBACK(+[](GtkWidget* changed, GParamSpec*, gpointer) {
                             if (gtk_widget_get_mapped(changed)) {
                                 report_notice(changed);
                             }
                         }),
                         nullptr);
    }
    report_notice(label);
}

void report_menu(GtkWidget* menu) {
    std::string labels;
    GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* item = items; item != nullptr; item = item->next) {
        if (GTK_IS_MENU_ITEM(item->data) && !GTK_IS_SEPARATOR_MENU_ITEM(item->data)) {
            const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(item->data));
            labels += (labels.empty() ? "" : "|") + std::string(label != nullptr ? label : "");
        }
    }
    g_list_free(items);
    report("menu " + labels);
}

// "dialog <title>|<its text>", the text with its lines joined by "|".
void report_dialog(GtkWidget* dialog) {
    GtkWidget* label = first_label(gtk_dialog_get_content_area(GTK_DIALOG(dialog)));
    gchar** lines = g_strsplit(label != nullptr ? gtk_label_get_text(GTK_LABEL(label)) : "", "\n", -1);
    gchar* text = g_strjoinv("|", lines);
    report(std::string("dialog ") + gtk_window_get_title(GTK_WINDOW(dialog)) + "|" + text);
    g_free(text);
    g_strfreev(lines);
}

// "chooser <title>|<modal>|<multiple>|<selected filter>|<every filter>..."
void report_file_chooser(GtkWidget* dialog) {
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    GtkFileFilter* selected = gtk_file_chooser_get_filter(chooser);
    std::string line = std::string("chooser ") + gtk_window_get_title(GTK_WINDOW(dialog)) + "|" +
                       (gtk_window_get_modal(GTK_WINDOW(dialog)) ? "modal" : "modeless") + "|" +
                       (gtk_file_chooser_get_select_multiple(chooser) ? "multiple" : "single") + "|" +
                       (selected != nullptr ? gtk_file_filter_get_name(selected) : "");
    GSList* filters = gtk_file_chooser_list_filters(chooser);
    for (GSList* filter = filters; filter != nullptr; filter = filter->next) {
        line += std::string("|") + gtk_file_filter_get_name(GTK_FILE_FILTER(filter->data));
    }
    g_slist_free(filters);
    report(line);
}

// "chooser-ready <title>" each time the open dialog has the keyboard and a control to take
// keys (keys sent before that are lost), and "chooser-selection <file>" whenever what it
// would open changes.
void report_when_ready(GtkWindow* dialog) {
    if (gtk_window_is_active(dialog) && gtk_window_get_focus(dialog) != nullptr) {
        report(std::string("chooser-ready ") + gtk_window_get_title(dialog));
    }
}

void watch_keyboard(GtkWidget* dialog) {
    if (g_object_get_data(G_OBJECT(dialog), "tarion2-probe") != nullptr) {
        return;
    }
    g_object_set_data(G_OBJECT(dialog), "tarion2-probe", dialog);
    g_signal_connect(dialog, "notify::is-active",
                     G_CALLBACK(+[](GtkWindow* window, GParamSpec*, gpointer) { report_when_ready(window); }), nullptr);
    g_signal_connect_after(dialog, "set-focus",
                           G_CALLBACK(+[](GtkWindow* window, GtkWidget*, gpointer) { report_when_ready(window); }),
                           nullptr);
    report_when_ready(GTK_WINDOW(dialog));
    g_signal_connect(dialog, "selection-changed", G_CALLBACK(+[](GtkFileChooser* chooser, gpointer) {
                         gchar* file = gtk_file_chooser_get_filename(chooser);
                         report(std::string("chooser-selection ") + (file != nullptr ? file : ""));
                         g_free(file);
                     }),
                     nullptr);
}

// "chooser-location shown" when the open dialog's location entry shows, and then its state
// whenever it changes and the program has nothing else to do: "chooser-location-text <text>",
// or "chooser-location-completing <text>" while part of the text is a completion it offers
// (Return would only accept that). A test types a path into an entry that is there and
// presses Return once the entry holds the path and nothing more.
void watch_location_entry(GtkWidget* entry) {
    report("chooser-location shown");
    if (g_object_get_data(G_OBJECT(entry), "tarion2-probe") != nullptr) {
        return;
    }
    g_object_set_data(G_OBJECT(entry), "tarion2-probe", entry);
    auto changed = +[](GObject* changed_entry, GParamSpec*, gpointer) {
        if (g_object_get_data(changed_entry, "tarion2-probe-pending") != nullptr) {
            return;
        }
        g_object_set_data(changed_entry, "tarion2-probe-pending", changed_entry);
        g_idle_add(+[](gpointer idle_entry) {
            g_object_set_data(G_OBJECT(idle_entry), "tarion2-probe-pending", nullptr);
            const bool completing = gtk_editable_get_selection_bounds(GTK_EDITABLE(idle_entry), nullptr, nullptr);
            report(std::string(completing ? "chooser-location-completing " : "chooser-location-text ") +
                   gtk_entry_get_text(GTK_ENTRY(idle_entry)));
            return G_SOURCE_REMOVE;
        }, changed_entry);
    };
    g_signal_connect(entry, "notify::text", G_CALLBACK(changed), nullptr);
    g_signal_connect(entry, "notify::selection-bound", G_CALLBACK(changed), nullptr);
}

gboolean on_map(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
    GObject* widget = G_OBJECT(g_value_get_object(&values[0]));
    if (GTK_IS_MENU(widget)) {
        report_menu(GTK_WIDGET(widget));
    } else if (GTK_IS_FILE_CHOOSER_DIALOG(widget)) {
        report_file_chooser(GTK_WIDGET(widget));
        watch_keyboard(GTK_WIDGET(widget));
    } else if (g_strcmp0(G_OBJECT_TYPE_NAME(widget), "GtkFileChooserEntry") == 0) {
        watch_location_entry(GTK_WIDGET(widget));
    } else if (GTK_IS_DIALOG(widget)) {
        report_dialog(GTK_WIDGET(widget));
    } else if (gtk_style_context_has_class(gtk_widget_get_style_context(GTK_WIDGET(widget)), "app-notification")) {
        watch_notice(GTK_WIDGET(widget));
    } else if (g_strcmp0(G_OBJECT_TYPE_NAME(widget), "WebKitWebView") == 0 &&
               g_object_get_data(widget, "tarion2-probe") == nullptr) {
        g_object_set_data(widget, "tarion2-probe", widget);
        g_signal_connect(widget, "load-changed", G_CALLBACK(on_load_changed), nullptr);
        listen_to_page(widget);
        report_automation(widget);
    }
    return TRUE; // stay installed
}

gboolean on_unmap(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
    auto* widget = GTK_WIDGET(g_value_get_object(&values[0]));
    if (gtk_style_context_has_class(gtk_widget_get_style_context(widget), "app-notification")) {
        report(std::string("notice-gone ") + gtk_label_get_text(GTK_LABEL(first_label(widget))));
    }
    return TRUE;
}

} // namespace

extern "C" G_MODULE_EXPORT void gtk_module_init(gint*, gchar***) {
    if (g_strcmp0(g_get_prgname(), TARION2_APP_ID) != 0) {
        return; // GTK_MODULES reaches every GTK program the test starts, e.g. portal back-ends
    }
    g_type_class_ref(GTK_TYPE_WIDGET); // its signals exist once the class does
    g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, on_map, nullptr, nullptr);
    g_signal_add_emission_hook(g_signal_lookup("unmap", GTK_TYPE_WIDGET), 0, on_unmap, nullptr, nullptr);
    g_unix_signal_add(SIGUSR2, +[](gpointer) -> gboolean {
        static unsigned answers = 0;
        report("answer " + std::to_string(++answers));
        return G_SOURCE_CONTINUE;
    }, nullptr);
}
