#include "notice.hpp"

#include "../gobject_ptr.hpp"

namespace tarion2::platform::gtk::webkit {

namespace {

constexpr guint shown_seconds = 12;

} // namespace

Notice::Notice(const WebViewParts& parts)
    : window_(parts.window),
      frame_(gtk_frame_new(nullptr)),
      label_(gtk_label_new(nullptr)),
      open_button_(gtk_button_new_with_label("폴더 열기")) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    GtkWidget* close = gtk_button_new_from_icon_name("window-close-symbolic", GTK_ICON_SIZE_BUTTON);
    gtk_button_set_relief(GTK_BUTTON(close), GTK_RELIEF_NONE);
    gtk_widget_set_tooltip_text(close, "닫기");
    gtk_label_set_ellipsize(GTK_LABEL(label_), PANGO_ELLIPSIZE_MIDDLE);
    gtk_label_set_max_width_chars(GTK_LABEL(label_), 60);
    gtk_label_set_selectable(GTK_LABEL(label_), TRUE);
    gtk_box_pack_start(GTK_BOX(box), label_, TRUE, TRUE, 6);
    gtk_box_pack_start(GTK_BOX(box), open_button_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), close, FALSE, FALSE, 0);

    // The desktop's in-window notification look, hanging from the top edge of the page.
    gtk_style_context_add_class(gtk_widget_get_style_context(frame_), "app-notification");
    gtk_container_add(GTK_CONTAINER(frame_), box);
    gtk_widget_set_halign(frame_, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(frame_, GTK_ALIGN_START);
    gtk_widget_set_no_show_all(frame_, TRUE);
    gtk_widget_show_all(box);
    gtk_overlay_add_overlay(parts.overlay, frame_);

    g_signal_connect_swapped(close, "clicked", G_CALLBACK(+[](Notice* self) { self->hide(); }), this);
    g_signal_connect_swapped(open_button_, "clicked", G_CALLBACK(+[](Notice* self) { self->open_folder(); }), this);
}

Notice::~Notice() {
    cancel_hide_timer();
}

void Notice::show_saved(const std::string& path) {
    GCharPtr folder(g_path_get_dirname(path.c_str()));
    folder_ = folder.get();
    GCharPtr shown(g_filename_display_name(path.c_str()));
    show(std::string("파일을 저장했습니다: ") + shown.get(), false);
}

void Notice::show_failed(const std::string& name, const std::string& reason) {
    folder_.clear();
    show("파일을 저장하지 못했습니다: " + name + " (" + reason + ")", true);
}

void Notice::show_problem(const std::string& text) {
    folder_.clear();
    show(text, true, true);
}

void Notice::show(const std::string& text, bool failed, bool stays) {
    gtk_label_set_text(GTK_LABEL(label_), text.c_str());
    gtk_widget_set_visible(open_button_, !failed);
    GtkStyleContext* style = gtk_widget_get_style_context(label_);
    if (failed) {
        gtk_style_context_add_class(style, GTK_STYLE_CLASS_ERROR);
    } else {
        gtk_style_context_remove_class(style, GTK_STYLE_CLASS_ERROR);
    }
    gtk_widget_show(frame_);
    cancel_hide_timer();
    if (stays) {
        return;
    }
    hide_timer_ = g_timeout_add_seconds(shown_seconds, +[](gpointer self) {
        static_cast<Notice*>(self)->hide_timer_ = 0;
        static_cast<Notice*>(self)->hide();
        return G_SOURCE_REMOVE;
    }, this);
}

void Notice::hide() {
    cancel_hide_timer();
    gtk_widget_hide(frame_);
}

void Notice::cancel_hide_timer() {
    if (hide_timer_ != 0) {
        g_source_remove(hide_timer_);
        hide_timer_ = 0;
    }
}

void Notice::open_folder() {
    GCharPtr uri(g_filename_to_uri(folder_.c_str(), nullptr, nullptr));
    GError* raw_error = nullptr;
    GObjectPtr<GdkAppLaunchContext> launch(
        gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(window_))));
    if (uri == nullptr || !g_app_info_launch_default_for_uri(uri.get(), G_APP_LAUNCH_CONTEXT(launch.get()), &raw_error)) {
        GErrorPtr error(raw_error);
        show("폴더를 열지 못했습니다: " + folder_ + (error ? " (" + std::string(error->message) + ")" : ""), true);
        return;
    }
    hide();
}

} // namespace tarion2::platform::gtk::webkit
