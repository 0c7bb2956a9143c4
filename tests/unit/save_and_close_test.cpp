// The save-and-close policy's answers to orders of events.
#include "save_and_close.hpp"

#include "policy_table.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tarion2::SaveAndClose;
using Failure = SaveAndClose::Failure;
using Save = SaveAndClose::Save;

std::string name(Failure failure) {
    static const char* names[] = {"no_space", "engine_stopped", "engine_interrupted", "not_written",
                                  "no_background_work", "abandoned"};
    return names[static_cast<int>(failure)];
}

std::string describe(const SaveAndClose::Action& action) {
    struct {
        static std::string n(const char* what, Save save) { return words(what, std::to_string(save)); }
        std::string operator()(const SaveAndClose::WriteTo& a) { return n("write", a.save); }
        std::string operator()(const SaveAndClose::Cancel& a) { return n("cancel", a.save); }
        std::string operator()(const SaveAndClose::DiscardPart& a) { return n("discard", a.save); }
        std::string operator()(const SaveAndClose::Publish& a) { return n("publish", a.save); }
        std::string operator()(const SaveAndClose::CheckRoom& a) { return n("check room", a.save); }
        std::string operator()(const SaveAndClose::TellSaved& a) { return n("saved", a.save); }
        std::string operator()(const SaveAndClose::TellFailed& a) { return words(n("failed", a.save).c_str(), name(a.why)); }
        std::string operator()(const SaveAndClose::HideWindow&) { return "hide window"; }
        std::string operator()(const SaveAndClose::ShowWindow&) { return "show window"; }
        std::string operator()(const SaveAndClose::CloseWindow&) { return "close window"; }
        std::string operator()(const SaveAndClose::StartCloseTimer& a) { return words("timer", std::to_string(a.after.count()) + "s"); }
        std::string operator()(const SaveAndClose::StopCloseTimer&) { return "stop timer"; }
    } describer;
    return std::visit(describer, action);
}

using Event = PolicyEvent<SaveAndClose>;

const Event start = [](SaveAndClose& policy) {
    policy.started();
    return SaveAndClose::Actions{};
};
const Event engine_starts = [](SaveAndClose& policy) {
    policy.started_by_engine();
    return SaveAndClose::Actions{};
};
Event interrupted(Save save, Failure why) { return [=](SaveAndClose& p) { return p.engine_interrupted(save, why); }; }
Event ready(Save save) { return [=](SaveAndClose& p) { return p.part_ready(save, std::nullopt); }; }
Event refused(Save save, Failure why) { return [=](SaveAndClose& p) { return p.part_ready(save, why); }; }
Event finished(Save save) { return [=](SaveAndClose& p) { return p.engine_finished(save); }; }
Event engine_failed(Save save) { return [=](SaveAndClose& p) { return p.engine_failed(save); }; }
Event room(Save save, bool room) { return [=](SaveAndClose& p) { return p.room_checked(save, room); }; }
Event published(Save save, bool saved) { return [=](SaveAndClose& p) { return p.published(save, saved); }; }
Event let_go(Save save) { return [=](SaveAndClose& p) { return p.engine_let_go(save); }; }
Event no_thread(Save save) { return [=](SaveAndClose& p) { return p.background_unavailable(save); }; }
const Event close = [](SaveAndClose& p) { return p.close_requested(); };
const Event minute = [](SaveAndClose& p) { return p.close_timer_expired(); };

void check(const std::vector<PolicyCase<SaveAndClose>>& cases) {
    check_answers(cases, describe);
}

TEST(SaveAndClose, TellsEachSaveOnceHowItEnded) {
    check({
        {"written and named", {start, ready(1), finished(1), published(1, true), let_go(1)},
         {"|", "write 1", "|", "publish 1", "|", "saved 1", "|", "discard 1", "|"}},
        {"naming it failed", {start, ready(1), finished(1), published(1, false)},
         {"|", "write 1", "|", "publish 1", "|", "failed 1 not_written", "|"}},
        {"no part file: the engine is stopped, and its failure tells our reason",
         {start, refused(1, Failure::no_space), engine_failed(1), let_go(1)},
         {"|", "discard 1", "cancel 1", "|", "discard 1", "failed 1 no_space", "|", "discard 1", "|"}},
        {"the engine fails while writing: a full disk or not",
         {start, start, ready(1), ready(2), engine_failed(1), engine_failed(2), room(1, false), room(2, true)},
         {"|", "|", "write 1", "|", "write 2", "|", "check room 1", "|", "check room 2", "|", "failed 1 no_space", "|",
          "failed 2 engine_interrupted", "|"}},
        {"the engine drops it without a word", {start, ready(1), let_go(1)},
         {"|", "write 1", "|", "discard 1", "failed 1 engine_stopped", "|"}},
        {"a failure after it finished is not told twice", {start, ready(1), finished(1), engine_failed(1), published(1, true)},
         {"|", "write 1", "|", "publish 1", "|", "|", "saved 1", "|"}},
        {"no thread to prepare its part file: failed, the engine stopped, nothing escapes",
         {start, no_thread(1), engine_failed(1), let_go(1)},
         {"|", "discard 1", "cancel 1", "failed 1 no_background_work", "|", "|", "discard 1", "|"}},
        {"no thread to name it: failed once", {start, ready(1), finished(1), no_thread(1), let_go(1)},
         {"|", "write 1", "|", "publish 1", "|", "discard 1", "failed 1 no_background_work", "|", "discard 1", "|"}},
    });
}

