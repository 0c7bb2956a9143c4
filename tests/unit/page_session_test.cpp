// The page session's answers to orders of events, log lines left out.
#include "page_session.hpp"

#include "policy_table.hpp"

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

std::string name(PageSession::BringUp how) {
    static const char* names[] = {"reload_page", "new_web_view", "new_engine"};
    return names[static_cast<int>(how)];
}
std::string name(Notice notice) {
    static const char* names[] = {"editor_restarted", "restarts_stopped", "unresponsive", "engine_did_not_start"};
    return names[static_cast<int>(notice)];
}

std::string describe(const PageSession::Action& action) {
    struct {
        std::string operator()(const PageSession::Create& create) { return words("create", name(create.how)); }
        std::string operator()(const PageSession::ShowNotice& show) { return words("show", name(show.notice)); }
        std::string operator()(const PageSession::HideNotice& hide) { return words("hide", name(hide.notice)); }
        std::string operator()(const PageSession::StartWatchdog& start) { return words("watch", std::to_string(start.after.count()) + "s"); }
        std::string operator()(const PageSession::StopWatchdog&) { return "stop watch"; }
        std::string operator()(const PageSession::CloseWindow&) { return "close window"; }
        std::string operator()(const PageSession::Log&) { return {}; }
    } describer;
    return std::visit(describer, action);
}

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

void check(const std::vector<PolicyCase<PageSession>>& cases) {
    check_answers(cases, describe);
}

TEST(PageSession, BringsUpTheWebViewWithRetriesAndAWatch) {
    check({
        {"first try works", {start, created}, {"create new_engine", "watch 30s", "|", "stop watch", "|"}},
        {"two failed tries, the third works",
         {start, creation_failed(false), creation_failed(false), created},
         {"create new_engine", "watch 30s", "|", "create new_engine", "|", "create new_engine", "|", "stop watch", "|"}},
        {"three failed tries: the window never had a page and goes",
         {start, creation_failed(false), creation_failed(false), creation_failed(false)},
         {"create new_engine", "watch 30s", "|", "create new_engine", "|", "create new_engine", "|", "stop watch",
          "close window", "|"}},
        {"a failure no retry mends ends at once", {start, creation_failed(true)},
         {"create new_engine", "watch 30s", "|", "stop watch", "close window", "|"}},
        {"an engine late by 30 s is told, and the notice goes once it comes", {start, watchdog, created},
         {"create new_engine", "watch 30s", "|", "show engine_did_not_start", "|", "hide engine_did_not_start", "|"}},
    });
}

TEST(PageSession, MeetsEachEngineFailureAsItMeans) {
    check({
        {"the page's process ended: the page comes again (a backend that creates its web view at once)", {created, at(0s, Failure::page_gone)},
         {"|", "create reload_page", "show editor_restarted", "|"}},
        {"the engine ended: a new one, watched", {created, at(0s, Failure::engine_gone), created},
         {"|", "create new_engine", "watch 30s", "show editor_restarted", "|", "stop watch", "|"}},
        {"another process: only the log", {created, at(0s, Failure::recovers_by_itself)}, {"|", "|"}},
        {"a failure while re-creating is left to the creation, and counts nothing",
         {created, at(0s, Failure::engine_gone), at(1s, Failure::engine_gone), at(2s, Failure::page_gone), created,
          at(3s, Failure::page_gone), at(4s, Failure::page_gone)},
         {"|", "create new_engine", "watch 30s", "show editor_restarted", "|", "|", "|", "stop watch", "|",
          "create reload_page", "show editor_restarted", "|", "create reload_page", "show editor_restarted", "|"}},
        {"a re-creation that fails three times leaves the way back",
         {created, at(0s, Failure::engine_gone), creation_failed(false), creation_failed(false), creation_failed(false),
          chosen(Notice::restarts_stopped, Button::restart)},
         {"|", "create new_engine", "watch 30s", "show editor_restarted", "|", "create new_engine", "|",
          "create new_engine", "|", "stop watch", "show restarts_stopped", "|", "hide restarts_stopped",
          "create new_engine", "watch 30s", "|"}},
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
         answers({"show restarts_stopped", "|", "|"})},
        {"the player's restart works and the count starts afresh: three more",
         with({at(3s, Failure::page_gone), chosen(Notice::restarts_stopped, Button::restart), at(5s, Failure::page_gone),
               at(6s, Failure::page_gone), at(7s, Failure::page_gone), at(8s, Failure::page_gone)}),
         answers({"show restarts_stopped", "|", "hide restarts_stopped", "create reload_page", "|", "create reload_page",
                  "show editor_restarted", "|", "create reload_page", "show editor_restarted", "|", "create reload_page",
                  "show editor_restarted", "|", "show restarts_stopped", "|"})},
        {"the worse failure while stopped decides how the player's restart brings it back",
         with({at(3s, Failure::page_gone), at(4s, Failure::engine_gone), chosen(Notice::restarts_stopped, Button::restart)}),
         answers({"show restarts_stopped", "|", "|", "hide restarts_stopped", "create new_engine", "watch 30s", "|"})},
        {"a late second click does nothing",
         with({at(3s, Failure::page_gone), chosen(Notice::restarts_stopped, Button::restart),
               chosen(Notice::restarts_stopped, Button::restart)}),
         answers({"show restarts_stopped", "|", "hide restarts_stopped", "create reload_page", "|", "|"})},
        {"a minute later the page is restarted again by itself", with({at(63s, Failure::page_gone)}),
         answers({"create reload_page", "show editor_restarted", "|"})},
    });
    EXPECT_EQ(PageSession::form(Notice::restarts_stopped).buttons.size(), 1u);
    EXPECT_EQ(PageSession::form(Notice::restarts_stopped).buttons[0], Button::restart)
        << "no button that leaves the window without a page or a way back";
}

TEST(PageSession, AsksThePlayerWhenThePageDoesNotAnswer) {
    check({
        {"unresponsive, then answering again: the notice comes and goes, nothing restarts",
         {created, unresponsive, unresponsive, responsive},
         {"|", "show unresponsive", "|", "|", "hide unresponsive", "|"}},
        {"the player waits: the notice goes, and nothing more when the page answers",
         {created, unresponsive, chosen(Notice::unresponsive, Button::keep_waiting), responsive},
         {"|", "show unresponsive", "|", "hide unresponsive", "|", "|"}},
        {"the player restarts: a new web view, not counted against the limit",
         {created, unresponsive, chosen(Notice::unresponsive, Button::restart), created, responsive},
         {"|", "show unresponsive", "|", "hide unresponsive", "create new_web_view", "watch 30s", "|", "stop watch",
          "|", "|"}},
        {"the page's process ends while it does not answer: restarted, the question gone",
         {created, unresponsive, at(0s, Failure::page_gone)},
         {"|", "show unresponsive", "|", "hide unresponsive", "create reload_page", "show editor_restarted", "|"}},
        {"no question while the web view is created", {start, unresponsive}, {"create new_engine", "watch 30s", "|", "|"}},
    });
}

} // namespace
