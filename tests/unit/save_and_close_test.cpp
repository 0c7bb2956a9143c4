// The save-and-close policy's answers to orders of events.
#include "save_and_close.hpp"

#include "policy_table.hpp"
#include "policy_words.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tarion2::SaveAndClose;
using Failure = SaveAndClose::Failure;
using Save = SaveAndClose::Save;

using Event = PolicyEvent<SaveAndClose>;

const Event start = [](SaveAndClose& policy) { return policy.started().actions; };
const Event engine_starts = [](SaveAndClose& policy) { return policy.started_by_engine().actions; };
Event paused(Save save) { return [=](SaveAndClose& p) { return p.engine_paused(save); }; }
Event resumed(Save save) { return [=](SaveAndClose& p) { return p.engine_resumed(save); }; }
const Event cancel = [](SaveAndClose& p) { return p.cancel_requested(); };
const Event session_ends = [](SaveAndClose& p) { return p.session_ended(); };
Event interrupted(Save save, Failure why) { return [=](SaveAndClose& p) { return p.engine_interrupted(save, why); }; }
Event ready(Save save) { return [=](SaveAndClose& p) { return p.part_ready(save, std::nullopt); }; }
Event refused(Save save, Failure why) { return [=](SaveAndClose& p) { return p.part_ready(save, why); }; }
Event finished(Save save) { return [=](SaveAndClose& p) { return p.engine_finished(save); }; }
Event engine_failed(Save save) { return [=](SaveAndClose& p) { return p.engine_failed(save); }; }
Event room(Save save, bool room) { return [=](SaveAndClose& p) { return p.room_checked(save, room); }; }
Event published(Save save, bool saved) { return [=](SaveAndClose& p) { return p.published(save, saved); }; }
Event let_go(Save save) { return [=](SaveAndClose& p) { return p.engine_let_go(save); }; }
Event part_late(Save save) { return [=](SaveAndClose& p) { return p.part_ready(save, std::nullopt); }; }
Event no_thread(Save save) { return [=](SaveAndClose& p) { return p.background_unavailable(save); }; }
const Event close = [](SaveAndClose& p) { return p.close_requested(); };
const Event minute = [](SaveAndClose& p) { return p.close_timer_expired(); };

void check(const std::vector<PolicyCase<SaveAndClose>>& cases) {
    check_answers(cases, Said{});
}

// "block"/"allow": the desktop's session asked not to end while any save runs, and let end again.
TEST(SaveAndClose, TellsEachSaveOnceHowItEnded) {
    check({
        {"written and named", {start, ready(1), finished(1), published(1, true), let_go(1)},
         {"block session end", "|", "write 1", "|", "publish 1", "|", "saved 1", "allow session end", "|", "discard 1", "|"}},
        {"naming it failed", {start, ready(1), finished(1), published(1, false)},
         {"block session end", "|", "write 1", "|", "publish 1", "|", "failed 1 not_written", "allow session end", "|"}},
        {"no part file: the engine is stopped, and its failure tells our reason",
         {start, refused(1, Failure::no_space), engine_failed(1), let_go(1)},
         {"block session end", "|", "discard 1", "cancel 1", "|", "discard 1", "failed 1 no_space", "allow session end",
          "|", "discard 1", "|"}},
        {"the engine fails while writing: a full disk or not",
         {start, start, ready(1), ready(2), engine_failed(1), engine_failed(2), room(1, false), room(2, true)},
         {"block session end", "|", "|", "write 1", "|", "write 2", "|", "check room 1", "|", "check room 2", "|",
          "failed 1 no_space", "|", "failed 2 engine_interrupted", "allow session end", "|"}},
        {"the engine drops it without a word", {start, ready(1), let_go(1)},
         {"block session end", "|", "write 1", "|", "discard 1", "failed 1 engine_stopped", "allow session end", "|"}},
        {"a failure after it finished is not told twice", {start, ready(1), finished(1), engine_failed(1), published(1, true)},
         {"block session end", "|", "write 1", "|", "publish 1", "|", "|", "saved 1", "allow session end", "|"}},
        {"no thread to prepare its part file: failed, the engine stopped, nothing escapes",
         {start, no_thread(1), engine_failed(1), let_go(1)},
         {"block session end", "|", "discard 1", "cancel 1", "failed 1 no_background_work", "allow session end", "|",
          "|", "discard 1", "|"}},
        {"no thread to name it: failed once", {start, ready(1), finished(1), no_thread(1), let_go(1)},
         {"block session end", "|", "write 1", "|", "publish 1", "|", "discard 1", "failed 1 no_background_work",
          "allow session end", "|", "discard 1", "|"}},
    });
}

