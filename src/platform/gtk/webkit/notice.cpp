#include "notice.hpp"

#include "../gobject_ptr.hpp"
#include "file_drops.hpp"

#include <memory>
#include <utility>

namespace tarion2::platform::gtk::webkit {

namespace {

GtkWidget* button_for(NoticeList::Button button) {
    if (button != NoticeList::Button::close) {
        return gtk_button_new_with_label(NoticeList::label(button));
    }
    GtkWidget* close = gtk_button_new_from_icon_name("window-close-symbolic", GTK_ICON_SIZE_BUTTON);
    gtk_button_set_relief(GTK_BUTTON(close), GTK_RELIEF_NONE);
    gtk_widget_set_tooltip_text(close, NoticeList::label(button));
    return close;
}

// A button's press, kept with the button.
struct Press {
    std::function<void(NoticeList::Id, NoticeList::Button)>* chose;
    NoticeList::Id id;
    NoticeList::Button button;
};

} // namespace

NoticeArea::NoticeArea(const WebViewParts& parts, Player player)
    : stack_(gtk_box_new(GTK_ORIENTATION_VERTICAL, 4)), player_(std::move(player)) {
    gtk_widget_set_halign(stack_, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(stack_, GTK_ALIGN_START);
    gtk_widget_show(stack_);
    gtk_overlay_add_overlay(parts.overlay, stack_);
    // The notices hang over the top of the page, where its drop zone is.
    pass_file_drops_to_page(stack_, parts.view);
}

void NoticeArea::show(const NoticeList::Notice& notice) {
    GtkWidget* frame = gtk_frame_new(nullptr);
    GtkWidget* label = gtk_label_new(notice.text.c_str());
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_MIDDLE);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 60);
    gtk_label_set_selectable(GTK_LABEL(label), TRUE);
    if (notice.problem) {
        gtk_style_context_add_class(gtk_widget_get_style_context(label), GTK_STYLE_CLASS_ERROR);
    }
    gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 6);
    for (const auto button : notice.buttons) {
        GtkWidget* widget = button_for(button);
        auto* press = keep_with(widget, "tarion2-press", std::make_unique<Press>(Press{&player_.chose, notice.id, button}));
        g_signal_connect(widget, "clicked", G_CALLBACK(+[](GtkButton*, gpointer pressed) {
            const auto& what = *static_cast<const Press*>(pressed);
            (*what.chose)(what.id, what.button);
        }), press);
        gtk_box_pack_start(GTK_BOX(box), widget, FALSE, FALSE, 0);
    }
    // The desktop's in-window notification look, hanging from the top edge of the page.
    gtk_style_context_add_class(gtk_widget_get_style_context(frame), "app-notification");
    gtk_container_add(GTK_CONTAINER(frame), box);
    gtk_box_pack_start(GTK_BOX(stack_), frame, FALSE, FALSE, 0);
    gtk_widget_show_all(frame);

    auto& shown = shown_[notice.id];
    shown.frame = frame;
    if (notice.goes_after) {
        shown.timer.start(*notice.goes_after, [this, id = notice.id] { player_.went_by_itself(id); });
    }
}

void NoticeArea::hide(NoticeList::Id id) {
    const auto found = shown_.find(id);
    if (found == shown_.end()) {
        return;
    }
    gtk_widget_destroy(found->second.frame);
    shown_.erase(found); // its timer with it
}

void open_folder(GtkWidget* launched_from, const std::filesystem::path& folder, std::function<void(bool)> done) {
    const GCharPtr uri(g_filename_to_uri(folder.c_str(), nullptr, nullptr));
    const GObjectPtr<GdkAppLaunchContext> launch(
        gdk_display_get_app_launch_context(gtk_widget_get_display(launched_from)));
    g_app_info_launch_default_for_uri_async(
        uri ? uri.get() : "", G_APP_LAUNCH_CONTEXT(launch.get()), nullptr,
        +[](GObject*, GAsyncResult* result, gpointer done_pointer) {
            const std::unique_ptr<std::function<void(bool)>> finished(static_cast<std::function<void(bool)>*>(done_pointer));
            GError* raw_error = nullptr;
            const bool opened = g_app_info_launch_default_for_uri_finish(result, &raw_error);
            const GErrorPtr error(raw_error);
            if (!opened) {
                g_warning("cannot open the folder: %s", error ? error->message : "no URI for it");
            }
            (*finished)(opened);
        },
        new std::function<void(bool)>(std::move(done)));
}

} // namespace tarion2::platform::gtk::webkit
