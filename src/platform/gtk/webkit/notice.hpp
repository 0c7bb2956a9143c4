#pragma once

#include "web_view.hpp"

#include <string>

namespace tarion2::platform::gtk::webkit {

// The window's notice area: small notices over the top of the page that tell where a
// download went, that it failed, or what became of the page itself. They take no space from
// the page and stack, newest at the bottom, so one never hides another: a failure stays
// until it is closed, and a saved file's notice goes away by itself.
class Notice {
public:
    explicit Notice(const WebViewParts& parts);
    Notice(const Notice&) = delete;
    Notice& operator=(const Notice&) = delete;

    void show_saved(const std::string& path);
    void show_failed(const std::string& name, const std::string& reason);
    // A problem the user must know of; it stays until closed.
    void show_problem(const std::string& text);

private:
    void show(const std::string& text, bool failed, const std::string& folder = {});

    GtkWidget* stack_; // the notices shown
};

} // namespace tarion2::platform::gtk::webkit