TEST(SaveAndClose, ClosingWaitsForTheSaves) {
    check({
        {"no save: closes at once", {close}, {"close window", "|"}},
        {"a finished save does not hold the window", {start, ready(1), finished(1), published(1, true), close},
         {"|", "write 1", "|", "publish 1", "|", "saved 1", "|", "close window", "|"}},
        {"hidden while a save runs, closed once it is saved",
         {start, ready(1), close, finished(1), published(1, true)},
         {"|", "write 1", "|", "hide window", "timer 60s", "|", "publish 1", "|", "saved 1", "stop timer", "close window", "|"}},
        {"two close requests: one timer, not two",
         {start, ready(1), close, close, finished(1), published(1, true)},
         {"|", "write 1", "|", "hide window", "timer 60s", "|", "|", "publish 1", "|", "saved 1", "stop timer",
          "close window", "|"}},
        {"a failure while closing brings the window back; closing again waits again",
         {start, start, ready(1), ready(2), close, engine_failed(1), room(1, false), close, finished(2), published(2, true)},
         {"|", "|", "write 1", "|", "write 2", "|", "hide window", "timer 60s", "|", "check room 1", "|",
          "failed 1 no_space", "stop timer", "show window", "|", "hide window", "timer 60s", "|", "publish 2", "|",
          "saved 2", "stop timer", "close window", "|"}},
        {"still running a minute later: given up and told, the window back; the late truth still told",
         {start, start, ready(1), ready(2), finished(2), close, minute, engine_failed(1), published(2, true), close},
         {"|", "|", "write 1", "|", "write 2", "|", "publish 2", "|", "hide window", "timer 60s", "|",
          "cancel 1", "discard 1", "failed 1 abandoned", "discard 2", "failed 2 abandoned", "show window", "|", "|",
          "saved 2", "|", "close window", "|"}},
        {"a part file ready after the save was given up on is removed",
         {start, close, minute, ready(1)},
         {"|", "hide window", "timer 60s", "|", "cancel 1", "discard 1", "failed 1 abandoned", "show window", "|",
          "discard 1", "|"}},
        {"no thread while closing: told, the window back", {start, ready(1), close, finished(1), no_thread(1)},
         {"|", "write 1", "|", "hide window", "timer 60s", "|", "publish 1", "|", "discard 1",
          "failed 1 no_background_work", "stop timer", "show window", "|"}},
        {"the timer of a close that already ended does nothing",
         {start, ready(1), close, finished(1), published(1, true), minute},
         {"|", "write 1", "|", "hide window", "timer 60s", "|", "publish 1", "|", "saved 1", "stop timer", "close window",
          "|", "|"}},
    });
}

// The engine writes and names the file itself: nothing is ours to prepare, publish, cancel or remove.
TEST(SaveAndClose, AnEngineThatSavesByItself) {
    check({
        {"finished: saved, nothing published", {engine_starts, finished(1)}, {"|", "saved 1", "|"}},
        {"interrupted: failed for the engine's reason, once",
         {engine_starts, engine_starts, interrupted(1, Failure::no_space), interrupted(2, Failure::engine_interrupted),
          interrupted(2, Failure::no_space)},
         {"|", "|", "failed 1 no_space", "|", "failed 2 engine_interrupted", "|", "|"}},
        {"resumed and finished after it was told failed: the truth told",
         {engine_starts, interrupted(1, Failure::engine_interrupted), finished(1)},
         {"|", "failed 1 engine_interrupted", "|", "saved 1", "|"}},
        {"the engine drops it: told it stopped", {engine_starts, let_go(1)},
         {"|", "discard 1", "failed 1 engine_stopped", "|"}},
        {"closed while it is written: hidden, closed once it is saved", {engine_starts, close, finished(1)},
         {"|", "hide window", "timer 60s", "|", "saved 1", "stop timer", "close window", "|"}},
        {"closed while it is written, then interrupted: the window back with why",
         {engine_starts, close, interrupted(1, Failure::no_space), close},
         {"|", "hide window", "timer 60s", "|", "failed 1 no_space", "stop timer", "show window", "|", "close window", "|"}},
        {"still written a minute later: given up on, not cancelled; the late truth told",
         {engine_starts, close, minute, finished(1), close},
         {"|", "hide window", "timer 60s", "|", "failed 1 abandoned", "show window", "|", "saved 1", "|", "close window", "|"}},
        {"beside a save of ours: the window waits for both",
         {start, ready(1), engine_starts, close, finished(2), finished(1), published(1, true)},
         {"|", "write 1", "|", "|", "hide window", "timer 60s", "|", "saved 2", "|", "publish 1", "|", "saved 1",
          "stop timer", "close window", "|"}},
    });
}

} // namespace
