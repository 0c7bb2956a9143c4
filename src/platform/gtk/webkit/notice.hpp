#pragma once

#include "notice_list.hpp"
#include "timer.hpp"
#include "web_view.hpp"

#include <filesystem>
#include <functional>
#include <map>

namespace tarion2::platform::gtk::webkit {

// The window's notice area: the window's notice list drawn over the top of the page, each
// notice with its buttons, stacked newest at the bottom, so none hides another. It takes no
// space from the page, and files dropped on it reach the page as dropped on the page.
class NoticeArea {
public:
    // Where the notices send what the player did and that a notice's time is over.
    struct Player {
        std::function<void(NoticeList::Id, NoticeList::Button)> chose;
        std::function<void(NoticeList::Id)> went_by_itself;
    };

    NoticeArea(const WebViewParts& parts, Player player);
    NoticeArea(const NoticeArea&) = delete;
    NoticeArea& operator=(const NoticeArea&) = delete;

    // Below the others; one that goes by itself goes to `went_by_itself` once its time is over.
    void show(const NoticeList::Notice& notice);
    void hide(NoticeList::Id id);

private:
    struct Shown {
        GtkWidget* frame;
        Timer timer; // while it goes by itself
    };
    GtkWidget* stack_;
    Player player_;
    std::map<NoticeList::Id, Shown> shown_;
};

// Opens `folder` in the desktop's file manager, launched off the main thread, so a share that
// stopped answering holds up only the launch; `done(opened)` is called once it is over, from
// the main loop. `launched_from` is a widget on the display the file manager opens on.
void open_folder(GtkWidget* launched_from, const std::filesystem::path& folder, std::function<void(bool)> done);

} // namespace tarion2::platform::gtk::webkit