TEST(SaveAndClose, ClosingWaitsForTheSaves) {
    check({
        {"no save: closes at once", {close}, {"close window", "|"}},
        {"a finished save does not hold the window", {start, ready(1), finished(1), published(1, true), close},
         {"block session end", "|", "write 1", "|", "publish 1", "|", "saved 1", "allow session end", "|",
          "close window", "|"}},
        {"hidden while a save runs, closed once it is saved",
         {start, ready(1), close, finished(1), published(1, true)},
         {"block session end", "|", "write 1", "|", "hide window", "timer 60s", "|", "publish 1", "|", "saved 1",
          "allow session end", "stop timer", "close window", "|"}},
        {"two close requests: one timer, not two",
         {start, ready(1), close, close, finished(1), published(1, true)},
         {"block session end", "|", "write 1", "|", "hide window", "timer 60s", "|", "|", "publish 1", "|", "saved 1",
          "allow session end", "stop timer", "close window", "|"}},
        {"a failure while closing brings the window back; closing again waits again",
         {start, start, ready(1), ready(2), close, engine_failed(1), room(1, false), close, finished(2), published(2, true)},
         {"block session end", "|", "|", "write 1", "|", "write 2", "|", "hide window", "timer 60s", "|", "check room 1",
          "|", "failed 1 no_space", "stop timer", "show window", "|", "hide window", "timer 60s", "|", "publish 2", "|",
          "saved 2", "allow session end", "stop timer", "close window", "|"}},
        {"no thread while closing: told, the window back", {start, ready(1), close, finished(1), no_thread(1)},
         {"block session end", "|", "write 1", "|", "hide window", "timer 60s", "|", "publish 1", "|", "discard 1",
          "failed 1 no_background_work", "allow session end", "stop timer", "show window", "|"}},
        {"the timer of a close that already ended does nothing",
         {start, ready(1), close, finished(1), published(1, true), minute},
         {"block session end", "|", "write 1", "|", "hide window", "timer 60s", "|", "publish 1", "|", "saved 1",
          "allow session end", "stop timer", "close window", "|", "|"}},
    });
}

// A minute after the close the window is back; the saves go on, are told when they end, and
// a save is dropped only on the player's word, never while it takes its name.
TEST(SaveAndClose, AMinuteAfterTheCloseTheSavesGoOn) {
    check({
        {"still running a minute later: the window back saying so; the truth told later; closing again waits again",
         {start, ready(1), close, minute, close, finished(1), published(1, true)},
         {"block session end", "|", "write 1", "|", "hide window", "timer 60s", "|", "show window", "still running",
          "|", "hide window", "timer 60s", "|", "publish 1", "|", "saved 1", "allow session end", "stop timer",
          "close window", "|"}},
        {"a late failure is still told, once the window is back",
         {start, ready(1), close, minute, engine_failed(1), room(1, false)},
         {"block session end", "|", "write 1", "|", "hide window", "timer 60s", "|", "show window", "still running",
          "|", "check room 1", "|", "failed 1 no_space", "allow session end", "|"}},
        {"cancelled on the player's word: each stage as it must, told cancelled, not failed",
         {start, start, start, ready(2), ready(3), finished(3), close, minute, cancel, engine_failed(1), engine_failed(2),
          part_late(1), published(3, true), close},
         {"block session end", "|", "|", "|", "write 2", "|", "write 3", "|", "publish 3", "|", "hide window",
          "timer 60s", "|", "show window", "still running", "|", "cancel 1", "discard 1", "cancel 2", "discard 2", "|",
          "discard 1", "cancelled 1", "|", "discard 2", "cancelled 2", "|", "discard 1", "|", "saved 3",
          "allow session end", "|", "close window", "|"}},
        {"a cancel the engine never confirms: not told, still waited for", {start, ready(1), cancel, close},
         {"block session end", "|", "write 1", "|", "cancel 1", "discard 1", "|", "hide window", "timer 60s", "|"}},
        {"ours finishes before the cancel lands: its part file is gone, so cancelled",
         {start, ready(1), cancel, finished(1), engine_failed(1)},
         {"block session end", "|", "write 1", "|", "cancel 1", "discard 1", "|", "discard 1", "cancelled 1",
          "allow session end", "|", "|"}},
        {"the engine's finishes before the cancel lands: saved", {engine_starts, cancel, finished(1), interrupted(1, Failure::cancelled)},
         {"block session end", "|", "cancel 1", "|", "saved 1", "allow session end", "|", "|"}},
    });
}

