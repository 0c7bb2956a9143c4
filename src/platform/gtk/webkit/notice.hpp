#pragma once

#include "notice_list.hpp"
#include "page_session.hpp"
#include "web_view.hpp"

#include <functional>
#include <string>

namespace tarion2::platform::gtk::webkit {

// The window's notice area: small notices over the top of the page that tell where a
// download went, that it failed, or what became of the page itself. They take no space from
// the page and stack, newest at the bottom, so one never hides another: a failure stays
// until it is closed, and a saved file's notice goes away by itself. The page session's
// notices come with the buttons the session gives them and go when it says so.
class Notice {
public:
    using Chosen = std::function<void(PageSession::Notice, PageSession::Button)>;

    explicit Notice(const WebViewParts& parts);
    Notice(const Notice&) = delete;
    Notice& operator=(const Notice&) = delete;

    void show_saved(const std::string& path);
    // `name` as the page gave it (UTF-8); `reason` one of the core's texts.
    void show_failed(const std::string& name, const char* reason);
    // Any other word on the saves (UTF-8), shown until closed.
    void show_problem(const std::string& text);
    void show_page_notice(PageSession::Notice notice);
    void hide_page_notice(PageSession::Notice notice);
    // Where the page session's notices send their buttons.
    void on_chosen(Chosen chosen) { chosen_ = std::move(chosen); }

private:
    struct Shown;
    // Built, without buttons and not yet shown.
    Shown* show(const std::string& text, bool failed);
    GtkWidget* stack_; // the notices shown
    NoticeList page_notices_; // the page session's, as the core words them
    Chosen chosen_;
};

} // namespace tarion2::platform::gtk::webkit
