// What a test asks the stand-in engine to do, as the page or the engine would: request a
// resource, navigate, ask for a new window, close, enter or leave full screen, change title,
// have one of the engine's processes fail or its page answer again, download a file; or tell
// what the web view shows.
// Each command logs what the program answered.
#include "engine.hpp"

#include <array>
#include <string>
#include <string_view>

namespace stand_in {

namespace {

// ---- web resource requests ----

struct Request : Object {
    std::wstring uri; // empty: the request cannot be read
};

HRESULT STDMETHODCALLTYPE request_get_uri(Interface* self, wchar_t** uri) {
    const auto& wanted = self_as<Request>(self)->uri;
    if (wanted.empty()) {
        *uri = nullptr;
        return E_FAIL;
    }
    *uri = engine_string(wanted);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE request_get_method(Interface*, wchar_t** method) {
    *method = engine_string(L"GET");
    return S_OK;
}

const auto request_methods = methods<10>({{3, slot(&request_get_uri)}, {5, slot(&request_get_method)}});
const Kind request_kind{"Request", request_methods.data(), {L"97055cd4-512c-4264-8b5f-e3f446cea6a5"}};

// Resource contexts: every kind, and a document, the kind of every request played here.
constexpr int all_resources = 0;
constexpr int document = 1;

struct RequestedArgs : Object {
    Request* request;
    Response* response;
};

HRESULT STDMETHODCALLTYPE requested_get_request(Interface* self, Interface** request) {
    auto* args = self_as<RequestedArgs>(self);
    add_ref(args->request);
    *request = args->request;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE requested_get_response(Interface* self, Interface** response) {
    auto* args = self_as<RequestedArgs>(self);
    if (args->response != nullptr) {
        add_ref(args->response);
    }
    *response = args->response;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE requested_put_response(Interface* self, Interface* response) {
    auto* args = self_as<RequestedArgs>(self);
    add_ref(response);
    if (args->response != nullptr) {
        release(args->response);
    }
    args->response = static_cast<Response*>(static_cast<Object*>(response));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE requested_get_resource_context(Interface*, int* context) {
    *context = document;
    return S_OK;
}

const auto requested_methods = methods<8>({{3, slot(&requested_get_request)},
                                           {4, slot(&requested_get_response)},
                                           {5, slot(&requested_put_response)},
                                           {7, slot(&requested_get_resource_context)}});
const Kind requested_kind{"WebResourceRequestedEventArgs", requested_methods.data(), {L"453e667f-12c7-49d4-be6d-ddbe7956f57a"}};

// Whether a request filter's pattern takes `uri`; its "*" stands for anything.
bool filtered(const std::wstring& pattern, const std::wstring& uri) {
    const auto star = pattern.find(L'*');
    if (star == std::wstring::npos) {
        return pattern == uri;
    }
    return uri.starts_with(pattern.substr(0, star)) && uri.ends_with(pattern.substr(star + 1)) &&
           uri.size() >= pattern.size() - 1;
}

void request(const std::wstring& uri, bool readable) {
    WebView* view = current_web_view();
    bool taken = false;
    for (const auto& [pattern, context] : view->filters) {
        taken = taken || ((context == all_resources || context == document) && filtered(pattern, uri));
    }
    if (!taken) {
        Entry("request not intercepted").text("uri", uri.c_str());
        return;
    }
    auto* args = make<RequestedArgs>(requested_kind, make<Request>(request_kind, readable ? uri : L""), nullptr);
    raise("WebResourceRequested", args);
    static int answered = 0;
    {
        Entry entry("request answered");
        entry.text("uri", uri.c_str()).flag("readable", readable);
        if (const Response* response = args->response) {
            const auto body_file = L"response-" + std::to_wstring(++answered) + L".body";
            write_file(beside_library(body_file), response->body);
            entry.number("status", response->status)
                .text("reason", response->reason.c_str())
                .text("headers", response->headers.c_str())
                .text("bodyFile", body_file.c_str());
        }
    }
    release(args->request);
    if (args->response != nullptr) {
        release(args->response);
    }
    release(args);
}

// ---- navigation and new windows ----

struct NavigationArgs : Object {
    std::wstring uri;
    BOOL decided; // cancel for a navigation, handled for a new window
    bool set;
};

HRESULT STDMETHODCALLTYPE navigation_get_uri(Interface* self, wchar_t** uri) {
    *uri = engine_string(self_as<NavigationArgs>(self)->uri);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE navigation_get_flag(Interface*, BOOL* value) {
    *value = FALSE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE navigation_get_decided(Interface* self, BOOL* value) {
    *value = self_as<NavigationArgs>(self)->decided;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE navigation_put_decided(Interface* self, BOOL value) {
    auto* args = self_as<NavigationArgs>(self);
    args->decided = value;
    args->set = true;
    return S_OK;
}

// NavigationStartingEventArgs: Uri 3, IsUserInitiated 4, IsRedirected 5, Cancel 7 and 8.
const auto navigation_starting_methods = methods<10>({{3, slot(&navigation_get_uri)},
                                                      {4, slot(&navigation_get_flag)},
                                                      {5, slot(&navigation_get_flag)},
                                                      {7, slot(&navigation_get_decided)},
                                                      {8, slot(&navigation_put_decided)}});
const Kind navigation_starting_kind{"NavigationStartingEventArgs", navigation_starting_methods.data(),
                                    {L"5b495469-e119-438a-9b18-7604f25f2e49"}};

// NewWindowRequestedEventArgs: Uri 3, Handled 6 and 7, IsUserInitiated 8.
const auto new_window_methods = methods<11>({{3, slot(&navigation_get_uri)},
                                             {6, slot(&navigation_put_decided)},
                                             {7, slot(&navigation_get_decided)},
                                             {8, slot(&navigation_get_flag)}});
const Kind new_window_kind{"NewWindowRequestedEventArgs", new_window_methods.data(),
                           {L"34acb11c-fc37-4418-9132-f9c21d1eafb9"}};

void navigation_event(const char* event, const Kind& kind, const char* decision, const std::wstring& uri) {
    auto* args = make<NavigationArgs>(kind, uri, FALSE, false);
    const bool raised = raise(event, args);
    Entry(std::string(event) + " decided")
        .text("uri", uri.c_str())
        .flag("raised", raised)
        .flag(std::string(decision) + "Set", args->set)
        .flag(decision, args->decided != FALSE);
    release(args);
}

// ---- the engine's processes failing ----

// ICoreWebView2ProcessFailedEventArgs: the kind (slot 3); its version 2 adds the reason,
// exit code and process description (slots 4-6).
struct FailedArgs : Object {
    int kind;
    bool readable;
    int reason;
    int exit_code;
    std::wstring description;
};

// An engine that cannot tell the kind still writes a 0 there, the browser's kind: a program
// that reads it without looking at the result takes it for the browser's end.
HRESULT STDMETHODCALLTYPE failed_get_kind(Interface* self, int* kind) {
    const auto* args = self_as<FailedArgs>(self);
    *kind = args->readable ? args->kind : 0;
    return args->readable ? S_OK : E_FAIL;
}

HRESULT STDMETHODCALLTYPE failed_get_reason(Interface* self, int* reason) {
    *reason = self_as<FailedArgs>(self)->reason;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE failed_get_exit_code(Interface* self, int* exit_code) {
    *exit_code = self_as<FailedArgs>(self)->exit_code;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE failed_get_description(Interface* self, wchar_t** description) {
    *description = engine_string(self_as<FailedArgs>(self)->description);
    return S_OK;
}

const auto failed_methods = methods<8>({{3, slot(&failed_get_kind)},
                                        {4, slot(&failed_get_reason)},
                                        {5, slot(&failed_get_exit_code)},
                                        {6, slot(&failed_get_description)}});
const Kind failed_kind{"ProcessFailedEventArgs", failed_methods.data(),
                       {L"8155a9a4-1474-4a86-8cae-151b0fa6b8ca", L"4dab9422-46fa-4c3e-a5d2-41d2071d3680"}};

// What the engine reports for each kind of failure, as its documentation describes them.
struct Failure {
    std::wstring_view name;
    int kind;
    int reason;
    int exit_code;
    std::wstring_view description;
};
constexpr int crashed = 3;
constexpr int unresponsive = 1;
constexpr int access_violation = static_cast<int>(0xC0000005);
constexpr int still_active = 259; // a process that has not exited
constexpr std::array<Failure, 10> failures{{
    {L"browser", 0, crashed, access_violation, L""},
    {L"render", 1, crashed, access_violation, L""},
    {L"unresponsive", 2, unresponsive, still_active, L""},
    {L"frame-render", 3, crashed, access_violation, L""},
    {L"utility", 4, crashed, access_violation, L"Audio Service"},
    {L"sandbox-helper", 5, crashed, access_violation, L""},
    {L"gpu", 6, crashed, access_violation, L""},
    {L"plugin", 7, crashed, access_violation, L""},
    {L"plugin-broker", 8, crashed, access_violation, L""},
    {L"unknown", 9, crashed, access_violation, L""},
}};

// Plays one failure: `name` from the table, "unreadable" (the kind cannot be read), or a
// number for a kind newer than the table. The browser's end kills every object of its
// environment first; the page's renderer takes the page with it, and the engine shows its
// error page in its place.
void process_failed(const std::wstring& name) {
    Failure failure{name, -1, crashed, access_violation, L""};
    for (const auto& known : failures) {
        if (known.name == name) {
            failure = known;
        }
    }
    if (failure.kind < 0 && name != L"unreadable") {
        failure.kind = std::stoi(name);
    }
    WebView* view = current_web_view();
    const int browser = running_browser();
    if (failure.kind == 0) {
        end_browser();
    } else if (failure.kind == 1) {
        view->page = L"the engine's error page";
    } else if (failure.kind == 2) {
        view->answers = false; // until "page-answers"
    }
    auto* args = make<FailedArgs>(failed_kind, failure.kind, name != L"unreadable", failure.reason, failure.exit_code,
                                  std::wstring(failure.description));
    const bool raised = raise(view, "ProcessFailed", args);
    Entry("ProcessFailed raised").text("failure", name.c_str()).flag("raised", raised);
    release(args);
    if (failure.kind == 0) {
        end_page_windows_of(browser); // after the report: what the host does then is what counts
    }
}

// ---- the window ----

const auto plain_args_methods = methods<3>({});
const Kind plain_args_kind{"EventArgs", plain_args_methods.data(), {}};

void raise_plain(const char* event) {
    auto* args = make<Object>(plain_args_kind);
    const bool raised = raise(event, args);
    Entry(std::string(event) + " raised").flag("raised", raised);
    release(args);
}

// Where the window is and how it looks, as the user sees it.
void log_window(const char* call) {
    const HWND window = current_web_view()->parent;
    RECT frame{};
    RECT client{};
    GetWindowRect(window, &frame);
    GetClientRect(window, &client);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    std::array<wchar_t, 256> title{};
    GetWindowTextW(window, title.data(), static_cast<int>(title.size()));
    const auto style = GetWindowLongPtrW(window, GWL_STYLE);
    Entry(call)
        .json("window", rect_json(frame))
        .json("client", rect_json(client))
        .json("monitor", rect_json(monitor.rcMonitor))
        .flag("caption", (style & WS_CAPTION) == WS_CAPTION)
        .flag("thickFrame", (style & WS_THICKFRAME) != 0)
        .flag("visible", IsWindowVisible(window) != FALSE)
        .text("title", title.data());
}

} // namespace

void run_command(std::wstring_view command) {
    const auto space = command.find(L' ');
    const std::wstring verb(command.substr(0, space));
    const std::wstring argument(space == std::wstring_view::npos ? L"" : command.substr(space + 1));
    if (current_web_view() == nullptr) {
        Entry("no web view").text("command", verb.c_str());
    } else if (verb == L"process-failed") {
        process_failed(argument);
    } else if (verb == L"page-answers") {
        current_web_view()->answers = true;
        Entry("page answers").number("scriptsWaiting", static_cast<long long>(current_web_view()->scripts.size()));
        finish_scripts();
    } else if (verb == L"page") {
        Entry("page").text("shows", current_web_view()->page.c_str());
    } else if (verb == L"request") {
        request(argument, true);
    } else if (verb == L"unreadable-request") {
        request(argument, false);
    } else if (verb == L"navigate") {
        navigation_event("NavigationStarting", navigation_starting_kind, "cancel", argument);
    } else if (verb == L"new-window") {
        navigation_event("NewWindowRequested", new_window_kind, "handled", argument);
    } else if (verb == L"close") {
        raise_plain("WindowCloseRequested");
    } else if (verb == L"full-screen" || verb == L"leave-full-screen") {
        current_web_view()->full_screen = verb == L"full-screen";
        raise_plain("ContainsFullScreenElementChanged");
        log_window("window");
    } else if (verb == L"title") {
        raise_plain("DocumentTitleChanged");
        log_window("window");
    } else if (verb == L"window") {
        log_window("window");
    } else if (verb.starts_with(L"download")) {
        run_download_command(verb, argument);
    } else {
        Entry("unknown command").text("command", verb.c_str());
    }
    Entry("command done").text("command", verb.c_str()).json("live", live_objects());
}

} // namespace stand_in
