#pragma once

// The engine's objects that live as long as the web view: shared by engine.cpp, which makes
// them, and commands.cpp, which plays the page's events through them.
#include "stand_in.hpp"

#include <objidl.h>

#include <map>
#include <vector>

namespace stand_in {

struct Registered {
    INT64 token;
    Interface* handler;
};

// Keeps `handler` (one reference) in `registered` until it is removed; its token.
INT64 add_registered(std::vector<Registered>& registered, Interface* handler);
// Lets go of the handler added under `token`; E_INVALIDARG when there is none.
HRESULT remove_registered(std::vector<Registered>& registered, INT64 token);

struct WebView : Object {
    std::map<std::string, std::vector<Registered>> handlers; // by event name
    std::vector<std::pair<std::wstring, int>> filters;        // uri pattern, resource context
    BOOL full_screen;
    HWND parent;
    std::wstring page; // what it shows: the last address navigated to, or the engine's error page
    bool answers; // false while its renderer is reported unresponsive: scripts wait
    std::vector<Interface*> scripts; // ExecuteScript's completion handlers, until the page runs them
};

// Runs the scripts waiting on the current web view, once its page answers.
void finish_scripts();

// The page's downloads (downloads.cpp): a test's command for them, and the end of those of a
// web view that goes.
void run_download_command(const std::wstring& verb, const std::wstring& argument);
void end_downloads_of(const WebView* view);

// An answer the program made with CreateWebResourceResponse.
struct Response : Object {
    int status;
    std::wstring reason;
    std::wstring headers;
    std::string body;
    IStream* content; // kept, as the engine keeps it while it reads

    // What is left of the stream once we let go tells whether the program let go of it too.
    ~Response() {
        if (content != nullptr) {
            Entry("response stream released").number("referencesLeft", content->Release());
        }
    }
};

// The web view of this process, while its controller is open and its browser runs.
WebView* current_web_view();

// Calls Invoke of every handler of `event` on `view` with it as sender; false when there is none.
template <typename Args>
bool raise(WebView* view, const std::string& event, Args* args) {
    if (view == nullptr || view->handlers[event].empty()) {
        return false;
    }
    for (const auto& [token, handler] : std::vector<Registered>(view->handlers[event])) {
        Entry("raising").text("event", event).number("result", call(handler, 3, static_cast<Interface*>(view), args));
    }
    return true;
}

template <typename Args>
bool raise(const std::string& event, Args* args) {
    return raise(current_web_view(), event, args);
}

} // namespace stand_in
