#pragma once

#include "web_view.hpp"

#include <string>

namespace tarion2::platform::gtk::webkit {

// The window's notice area: a small notice over the top of the page that tells where a
// download went, that it failed, or what became of the page itself. It takes no space from
// the page, can be closed and, unless it must stay, goes away by itself.
class Notice {
public:
    explicit Notice(const WebViewParts& parts);
    ~Notice();
    Notice(const Notice&) = delete;
    Notice& operator=(const Notice&) = delete;

    void show_saved(const std::string& path);
    void show_failed(const std::string& name, const std::string& reason);
    // A problem the user must know of; it stays until closed.
    void show_problem(const std::string& text);

private:
    void show(const std::string& text, bool failed, bool stays = false);
    void hide();
    void cancel_hide_timer();
    void open_folder();

    GtkWindow* window_;
    GtkWidget* frame_;
    GtkWidget* label_;
    GtkWidget* open_button_;
    std::string folder_;
    guint hide_timer_ = 0;
};

} // namespace tarion2::platform::gtk::webkit
