#include "process_failure.hpp"

#include "../wide_text.hpp"
#include "com.hpp"

#include <array>
#include <string_view>

namespace tarion2::platform::win32::webview2 {

namespace {

struct KindEntry {
    ProcessFailedKind kind;
    std::string_view what;
    FailureMeaning meaning;
};

// Every kind the engine documents, with what it leaves behind: the main frame's renderer and
// the browser take the page with them; the engine brings every other process back itself.
// The engine reports an unresponsive renderer again every few seconds, also when the machine
// is merely busy.
constexpr std::array<KindEntry, 10> kinds{{
    {process_failed_browser_exited, "the browser process exited", FailureMeaning::engine_gone},
    {process_failed_render_exited, "the page's render process exited", FailureMeaning::page_gone},
    {process_failed_render_unresponsive, "the page's render process stopped responding", FailureMeaning::page_unresponsive},
    {process_failed_frame_render_exited, "a frame's render process exited", FailureMeaning::recovers_by_itself},
    {process_failed_utility_exited, "a utility process exited", FailureMeaning::recovers_by_itself},
    {process_failed_sandbox_helper_exited, "the sandbox helper process exited", FailureMeaning::recovers_by_itself},
    {process_failed_gpu_exited, "the GPU process exited", FailureMeaning::recovers_by_itself},
    {process_failed_plugin_exited, "a plugin process exited", FailureMeaning::recovers_by_itself},
    {process_failed_plugin_broker_exited, "a plugin broker process exited", FailureMeaning::recovers_by_itself},
    {process_failed_unknown_exited, "a process of the engine's exited", FailureMeaning::recovers_by_itself},
}};

constexpr std::array<std::string_view, 7> reasons{
    "unexpectedly", "unresponsive", "terminated", "crashed", "failed to launch", "out of memory", "profile deleted",
};

const KindEntry* entry_for(const ProcessFailure& failure) {
    if (!failure.kind) {
        return nullptr;
    }
    for (const auto& entry : kinds) {
        if (entry.kind == *failure.kind) {
            return &entry;
        }
    }
    return nullptr;
}

} // namespace

ProcessFailure read_process_failure(ICoreWebView2ProcessFailedEventArgs& args) {
    ProcessFailure failure;
    if (ProcessFailedKind kind{}; SUCCEEDED(args.get_ProcessFailedKind(&kind))) {
        failure.kind = kind;
    }
    ComPtr<ICoreWebView2ProcessFailedEventArgs2> details;
    if (FAILED(args.QueryInterface(IID_PPV_ARGS(details.put()))) || !details) {
        return failure;
    }
    if (ProcessFailedReason reason{}; SUCCEEDED(details->get_Reason(&reason))) {
        failure.reason = reason;
    }
    if (int exit_code = 0; SUCCEEDED(details->get_ExitCode(&exit_code))) {
        failure.exit_code = exit_code;
    }
    wchar_t* raw = nullptr;
    if (SUCCEEDED(details->get_ProcessDescription(&raw))) {
        const EngineString description(raw);
        failure.description = description ? narrow(description.get()) : std::string();
    }
    return failure;
}

FailureMeaning meaning_of(const ProcessFailure& failure) {
    const KindEntry* entry = entry_for(failure);
    return entry != nullptr ? entry->meaning : FailureMeaning::recovers_by_itself;
}

std::string describe(const ProcessFailure& failure) {
    std::string text;
    if (const KindEntry* entry = entry_for(failure)) {
        text = entry->what;
    } else if (failure.kind) {
        text = "a process of a kind unknown to this program (" + std::to_string(static_cast<int>(*failure.kind)) + ") failed";
    } else {
        text = "a process failed, of a kind the engine did not tell";
    }
    std::string details;
    const auto add = [&details](std::string_view part) { details.append(details.empty() ? "" : ", ").append(part); };
    if (!failure.description.empty()) {
        add(failure.description);
    }
    if (failure.reason) {
        const int index = *failure.reason;
        const bool known = index >= 0 && static_cast<std::size_t>(index) < reasons.size();
        add(known ? std::string(reasons[static_cast<std::size_t>(index)]) : "reason " + std::to_string(index));
    }
    if (failure.exit_code) {
        add("exit code " + std::to_string(*failure.exit_code));
    }
    return details.empty() ? text : text + " (" + details + ")";
}

} // namespace tarion2::platform::win32::webview2
