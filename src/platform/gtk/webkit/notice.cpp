#include "notice.hpp"

#include "../gobject_ptr.hpp"
#include "notice_texts.hpp"

#include <memory>

namespace tarion2::platform::gtk::webkit {

namespace {

constexpr guint shown_seconds = 12;
constexpr const char* shown_key = "tarion2-notice";

// One notice on the screen; it goes with its widget.
struct Shown {
    Notice* notices;
    GtkWidget* frame;
    GtkWidget* label;
    std::string folder; // a saved file's, for "open folder"
    guint hide_timer = 0;

    ~Shown() {
        if (hide_timer != 0) {
            g_source_remove(hide_timer);
        }
    }

    void close() { gtk_widget_destroy(frame); } // deletes this
};

void close_notice(Shown* shown) {
    shown->close();
}

void open_folder(Shown* shown) {
    const GCharPtr uri(g_filename_to_uri(shown->folder.c_str(), nullptr, nullptr));
    GError* raw_error = nullptr;
    const GObjectPtr<GdkAppLaunchContext> launch(gdk_display_get_app_launch_context(gtk_widget_get_display(shown->frame)));
    if (uri == nullptr || !g_app_info_launch_default_for_uri(uri.get(), G_APP_LAUNCH_CONTEXT(launch.get()), &raw_error)) {
        const GErrorPtr error(raw_error);
        shown->notices->show_problem("폴더를 열지 못했습니다: " + shown->folder +
                                     (error ? " (" + std::string(error->message) + ")" : ""));
        return;
    }
    shown->close();
}

void add_button(GtkWidget* box, GtkWidget* button, void (*clicked)(Shown*), Shown* shown) {
    g_signal_connect_swapped(button, "clicked", G_CALLBACK(clicked), shown);
    gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
}

GtkWidget* close_button() {
    GtkWidget* close = gtk_button_new_from_icon_name("window-close-symbolic", GTK_ICON_SIZE_BUTTON);
    gtk_button_set_relief(GTK_BUTTON(close), GTK_RELIEF_NONE);
    gtk_widget_set_tooltip_text(close, notice_texts::close_notice);
    return close;
}

} // namespace

Notice::Notice(const WebViewParts& parts) : stack_(gtk_box_new(GTK_ORIENTATION_VERTICAL, 4)) {
    gtk_widget_set_halign(stack_, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(stack_, GTK_ALIGN_START);
    gtk_widget_show(stack_);
    gtk_overlay_add_overlay(parts.overlay, stack_);
}

void Notice::show_saved(const std::string& path) {
    const GCharPtr folder(g_path_get_dirname(path.c_str()));
    const GCharPtr shown(g_filename_display_name(path.c_str()));
    show(std::string("파일을 저장했습니다: ") + shown.get(), false, folder.get());
}

void Notice::show_failed(const std::string& name, const std::string& reason) {
    show("파일을 저장하지 못했습니다: " + name + " (" + reason + ")", true);
}

void Notice::show_problem(const std::string& text) {
    show(text, true);
}

void Notice::show(const std::string& text, bool failed, const std::string& folder) {
    // The same text again replaces the notice that shows it, so a repeated event does not pile up.
    GList* notices = gtk_container_get_children(GTK_CONTAINER(stack_));
    for (GList* notice = notices; notice != nullptr; notice = notice->next) {
        auto* shown = static_cast<Shown*>(g_object_get_data(G_OBJECT(notice->data), shown_key));
        if (gtk_label_get_text(GTK_LABEL(shown->label)) == text) {
            shown->close();
        }
    }
    g_list_free(notices);

    GtkWidget* frame = gtk_frame_new(nullptr);
    GtkWidget* label = gtk_label_new(text.c_str());
    auto* shown = keep_with(frame, shown_key, std::make_unique<Shown>(Shown{this, frame, label, folder}));
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_MIDDLE);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 60);
    gtk_label_set_selectable(GTK_LABEL(label), TRUE);
    if (failed) {
        gtk_style_context_add_class(gtk_widget_get_style_context(label), GTK_STYLE_CLASS_ERROR);
    }
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 6);
    if (!folder.empty()) {
        add_button(box, gtk_button_new_with_label("폴더 열기"), open_folder, shown);
    }
    add_button(box, close_button(), close_notice, shown);
    // The desktop's in-window notification look, hanging from the top edge of the page.
    gtk_style_context_add_class(gtk_widget_get_style_context(frame), "app-notification");
    gtk_container_add(GTK_CONTAINER(frame), box);
    if (!failed) {
        shown->hide_timer = g_timeout_add_seconds(shown_seconds, +[](gpointer expired) {
            static_cast<Shown*>(expired)->hide_timer = 0;
            static_cast<Shown*>(expired)->close();
            return G_SOURCE_REMOVE;
        }, shown);
    }
    gtk_box_pack_start(GTK_BOX(stack_), frame, FALSE, FALSE, 0);
    gtk_widget_show_all(frame);
}

} // namespace tarion2::platform::gtk::webkit
