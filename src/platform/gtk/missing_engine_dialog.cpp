#include "missing_engine_dialog.hpp"

#include "gobject_ptr.hpp"

#include <gtk/gtk.h>

namespace tarion2::platform::gtk {

namespace {

constexpr const char* download_page = "https://webkitgtk.org/";

gboolean open_link(GtkLabel* label, const char* uri, gpointer) {
    GtkWidget* dialog = gtk_widget_get_toplevel(GTK_WIDGET(label));
    GError* raw_error = nullptr;
    if (!gtk_show_uri_on_window(GTK_WINDOW(dialog), uri, GDK_CURRENT_TIME, &raw_error)) {
        const GErrorPtr error(raw_error);
        g_debug("cannot open %s: %s", uri, error->message);
    }
    return TRUE; // handled: the dialog stays open
}

} // namespace

void show_missing_engine_dialog(const EngineFailure& failure) {
    GtkWidget* dialog = gtk_dialog_new_with_buttons("Error", nullptr, GTK_DIALOG_MODAL, "_OK",
                                                    GTK_RESPONSE_OK, nullptr);
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);

    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_container_set_border_width(GTK_CONTAINER(row), 12);
    GtkWidget* icon = gtk_image_new_from_icon_name("dialog-error", GTK_ICON_SIZE_DIALOG);
    gtk_widget_set_valign(icon, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(row), icon, FALSE, FALSE, 0);

    const GCharPtr text(failure.runtime_missing
                            ? g_markup_printf_escaped(
                                  "Could not find the WebKitGTK runtime.\n\n"
                                  "Make sure it is installed or download it from <a href=\"%s\">%s</a>\n\n"
                                  "On Debian and Ubuntu, install the package libwebkit2gtk-4.1-0.\n",
                                  download_page, download_page)
                            : g_markup_printf_escaped(
                                  "Could not load the program's engine module.\n\n"
                                  "It was looked for at %s: %s\n\n"
                                  "The WebKitGTK runtime is installed; reinstalling tarion2 should bring the "
                                  "module back.\n",
                                  failure.module.c_str(), failure.reason.c_str()));
    GtkWidget* label = gtk_label_new(nullptr);
    gtk_label_set_markup(GTK_LABEL(label), text.get());
    gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 60);
    g_signal_connect(label, "activate-link", G_CALLBACK(open_link), nullptr);
    gtk_box_pack_start(GTK_BOX(row), label, TRUE, TRUE, 0);

    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), row, TRUE, TRUE, 0);
    gtk_widget_show_all(dialog);
    // The link takes the focus otherwise, and Enter would open it instead of closing.
    gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK));
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

} // namespace tarion2::platform::gtk
