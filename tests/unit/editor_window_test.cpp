// One window's policies together: the orders of events where the page session, the saves and
// the notices meet, and a backend that answers while it carries an action out.
#include "editor_window.hpp"

#include "policy_words.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using tarion2::EditorWindow;
using tarion2::NoticeList;
using tarion2::PageSession;
using Kind = NoticeList::Kind;
using Button = NoticeList::Button;
using Failure = tarion2::SaveAndClose::Failure;

// The window as a backend carries it out: every action said in words, "|" after each event.
struct Window {
    std::vector<std::string> seen;
    std::map<NoticeList::Id, std::string> notices;
    // What the backend feeds back while it carries an action out, as some do.
    std::function<void(Window&, const EditorWindow::Action&)> answer;
    EditorWindow window{NoticeList::Capabilities{}, [this](const EditorWindow::Action& action) {
                            if (auto said = Said{&notices}(action); !said.empty()) {
                                seen.push_back(said);
                            }
                            if (answer) {
                                answer(*this, action);
                            }
                        }};
};

using Event = std::function<void(Window&)>;
struct Case {
    const char* what;
    std::vector<Event> events;
    std::vector<std::string> answers;
};

void check(const std::vector<Case>& cases) {
    for (const auto& one : cases) {
        Window window;
        for (const auto& event : one.events) {
            event(window);
            window.seen.push_back("|");
        }
        EXPECT_EQ(window.seen, one.answers) << one.what;
    }
}

template <typename Step>
bool is(const EditorWindow::Action& action) {
    return std::holds_alternative<Step>(action);
}

const Event created = [](Window& w) { w.window.created(); };
const Event unresponsive = [](Window& w) { w.window.unresponsive(); };
const Event engine_save = [](Window& w) { w.window.engine_save_started(); };
const Event close = [](Window& w) { w.window.close_requested(); };
const Event minute = [](Window& w) { w.window.close_timer_expired(); };
// A backend that closes the window a turn after CloseWindow: gone, unless a save started since,
// when it asks again.
const Event window_goes = [](Window& w) {
    if (w.window.may_end_session()) {
        w.seen.push_back("window gone");
    } else {
        w.window.close_requested();
    }
};
Event failed(PageSession::Failure failure) {
    return [=](Window& w) { w.window.engine_failed(failure, std::chrono::steady_clock::time_point(1000h)); };
}
Event finished(unsigned save) { return [=](Window& w) { w.window.engine_finished(save); }; }
Event interrupted(unsigned save, Failure why) { return [=](Window& w) { w.window.engine_interrupted(save, why); }; }
// The player presses `button` on the newest notice of `kind`.
Event press(Kind kind, Button button) {
    return [=](Window& w) {
        const auto& shown = w.window.notices().shown();
        const auto found = std::find_if(shown.rbegin(), shown.rend(), [&](const auto& notice) { return notice.kind == kind; });
        ASSERT_NE(found, shown.rend()) << name(kind) << " is not shown";
        w.window.chosen(found->id, button);
    };
}
// From now on, the backend answers `Step` at once, from inside carrying it out, with `then`.
template <typename Step>
Event answers_at_once(std::function<void(EditorWindow&)> then) {
    return [=](Window& w) {
        w.answer = [then](Window& inner, const EditorWindow::Action& action) {
            if (is<Step>(action)) {
                then(inner.window);
            }
        };
    };
}

