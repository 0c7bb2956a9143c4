#include "notice.hpp"

#include "../gobject_ptr.hpp"
#include "notice_texts.hpp"

#include <memory>
#include <optional>

namespace tarion2::platform::gtk::webkit {

namespace {

constexpr guint shown_seconds = 12;
constexpr const char* shown_key = "tarion2-notice";

GtkWidget* close_button() {
    GtkWidget* close = gtk_button_new_from_icon_name("window-close-symbolic", GTK_ICON_SIZE_BUTTON);
    gtk_button_set_relief(GTK_BUTTON(close), GTK_RELIEF_NONE);
    gtk_widget_set_tooltip_text(close, notice_texts::close_notice);
    return close;
}

} // namespace

// One notice on the screen; it goes with its widget.
struct Notice::Shown {
    Notice* notices;
    GtkWidget* frame;
    GtkWidget* label;
    GtkWidget* buttons;
    std::optional<PageSession::Notice> page_notice; // the session's, which decides when it goes
    std::string folder;                             // a saved file's, for "open folder"
    guint hide_timer = 0;

    ~Shown() {
        if (hide_timer != 0) {
            g_source_remove(hide_timer);
        }
    }

    void close() { gtk_widget_destroy(frame); } // deletes this

    template <typename Clicked>
    void add_button(GtkWidget* button, Clicked clicked) {
        keep_with(button, "tarion2-clicked", std::make_unique<Clicked>(std::move(clicked)));
        g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton* pressed, gpointer) {
            (*static_cast<Clicked*>(g_object_get_data(G_OBJECT(pressed), "tarion2-clicked")))();
        }), nullptr);
        gtk_box_pack_start(GTK_BOX(buttons), button, FALSE, FALSE, 0);
    }

    // Launched without waiting: the default file manager is found and started off the main
    // thread, so a share that stopped answering holds up only the launch.
    void open_folder() {
        const GCharPtr uri(g_filename_to_uri(folder.c_str(), nullptr, nullptr));
        const GObjectPtr<GdkAppLaunchContext> launch(gdk_display_get_app_launch_context(gtk_widget_get_display(frame)));
        auto* weak_frame = new GWeakRef;
        g_weak_ref_init(weak_frame, frame);
        g_app_info_launch_default_for_uri_async(
            uri ? uri.get() : "", G_APP_LAUNCH_CONTEXT(launch.get()), nullptr,
            +[](GObject*, GAsyncResult* result, gpointer weak_pointer) {
                auto* weak = static_cast<GWeakRef*>(weak_pointer);
                const GObjectPtr<GtkWidget> alive(static_cast<GtkWidget*>(g_weak_ref_get(weak)));
                g_weak_ref_clear(weak);
                delete weak;
                GError* raw_error = nullptr;
                const bool opened = g_app_info_launch_default_for_uri_finish(result, &raw_error);
                const GErrorPtr error(raw_error);
                auto* shown = alive ? static_cast<Shown*>(g_object_get_data(G_OBJECT(alive.get()), shown_key)) : nullptr;
                if (!opened) {
                    g_warning("cannot open the folder: %s", error ? error->message : "no URI for it");
                }
                if (shown == nullptr) {
                    return; // the notice, or the window, is gone
                }
                if (opened) {
                    shown->close();
                } else {
                    const GCharPtr display(g_filename_display_name(shown->folder.c_str()));
                    shown->notices->show_problem(std::string(notice_texts::folder_not_opened) + display.get());
                }
            },
            weak_frame);
    }
};

Notice::Notice(const WebViewParts& parts) : stack_(gtk_box_new(GTK_ORIENTATION_VERTICAL, 4)) {
    gtk_widget_set_halign(stack_, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(stack_, GTK_ALIGN_START);
    gtk_widget_show(stack_);
    gtk_overlay_add_overlay(parts.overlay, stack_);
}

void Notice::show_saved(const std::string& path) {
    const GCharPtr folder(g_path_get_dirname(path.c_str()));
    const GCharPtr display(g_filename_display_name(path.c_str()));
    auto* shown = show(std::string(notice_texts::saved) + display.get(), false);
    shown->folder = folder.get();
    shown->add_button(gtk_button_new_with_label(notice_texts::open_folder), [shown] { shown->open_folder(); });
    shown->add_button(close_button(), [shown] { shown->close(); });
    shown->hide_timer = g_timeout_add_seconds(shown_seconds, +[](gpointer expired) {
        static_cast<Shown*>(expired)->hide_timer = 0;
        static_cast<Shown*>(expired)->close();
        return G_SOURCE_REMOVE;
    }, shown);
    gtk_widget_show_all(shown->frame);
}

void Notice::show_failed(const std::string& name, const char* reason) {
    show_problem(std::string(notice_texts::not_saved) + name + " (" + reason + ")");
}

void Notice::show_problem(const std::string& text) {
    auto* shown = show(text, true);
    shown->add_button(close_button(), [shown] { shown->close(); });
    gtk_widget_show_all(shown->frame);
}

void Notice::show_page_notice(PageSession::Notice notice) {
    const auto added = page_notices_.add(notice);
    page_notices_.remove(notice); // only its words are needed: this widget stack keeps what shows
    if (added.empty()) {
        return;
    }
    const auto& form = std::get<NoticeList::Show>(added.front()).notice;
    auto* shown = show(form.text, form.problem);
    shown->page_notice = notice;
    for (const auto button : form.buttons) {
        GtkWidget* widget = button == PageSession::Button::close ? close_button() : gtk_button_new_with_label(NoticeList::label(button));
        // The session hides the notice when it is done with it.
        shown->add_button(widget, [this, notice, button] { chosen_(notice, button); });
    }
    gtk_widget_show_all(shown->frame);
}

void Notice::hide_page_notice(PageSession::Notice notice) {
    GList* notices = gtk_container_get_children(GTK_CONTAINER(stack_));
    for (GList* item = notices; item != nullptr; item = item->next) {
        auto* shown = static_cast<Shown*>(g_object_get_data(G_OBJECT(item->data), shown_key));
        if (shown->page_notice == notice) {
            shown->close();
        }
    }
    g_list_free(notices);
}

Notice::Shown* Notice::show(const std::string& text, bool failed) {
    // The same text again replaces the notice that shows it, so a repeated event does not pile up.
    GList* notices = gtk_container_get_children(GTK_CONTAINER(stack_));
    for (GList* item = notices; item != nullptr; item = item->next) {
        auto* shown = static_cast<Shown*>(g_object_get_data(G_OBJECT(item->data), shown_key));
        if (gtk_label_get_text(GTK_LABEL(shown->label)) == text) {
            shown->close();
        }
    }
    g_list_free(notices);

    GtkWidget* frame = gtk_frame_new(nullptr);
    GtkWidget* label = gtk_label_new(text.c_str());
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    auto* shown = keep_with(frame, shown_key, std::make_unique<Shown>(Shown{this, frame, label, box, {}, {}}));
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_MIDDLE);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 60);
    gtk_label_set_selectable(GTK_LABEL(label), TRUE);
    if (failed) {
        gtk_style_context_add_class(gtk_widget_get_style_context(label), GTK_STYLE_CLASS_ERROR);
    }
    gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 6);
    // The desktop's in-window notification look, hanging from the top edge of the page.
    gtk_style_context_add_class(gtk_widget_get_style_context(frame), "app-notification");
    gtk_container_add(GTK_CONTAINER(frame), box);
    gtk_box_pack_start(GTK_BOX(stack_), frame, FALSE, FALSE, 0);
    return shown;
}

} // namespace tarion2::platform::gtk::webkit
