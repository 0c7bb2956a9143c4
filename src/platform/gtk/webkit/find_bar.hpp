#pragma once

#include "web_view.hpp"

namespace tarion2::platform::gtk::webkit {

// A search bar over the top right of the page that finds text in it.
class FindBar {
public:
    explicit FindBar(const WebViewParts& parts);
    void open();

private:
    WebKitWebView* view_;
    GtkWidget* bar_;
    GtkWidget* entry_;
};

} // namespace tarion2::platform::gtk::webkit