// The player's restart replaces the web view, which could end its saves or lose them: it
// waits, and a save is cut only on the player's word.
TEST(EditorWindow, ARestartWaitsForTheSaves) {
    const std::vector<std::string> waiting{"|", "block session end", "|", "show unresponsive", "|",
                                           "hide unresponsive", "show restart_waits", "|"};
    auto then = [&](std::vector<std::string> more) {
        auto all = waiting;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    check({
        {"the save ends well: told, and the restart goes ahead",
         {created, engine_save, unresponsive, press(Kind::unresponsive, Button::restart), finished(1)},
         then({"show saved 1", "allow session end", "hide restart_waits", "watch 30s", "create new_web_view", "|"})},
        {"the player cancels the saves from the notice: told cancelled, then the restart",
         {created, engine_save, unresponsive, press(Kind::unresponsive, Button::restart),
          press(Kind::restart_waits_for_saves, Button::cancel_saves), interrupted(1, Failure::cancelled)},
         then({"cancel 1", "|", "show save_cancelled 1", "allow session end", "hide restart_waits", "watch 30s",
               "create new_web_view", "|"})},
        {"the window closed meanwhile: it closes once the save ends, and takes no restart along",
         {created, engine_save, unresponsive, press(Kind::unresponsive, Button::restart), close, finished(1)},
         then({"hide window", "timer 60s", "|", "show saved 1", "allow session end", "stop timer", "close window", "|"})},
    });
}

TEST(EditorWindow, NoNoticeHidesAnother) {
    check({
        {"two saves: the first fails for want of space, the second is saved; both shown, the failure stays",
         {created, engine_save, engine_save, interrupted(1, Failure::no_space), finished(2), press(Kind::saved, Button::close)},
         {"|", "block session end", "|", "|", "show not_saved 1", "|", "show saved 2", "allow session end", "|",
          "hide saved 2", "|"}},
        {"the same while the window waits, hidden: back with the failure, the second's notice beside it",
         {created, engine_save, engine_save, close, interrupted(1, Failure::no_space), finished(2)},
         {"|", "block session end", "|", "|", "hide window", "timer 60s", "|", "show not_saved 1", "stop timer",
          "show window", "|", "show saved 2", "allow session end", "|"}},
        {"told failed, then saved after all (the engine resumed it): the failure taken back",
         {created, engine_save, interrupted(1, Failure::engine_interrupted), finished(1)},
         {"|", "block session end", "|", "show not_saved 1", "allow session end", "|", "hide not_saved 1",
          "show saved 1", "|"}},
        {"the restart's notice and a save's lost with the engine: both",
         {created, engine_save, close, failed(PageSession::Failure::engine_gone), [](Window& w) { w.window.engine_let_go(1); },
          created},
         {"|", "block session end", "|", "hide window", "timer 60s", "|", "watch 30s", "create new_engine", "|",
          "discard 1", "show not_saved 1", "allow session end", "stop timer", "show window", "|", "stop watch",
          "show editor_restarted", "|"}},
    });
}

// A minute after the close the window is back saying the saves still run; the player may
// cancel them there.
TEST(EditorWindow, TheSavesStillRunningAfterTheClose) {
    check({
        {"back, still running; cancelled on the player's word, the notice then goes",
         {created, engine_save, close, minute, press(Kind::saves_still_running, Button::cancel_saves),
          interrupted(1, Failure::cancelled)},
         {"|", "block session end", "|", "hide window", "timer 60s", "|", "show window", "show still_running", "|",
          "cancel 1", "|", "show save_cancelled 1", "allow session end", "hide still_running", "|"}},
        {"back, still running; the save ends well later: told, the notice goes, the window stays",
         {created, engine_save, close, minute, finished(1)},
         {"|", "block session end", "|", "hide window", "timer 60s", "|", "show window", "show still_running", "|",
          "show saved 1", "allow session end", "hide still_running", "|"}},
    });
}

// The order of actions never depends on a backend answering at once.
TEST(EditorWindow, ABackendThatAnswersAtOnce) {
    check({
        {"created() from inside Create: the watchdog started first is stopped, none left running",
         {created, answers_at_once<PageSession::Create>([](EditorWindow& w) { w.created(); }),
          failed(PageSession::Failure::engine_gone)},
         {"|", "|", "watch 30s", "create new_engine", "stop watch", "show editor_restarted", "|"}},
        {"every try failing from inside Create (the runtime gone): the restart button, never \"restarted\"",
         {created, answers_at_once<PageSession::Create>([](EditorWindow& w) { w.creation_failed(false); }),
          failed(PageSession::Failure::engine_gone)},
         {"|", "|", "watch 30s", "create new_engine", "create new_engine", "create new_engine", "stop watch",
          "show restarts_stopped", "|"}},
        {"a reload that fails from inside Create: its failure met after what was decided with the reload",
         {created,
          [](Window& w) {
              w.answer = [](Window& inner, const EditorWindow::Action& action) {
                  const auto* create = std::get_if<PageSession::Create>(&action);
                  if (create != nullptr && create->how == PageSession::BringUp::reload_page) {
                      inner.window.engine_failed(PageSession::Failure::engine_gone, std::chrono::steady_clock::time_point(1000h));
                  }
              };
          },
          failed(PageSession::Failure::page_gone), created},
         {"|", "|", "create reload_page", "show editor_restarted", "watch 30s", "create new_engine", "|", "stop watch", "|"}},
        {"a close timer that cannot start, expiring at once: the hidden window comes back",
         {created, engine_save, answers_at_once<tarion2::SaveAndClose::StartCloseTimer>([](EditorWindow& w) { w.close_timer_expired(); }),
          close},
         {"|", "block session end", "|", "|", "hide window", "timer 60s", "show window", "show still_running", "|"}},
    });
}

// The page's process killed while the closed window waits, hidden, for a save: the page comes
// again, and the window still closes once the save ends.
TEST(EditorWindow, APageReloadedWhileTheWindowIsHidden) {
    check({
        {"reloaded while hidden; the save ends: closed",
         {created, engine_save, close, failed(PageSession::Failure::page_gone), finished(1)},
         {"|", "block session end", "|", "hide window", "timer 60s", "|", "create reload_page",
          "show editor_restarted", "|", "show saved 1", "allow session end", "stop timer", "close window", "|"}},
        // WebKit lets go of a save some seconds after the process of the page that started it
        // died, while the network process is still held up writing it: the save is lost, and
        // the window comes back with the failure; a save the page loaded again starts (a test
        // page saves at every load) is told too, and the window stays for the player.
        {"the engine lets go of the save after the page died: back with the failure, and stays until closed",
         {created, engine_save, close, failed(PageSession::Failure::page_gone),
          [](Window& w) { w.window.engine_let_go(1); }, engine_save, finished(2), close},
         {"|", "block session end", "|", "hide window", "timer 60s", "|", "create reload_page",
          "show editor_restarted", "|", "discard 1", "show not_saved 1", "allow session end", "stop timer",
          "show window", "|", "block session end", "|", "show saved 2", "allow session end", "|", "close window", "|"}},
        // A backend that closes the window a turn later asks again when a save started in
        // between (the page loaded again starts one): the window waits, hidden, for that save.
        {"the page loaded again starts a save as the window closes: asked again, the window waits for it",
         {created, engine_save, close, failed(PageSession::Failure::page_gone), finished(1), engine_save, window_goes,
          finished(2), window_goes},
         {"|", "block session end", "|", "hide window", "timer 60s", "|", "create reload_page",
          "show editor_restarted", "|", "show saved 1", "allow session end", "stop timer", "close window", "|",
          "block session end", "|", "hide window", "timer 60s", "|", "show saved 2", "allow session end", "stop timer",
          "close window", "|", "window gone", "|"}},
    });
}

} // namespace
