// The page session's answers to orders of events, log lines left out.
#include "page_session.hpp"

#include "policy_table.hpp"
#include "policy_words.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using tarion2::PageSession;
using Failure = PageSession::Failure;
using Notice = PageSession::Notice;
using Button = PageSession::Button;

using Event = PolicyEvent<PageSession>;

// A failure `moment` after the first event.
Event at(std::chrono::seconds moment, Failure failure) {
    return [=](PageSession& session) {
        return session.engine_failed(failure, std::chrono::steady_clock::time_point(1000h) + moment);
    };
}
Event call(PageSession::Actions (PageSession::*event)()) {
    return [=](PageSession& session) { return (session.*event)(); };
}
Event creation_failed(bool retry_useless) {
    return [=](PageSession& session) { return session.creation_failed(retry_useless); };
}
Event chosen(Notice notice, Button button) {
    return [=](PageSession& session) { return session.chosen(notice, button); };
}
const Event start = call(&PageSession::start);
const Event created = call(&PageSession::created);
const Event watchdog = call(&PageSession::watchdog_expired);
const Event unresponsive = call(&PageSession::unresponsive);
const Event responsive = call(&PageSession::responsive);
const Event ask_again = call(&PageSession::ask_again_due);
Event saves_running(bool running) {
    return [=](PageSession& session) { return session.saves_running(running); };
}

void check(const std::vector<PolicyCase<PageSession>>& cases) {
    check_answers(cases, Said{});
}

TEST(PageSession, BringsUpTheWebViewWithRetriesAndAWatch) {
    check({
        {"first try works", {start, created}, {"watch 30s", "create new_engine", "|", "stop watch", "|"}},
        {"two failed tries, the third works",
         {start, creation_failed(false), creation_failed(false), created},
         {"watch 30s", "create new_engine", "|", "create new_engine", "|", "create new_engine", "|", "stop watch", "|"}},
        {"three failed tries: the window never had a page and goes",
         {start, creation_failed(false), creation_failed(false), creation_failed(false)},
         {"watch 30s", "create new_engine", "|", "create new_engine", "|", "create new_engine", "|", "stop watch",
          "close empty window", "|"}},
        {"a failure no retry mends ends at once", {start, creation_failed(true)},
         {"watch 30s", "create new_engine", "|", "stop watch", "close empty window", "|"}},
        {"an engine late by 30 s is told, and the notice goes once it comes", {start, watchdog, created},
         {"watch 30s", "create new_engine", "|", "show engine_did_not_start", "|", "hide engine_did_not_start", "|"}},
    });
}

TEST(PageSession, MeetsEachEngineFailureAsItMeans) {
    check({
        {"the page's process ended: the page comes again (a backend that creates its web view at once)", {created, at(0s, Failure::page_gone)},
         {"|", "create reload_page", "show editor_restarted", "|"}},
        {"the engine ended: a new one, watched, and the restart told once it is there",
         {created, at(0s, Failure::engine_gone), created},
         {"|", "watch 30s", "create new_engine", "|", "stop watch", "show editor_restarted", "|"}},
        {"another process: only the log", {created, at(0s, Failure::recovers_by_itself)}, {"|", "|"}},
        {"a failure while re-creating is left to the creation, and counts nothing",
         {created, at(0s, Failure::engine_gone), at(1s, Failure::engine_gone), at(2s, Failure::page_gone), created,
          at(3s, Failure::page_gone), at(4s, Failure::page_gone)},
         {"|", "watch 30s", "create new_engine", "|", "|", "|", "stop watch", "show editor_restarted", "|",
          "create reload_page", "show editor_restarted", "|", "create reload_page", "show editor_restarted", "|"}},
        // The engine gone, and every try at a new one failing (its runtime uninstalled meanwhile):
        // never "restarted" over a window without a web view, but the way back.
        {"the engine gone, then every try fails: the restart button, no restart told",
         {created, at(0s, Failure::engine_gone), creation_failed(false), creation_failed(false), creation_failed(false),
          chosen(Notice::restarts_stopped, Button::restart), created},
         {"|", "watch 30s", "create new_engine", "|", "create new_engine", "|", "create new_engine", "|", "stop watch",
          "show restarts_stopped", "|", "hide restarts_stopped", "watch 30s", "create new_engine", "|", "stop watch", "|"}},
        {"a page reloaded, then its engine gone and never back: the restart told before is taken back",
         {created, at(0s, Failure::page_gone), at(1s, Failure::engine_gone), creation_failed(true)},
         {"|", "create reload_page", "show editor_restarted", "|", "watch 30s", "create new_engine", "|", "stop watch",
          "hide editor_restarted", "show restarts_stopped", "|"}},
    });
}

