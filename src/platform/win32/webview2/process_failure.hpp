#pragma once

#include "engine_api.hpp"

#include <optional>
#include <string>

namespace tarion2::platform::win32::webview2 {

// What the engine told of one of its processes failing, as far as it could be read.
struct ProcessFailure {
    std::optional<ProcessFailedKind> kind; // none when the engine could not say
    std::optional<ProcessFailedReason> reason;
    std::optional<int> exit_code;
    std::string description; // the engine's name for a utility or plugin process
};

// What a failure means to the page session.
enum class FailureMeaning {
    recovers_by_itself, // the engine brings the process back; the failure is only recorded
    page_gone,          // the page's renderer ended: the page with it
    engine_gone,        // the browser is gone with every object of its environment
    page_unresponsive,  // the page does not answer, perhaps only busy: the player decides
};

// Reads the failure's kind, and its reason, exit code and description where the engine has
// them (ICoreWebView2ProcessFailedEventArgs2).
ProcessFailure read_process_failure(ICoreWebView2ProcessFailedEventArgs& args);

// A failure whose kind could not be read, or is newer than this program, is only recorded.
FailureMeaning meaning_of(const ProcessFailure& failure);

// "the browser process exited (crashed, exit code -1073741819)", for the log.
std::string describe(const ProcessFailure& failure);

} // namespace tarion2::platform::win32::webview2
