#include "editor.hpp"

#include "../gobject_ptr.hpp"
#include "../signal_connection.hpp"
#include "downloads.hpp"
#include "editor_window.hpp"
#include "notice.hpp"
#include "page_recovery.hpp"
#include "saves_on_close.hpp"
#include "session_hold.hpp"
#include "timer.hpp"

#include <memory>

namespace tarion2::platform::gtk::webkit {

namespace {

constexpr const char* editor_key = "tarion2-editor";

class Editor : public std::enable_shared_from_this<Editor> {
public:
    explicit Editor(const WebViewParts& parts)
        : parts_(parts),
          window_(NoticeList::Capabilities{.open_folder = true},
                  [this](const EditorWindow::Action& action) {
                      std::visit([this](const auto& step) { carry_out(step); }, action);
                  }),
          shown_(parts.window, [this] { window_.close_requested(); }),
          session_(parts.window),
          notices_(parts, {[this](NoticeList::Id id, NoticeList::Button button) { window_.chosen(id, button); },
                           [this](NoticeList::Id id) { window_.went_by_itself(id); }}),
          page_(parts.view, window_),
          downloads_(handle_downloads(window_)),
          download_started_(webkit_web_view_get_context(parts.view), "download-started", G_CALLBACK(download_started),
                            this) {}

    // The web view is there: the page session starts with it.
    void start() { window_.created(); }

private:
    static void download_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
        static_cast<Editor*>(self)->downloads_->started(download);
    }

    // ---- the web view ----
    void carry_out(const PageSession::Create& create) { page_.carry_out(create); }
    void carry_out(const PageSession::StartWatchdog& start) {
        watchdog_.start(start.after, [this] { window_.watchdog_expired(); });
    }
    void carry_out(const PageSession::StopWatchdog&) { watchdog_.stop(); }
    // WebKit tells a page that stays frozen only once: this timer asks again.
    void carry_out(const PageSession::StartAskAgain& start) {
        ask_again_.start(start.after, [this] { window_.ask_again_due(); });
    }
    void carry_out(const PageSession::StopAskAgain&) { ask_again_.stop(); }
    void carry_out(const PageSession::CloseWindow&) { gtk_window_close(parts_.window); } // once its saves end
    void carry_out(const PageSession::Log& log) { g_message("%s", log.text); }

    // ---- the saves ----
    template <typename Step>
        requires requires(Downloads& downloads, const Step& step) { downloads.carry_out(step); }
    void carry_out(const Step& step) {
        downloads_->carry_out(step);
    }

    // ---- the window and the desktop's session ----
    void carry_out(const SaveAndClose::HideWindow&) { shown_.hide(); }
    void carry_out(const SaveAndClose::ShowWindow&) { shown_.show(); }
    void carry_out(const SaveAndClose::CloseWindow&) {
        // Out of the handler that decided it: destroying the window ends this object.
        g_idle_add_full(
            G_PRIORITY_DEFAULT_IDLE,
            +[](gpointer weak_pointer) {
                close_now(static_cast<std::weak_ptr<Editor>*>(weak_pointer)->lock());
                return G_SOURCE_REMOVE;
            },
            new std::weak_ptr<Editor>(weak_from_this()),
            +[](gpointer weak_pointer) { delete static_cast<std::weak_ptr<Editor>*>(weak_pointer); });
    }
    // A save that started since the close was decided (a page loaded again may start one) keeps
    // the window: asked again, the policy waits for it.
    static void close_now(std::shared_ptr<Editor> editor) {
        if (!editor) {
            return; // the window is gone already
        }
        if (!editor->window_.may_end_session()) {
            g_debug("a save started as the window was closing: the window waits for it");
            editor->window_.close_requested();
            return;
        }
        GtkWidget* window = GTK_WIDGET(editor->parts_.window);
        editor.reset(); // goes with the window's destruction, before its widgets
        gtk_widget_destroy(window);
    }
    void carry_out(const SaveAndClose::StartCloseTimer& start) {
        close_timer_.start(start.after, [this] { window_.close_timer_expired(); });
    }
    void carry_out(const SaveAndClose::StopCloseTimer&) { close_timer_.stop(); }
    void carry_out(const SaveAndClose::BlockSessionEnd&) { session_.hold(); }
    void carry_out(const SaveAndClose::AllowSessionEnd&) { session_.release(); }

    // ---- the notices ----
    void carry_out(const NoticeList::Show& show) {
        g_message("notice: %s", show.notice.text.c_str());
        notices_.show(show.notice);
    }
    void carry_out(const NoticeList::Hide& hide) { notices_.hide(hide.id); }
    void carry_out(const EditorWindow::OpenFolder& open) {
        const auto folder = downloads_->folder_of(open.save);
        if (!folder) {
            return; // a notice only a saved file's has
        }
        open_folder(GTK_WIDGET(parts_.window), *folder,
                    [weak = weak_from_this(), notice = open.notice, folder = *folder](bool opened) {
                        const auto editor = weak.lock();
                        if (!editor) {
                            return; // the window is gone
                        }
                        if (opened) {
                            editor->window_.chosen(notice, NoticeList::Button::close);
                        } else {
                            const GCharPtr shown(g_filename_display_name(folder.c_str()));
                            editor->window_.folder_not_opened(shown.get());
                        }
                    });
    }

    WebViewParts parts_;
    EditorWindow window_; // before the parts that feed it
    Timer watchdog_;
    Timer ask_again_;
    Timer close_timer_;
    WindowWhileSaving shown_;
    SessionHold session_;
    NoticeArea notices_;
    PageProcess page_;
    std::shared_ptr<Downloads> downloads_;
    SignalConnection download_started_;
};

} // namespace

void attach_editor(const WebViewParts& parts) {
    const auto& editor = *keep_with(parts.window, editor_key,
                                    std::make_unique<std::shared_ptr<Editor>>(std::make_shared<Editor>(parts)));
    // Gone with the window's destruction, before its widgets: no timer, download or background
    // work reaches it after.
    g_signal_connect(parts.window, "destroy", G_CALLBACK(+[](GtkWidget* window, gpointer) {
        g_object_set_data(G_OBJECT(window), editor_key, nullptr);
    }), nullptr);
    editor->start();
}

} // namespace tarion2::platform::gtk::webkit