TEST(PageSession, StopsAfterThreeRestartsInAMinuteUntilThePlayerAsks) {
    const std::vector<Event> three{created, at(0s, Failure::page_gone), at(1s, Failure::page_gone),
                                   at(2s, Failure::page_gone)};
    const std::vector<std::string> restarted{"create reload_page", "show editor_restarted", "|"};
    auto with = [&](std::vector<Event> more) {
        auto events = three;
        events.insert(events.end(), more.begin(), more.end());
        return events;
    };
    auto answers = [&](std::vector<std::string> more) {
        std::vector<std::string> all{"|"};
        for (int i = 0; i < 3; ++i) all.insert(all.end(), restarted.begin(), restarted.end());
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    check({
        {"the fourth in a minute is not restarted; a fifth says nothing new",
         with({at(3s, Failure::page_gone), at(4s, Failure::page_gone)}),
         answers({"hide editor_restarted", "show restarts_stopped", "|", "|"})},
        {"the player's restart works and the count starts afresh: three more",
         with({at(3s, Failure::page_gone), chosen(Notice::restarts_stopped, Button::restart), at(5s, Failure::page_gone),
               at(6s, Failure::page_gone), at(7s, Failure::page_gone), at(8s, Failure::page_gone)}),
         answers({"hide editor_restarted", "show restarts_stopped", "|", "hide restarts_stopped", "create reload_page", "|", "create reload_page",
                  "show editor_restarted", "|", "create reload_page", "show editor_restarted", "|", "create reload_page",
                  "show editor_restarted", "|", "hide editor_restarted", "show restarts_stopped", "|"})},
        {"the worse failure while stopped decides how the player's restart brings it back",
         with({at(3s, Failure::page_gone), at(4s, Failure::engine_gone), chosen(Notice::restarts_stopped, Button::restart)}),
         answers({"hide editor_restarted", "show restarts_stopped", "|", "|", "hide restarts_stopped", "watch 30s", "create new_engine", "|"})},
        {"a late second click does nothing",
         with({at(3s, Failure::page_gone), chosen(Notice::restarts_stopped, Button::restart),
               chosen(Notice::restarts_stopped, Button::restart)}),
         answers({"hide editor_restarted", "show restarts_stopped", "|", "hide restarts_stopped", "create reload_page", "|", "|"})},
        {"a minute later the page is restarted again by itself", with({at(63s, Failure::page_gone)}),
         answers({"create reload_page", "show editor_restarted", "|"})},
    });
}

TEST(PageSession, AsksThePlayerWhenThePageDoesNotAnswer) {
    check({
        {"unresponsive, then answering again: the notice comes and goes, nothing restarts",
         {created, unresponsive, unresponsive, responsive},
         {"|", "show unresponsive", "|", "|", "hide unresponsive", "|"}},
        {"the player waits: the notice goes, and nothing more when the page answers",
         {created, unresponsive, chosen(Notice::unresponsive, Button::keep_waiting), responsive},
         {"|", "show unresponsive", "|", "hide unresponsive", "ask again in 20s", "|", "stop asking again", "|"}},
        {"the player restarts: a new web view, not counted against the limit",
         {created, unresponsive, chosen(Notice::unresponsive, Button::restart), created, responsive},
         {"|", "show unresponsive", "|", "hide unresponsive", "watch 30s", "create new_web_view", "|", "stop watch",
          "|", "|"}},
        {"the page's process ends while it does not answer: restarted, the question gone",
         {created, unresponsive, at(0s, Failure::page_gone)},
         {"|", "show unresponsive", "|", "hide unresponsive", "create reload_page", "show editor_restarted", "|"}},
        {"no question while the web view is created", {start, unresponsive}, {"watch 30s", "create new_engine", "|", "|"}},
    });
}

// The engine may report a frozen page once (WebKitGTK: once per change) or every few seconds
// (WebView2): after "wait", the session's own timer decides when to ask again.
TEST(PageSession, KeepsWatchingAPageThePlayerWaitsFor) {
    const std::vector<Event> waiting{created, unresponsive, chosen(Notice::unresponsive, Button::keep_waiting)};
    const std::vector<std::string> waited{"|", "show unresponsive", "|", "hide unresponsive", "ask again in 20s", "|"};
    auto with = [](std::vector<Event> first, std::vector<Event> more) {
        first.insert(first.end(), more.begin(), more.end());
        return first;
    };
    auto then = [](std::vector<std::string> first, std::vector<std::string> more) {
        first.insert(first.end(), more.begin(), more.end());
        return first;
    };
    check({
        {"still frozen when the time is up: asked again; reports in between ask nothing",
         with(waiting, {unresponsive, unresponsive, ask_again, unresponsive}),
         then(waited, {"|", "|", "show unresponsive", "|", "|"})},
        {"asked again, the player waits again, and again", with(waiting, {ask_again, chosen(Notice::unresponsive, Button::keep_waiting), ask_again}),
         then(waited, {"show unresponsive", "|", "hide unresponsive", "ask again in 20s", "|", "show unresponsive", "|"})},
        {"answering meanwhile: the watch ends, nothing asked", with(waiting, {responsive, ask_again}),
         then(waited, {"stop asking again", "|", "|"})},
        {"answering, then frozen anew: asked at once", with(waiting, {responsive, unresponsive}),
         then(waited, {"stop asking again", "|", "show unresponsive", "|"})},
        {"the page's process ends meanwhile: restarted, the watch ended", with(waiting, {at(0s, Failure::page_gone), ask_again}),
         then(waited, {"stop asking again", "create reload_page", "show editor_restarted", "|", "|"})},
    });
}

// A restart that replaces the web view could end the saves it runs or lose track of them, so
// that a save still ending would be told lost: the player's restart waits for them.
TEST(PageSession, ThePlayersRestartWaitsWhileSavesRun) {
    check({
        {"the frozen page restarted once the saves end",
         {created, saves_running(true), unresponsive, chosen(Notice::unresponsive, Button::restart), unresponsive,
          saves_running(false), created},
         {"|", "|", "show unresponsive", "|", "hide unresponsive", "show restart_waits", "|", "|",
          "hide restart_waits", "watch 30s", "create new_web_view", "|", "stop watch", "|"}},
        {"no save runs: at once",
         {created, saves_running(true), saves_running(false), unresponsive, chosen(Notice::unresponsive, Button::restart)},
         {"|", "|", "|", "show unresponsive", "|", "hide unresponsive", "watch 30s", "create new_web_view", "|"}},
        {"the page's process ends meanwhile: reloaded by itself, the waiting restart dropped",
         {created, saves_running(true), unresponsive, chosen(Notice::unresponsive, Button::restart),
          at(0s, Failure::page_gone), saves_running(false)},
         {"|", "|", "show unresponsive", "|", "hide unresponsive", "show restart_waits", "|", "hide restart_waits",
          "create reload_page", "show editor_restarted", "|", "|"}},
        {"restarts stopped after the engine went: a new engine once the saves end, a page failure meanwhile changing nothing",
         {created, at(0s, Failure::page_gone), at(1s, Failure::page_gone), at(2s, Failure::page_gone),
          at(3s, Failure::engine_gone), saves_running(true), chosen(Notice::restarts_stopped, Button::restart),
          at(4s, Failure::page_gone), saves_running(false)},
         {"|", "create reload_page", "show editor_restarted", "|", "create reload_page", "show editor_restarted", "|",
          "create reload_page", "show editor_restarted", "|", "hide editor_restarted", "show restarts_stopped", "|", "|",
          "hide restarts_stopped", "show restart_waits", "|", "|", "hide restart_waits", "watch 30s",
          "create new_engine", "|"}},
        {"a restart that only reloads the page keeps the web view and its saves: at once",
         {created, at(0s, Failure::page_gone), at(1s, Failure::page_gone), at(2s, Failure::page_gone),
          at(3s, Failure::page_gone), saves_running(true), chosen(Notice::restarts_stopped, Button::restart)},
         {"|", "create reload_page", "show editor_restarted", "|", "create reload_page", "show editor_restarted", "|",
          "create reload_page", "show editor_restarted", "|", "hide editor_restarted", "show restarts_stopped", "|", "|",
          "hide restarts_stopped", "create reload_page", "|"}},
    });
}

} // namespace