// The engine writes and names the file itself: nothing is ours to prepare, publish or remove.
TEST(SaveAndClose, AnEngineThatSavesByItself) {
    check({
        {"finished: saved, nothing published", {engine_starts, finished(1)},
         {"block session end", "|", "saved 1", "allow session end", "|"}},
        {"interrupted: failed for the engine's reason, once",
         {engine_starts, engine_starts, interrupted(1, Failure::no_space), interrupted(2, Failure::engine_interrupted),
          interrupted(2, Failure::no_space)},
         {"block session end", "|", "|", "failed 1 no_space", "|", "failed 2 engine_interrupted", "allow session end",
          "|", "|"}},
        {"resumed and finished after it was told failed: the truth told",
         {engine_starts, interrupted(1, Failure::engine_interrupted), finished(1)},
         {"block session end", "|", "failed 1 engine_interrupted", "allow session end", "|", "saved 1", "|"}},
        {"the engine drops it: told it stopped", {engine_starts, let_go(1)},
         {"block session end", "|", "discard 1", "failed 1 engine_stopped", "allow session end", "|"}},
        {"closed while it is written: hidden, closed once it is saved", {engine_starts, close, finished(1)},
         {"block session end", "|", "hide window", "timer 60s", "|", "saved 1", "allow session end", "stop timer",
          "close window", "|"}},
        {"closed while it is written, then interrupted: the window back with why",
         {engine_starts, close, interrupted(1, Failure::no_space), close},
         {"block session end", "|", "hide window", "timer 60s", "|", "failed 1 no_space", "allow session end",
          "stop timer", "show window", "|", "close window", "|"}},
        {"beside a save of ours: the window waits for both",
         {start, ready(1), engine_starts, close, finished(2), finished(1), published(1, true)},
         {"block session end", "|", "write 1", "|", "|", "hide window", "timer 60s", "|", "saved 2", "|", "publish 1",
          "|", "saved 1", "allow session end", "stop timer", "close window", "|"}},
    });
}

// The player pauses, resumes or cancels a save in the engine's own download UI, or the engine
// resumes an interrupted one by itself.
TEST(SaveAndClose, PausedResumedAndCancelledInTheEngine) {
    check({
        {"paused is no failure: a close with only paused saves keeps the window and asks",
         {engine_starts, paused(1), close, resumed(1), close, finished(1)},
         {"block session end", "|", "|", "paused", "|", "|", "hide window", "timer 60s", "|", "saved 1",
          "allow session end", "stop timer", "close window", "|"}},
        {"paused while the closed window waits, the last one running: the window back, asking",
         {engine_starts, engine_starts, close, finished(2), paused(1)},
         {"block session end", "|", "|", "hide window", "timer 60s", "|", "saved 2", "|", "stop timer", "show window",
          "paused", "|"}},
        {"the last one running ends, another paused: the window back, asking",
         {engine_starts, engine_starts, paused(1), close, finished(2)},
         {"block session end", "|", "|", "|", "hide window", "timer 60s", "|", "saved 2", "stop timer", "show window",
          "paused", "|"}},
        {"cancelled by the player: told cancelled, and a close waiting for it closes",
         {engine_starts, close, interrupted(1, Failure::cancelled)},
         {"block session end", "|", "hide window", "timer 60s", "|", "cancelled 1", "allow session end", "stop timer",
          "close window", "|"}},
        {"a paused save cancelled on the player's word here", {engine_starts, paused(1), cancel, interrupted(1, Failure::cancelled)},
         {"block session end", "|", "|", "cancel 1", "|", "cancelled 1", "allow session end", "|"}},
        {"interrupted, then in progress again: running again, its failure taken back, waited for",
         {engine_starts, interrupted(1, Failure::engine_interrupted), resumed(1), close, finished(1)},
         {"block session end", "|", "failed 1 engine_interrupted", "allow session end", "|", "block session end",
          "withdraw 1", "|", "hide window", "timer 60s", "|", "saved 1", "allow session end", "stop timer",
          "close window", "|"}},
    });
}

// The desktop's session ends (logout, shutdown): while a save runs, it is asked not to; once it
// really ends, nothing is told, shown or closed any more.
TEST(SaveAndClose, TheDesktopsSessionEnding) {
    check({
        {"asked not to end from the first save's start to the last one's end",
         {start, engine_starts, ready(1), finished(2), finished(1), published(1, true), engine_starts, interrupted(3, Failure::no_space)},
         {"block session end", "|", "|", "write 1", "|", "saved 2", "|", "publish 1", "|", "saved 1",
          "allow session end", "|", "block session end", "|", "failed 3 no_space", "allow session end", "|"}},
        {"ended with a save running, the window hidden: nothing told, nothing shown",
         {engine_starts, close, session_ends, interrupted(1, Failure::engine_stopped), finished(1), minute, close},
         {"block session end", "|", "hide window", "timer 60s", "|", "|", "|", "|", "|", "|"}},
    });
}

} // namespace
