#pragma once

#include "web_view.hpp"

#include <string>

namespace tarion2::platform::gtk::webkit {

// A small notice over the top of the page that tells where a download went, or that it
// failed. It takes no space from the page, can be closed and goes away by itself.
class DownloadNotice {
public:
    explicit DownloadNotice(const WebViewParts& parts);
    ~DownloadNotice();
    DownloadNotice(const DownloadNotice&) = delete;
    DownloadNotice& operator=(const DownloadNotice&) = delete;

    void show_saved(const std::string& path);
    void show_failed(const std::string& name, const std::string& reason);

private:
    void show(const std::string& text, bool failed);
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
