#include "file_chooser.hpp"

#include "../gobject_ptr.hpp"
#include "../page_file_path.hpp"

#include <string>
#include <vector>

namespace tarion2::platform::gtk::webkit {

namespace {

// The engine passes no filter from the input's accept list, so the page's one kind of
// input file is filtered here; GTK 3 patterns are case-sensitive.
void add_filters(GtkFileChooser* chooser) {
    GtkFileFilter* saves = gtk_file_filter_new();
    gtk_file_filter_set_name(saves, "세이브 파일 (*.sav)");
    gtk_file_filter_add_pattern(saves, "*.[sS][aA][vV]");
    gtk_file_chooser_add_filter(chooser, saves); // the first one added is selected

    GtkFileFilter* all = gtk_file_filter_new();
    gtk_file_filter_set_name(all, "모든 파일");
    gtk_file_filter_add_pattern(all, "*");
    gtk_file_chooser_add_filter(chooser, all);
}

void free_file_names(GSList* names) {
    g_slist_free_full(names, g_free);
}

constexpr const char* shown_dialog_key = "tarion2-open-dialog";

void answer(GtkNativeDialog* dialog, gint response, gpointer request_pointer) {
    GObjectPtr<GtkNativeDialog> owned_dialog(dialog); // the reference from _new
    GObjectPtr<WebKitFileChooserRequest> request(WEBKIT_FILE_CHOOSER_REQUEST(request_pointer));
    g_object_set_data(G_OBJECT(gtk_native_dialog_get_transient_for(dialog)), shown_dialog_key, nullptr);
    if (response != GTK_RESPONSE_ACCEPT) {
        webkit_file_chooser_request_cancel(request.get());
        return;
    }
    const GlibPtr<GSList, free_file_names> chosen(gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog)));
    std::vector<std::string> paths;
    for (GSList* item = chosen.get(); item != nullptr; item = item->next) {
        paths.push_back(static_cast<const gchar*>(item->data));
    }
    give_files(request.get(), paths);
}

gboolean run_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer window) {
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        "세이브 파일 열기", GTK_WINDOW(window), GTK_FILE_CHOOSER_ACTION_OPEN, "열기(_O)", "취소(_C)");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog),
                                         webkit_file_chooser_request_get_select_multiple(request));
    add_filters(GTK_FILE_CHOOSER(dialog));
    g_signal_connect(dialog, "response", G_CALLBACK(answer), g_object_ref(request));
    g_object_set_data(G_OBJECT(window), shown_dialog_key, dialog);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    return TRUE;
}

} // namespace

void give_files(WebKitFileChooserRequest* request, const std::vector<std::string>& paths) {
    std::vector<std::string> given;
    for (const auto& path : paths) {
        given.push_back(page_file_path(path));
    }
    std::vector<const gchar*> arguments;
    for (const auto& path : given) {
        arguments.push_back(path.c_str());
    }
    arguments.push_back(nullptr);
    webkit_file_chooser_request_select_files(request, arguments.data());
}

bool open_dialog_shown(GtkWindow* window) {
    return g_object_get_data(G_OBJECT(window), shown_dialog_key) != nullptr;
}

void handle_file_choosers(const WebViewParts& parts) {
    g_signal_connect_object(parts.view, "run-file-chooser", G_CALLBACK(run_file_chooser), parts.window, GConnectFlags{});
}

} // namespace tarion2::platform::gtk::webkit
