// The engine's objects: environment, controller, web view, settings and profile, with the
// slot numbers of the published interface tables.
#include "engine.hpp"

#include <array>
#include <cstdlib>
#include <map>
#include <string_view>
#include <utility>

namespace stand_in {

namespace {

WebView* web_view = nullptr; // the latest controller's, while it is open and its browser runs
int last_browser = 0;
int browser_running = 0;

// Interface identifiers from the published tables.
constexpr const wchar_t* environment_iid = L"b96d755e-0319-4e92-a296-23436f46a1fc";
constexpr const wchar_t* controller_iid = L"4d00c0d1-9434-4eb6-8078-8697a560334f";
constexpr const wchar_t* profile_iid = L"79110ad3-cd5d-4373-8bc3-c60658f17a5f";
constexpr const wchar_t* response_iid = L"aafcc94f-fa27-48fd-97df-830ef75aaec9";
constexpr const wchar_t* environment_completed_iid = L"4e8a3389-c9d8-4bd2-b6b5-124fee6cc14d";
constexpr const wchar_t* controller_completed_iid = L"6c4819f3-c9b7-4260-8127-c9f5bde7f68c";

// ---- settings: every switch by its slot ----

constexpr std::array<std::pair<std::size_t, const char*>, 14> switches{{
    {4, "IsScriptEnabled"},
    {6, "IsWebMessageEnabled"},
    {8, "AreDefaultScriptDialogsEnabled"},
    {10, "IsStatusBarEnabled"},
    {12, "AreDevToolsEnabled"},
    {14, "AreDefaultContextMenusEnabled"},
    {16, "AreHostObjectsAllowed"},
    {18, "IsZoomControlEnabled"},
    {20, "IsBuiltInErrorPageEnabled"},
    {24, "AreBrowserAcceleratorKeysEnabled"},
    {26, "IsPasswordAutosaveEnabled"},
    {28, "IsGeneralAutofillEnabled"},
    {30, "IsPinchZoomEnabled"},
    {32, "IsSwipeNavigationEnabled"},
}};

template <std::size_t Index>
HRESULT STDMETHODCALLTYPE put_switch(Interface*, BOOL value) {
    for (const auto& [index, name] : switches) {
        if (index == Index) {
            Entry("Settings.put").text("setting", name).number("value", value);
        }
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE put_user_agent(Interface*, const wchar_t* agent) {
    Entry("Settings.put").text("setting", "UserAgent").text("value", agent);
    return S_OK;
}

const auto settings_methods = methods<33>({
    {4, while_browser_lives<&put_switch<4>>()}, {6, while_browser_lives<&put_switch<6>>()},
    {8, while_browser_lives<&put_switch<8>>()}, {10, while_browser_lives<&put_switch<10>>()},
    {12, while_browser_lives<&put_switch<12>>()}, {14, while_browser_lives<&put_switch<14>>()},
    {16, while_browser_lives<&put_switch<16>>()}, {18, while_browser_lives<&put_switch<18>>()},
    {20, while_browser_lives<&put_switch<20>>()}, {22, while_browser_lives<&put_user_agent>()},
    {24, while_browser_lives<&put_switch<24>>()}, {26, while_browser_lives<&put_switch<26>>()},
    {28, while_browser_lives<&put_switch<28>>()}, {30, while_browser_lives<&put_switch<30>>()},
    {32, while_browser_lives<&put_switch<32>>()}});
const Kind settings_kind{
    "Settings",
    settings_methods.data(),
    {L"e562e4f0-d7fa-43ac-8d71-c05150499f00", L"ee9a0f68-f46c-4e32-ac23-ef8cac224d2a",
     L"fdb5ab74-af33-4854-84f0-0a631deb5eba", L"cb56846c-4168-4d53-b04f-03b6d6796ff2",
     L"183e7052-1d03-43a0-ab99-98e043b66b39", L"11cb3acd-9bc8-43b8-83bf-f40753714f87"},
};

// ---- profile ----

HRESULT STDMETHODCALLTYPE profile_put_preferred_color_scheme(Interface*, int scheme) {
    Entry("Profile.put_PreferredColorScheme").number("value", scheme);
    return S_OK;
}

const auto profile_methods = methods<10>({{9, while_browser_lives<&profile_put_preferred_color_scheme>()}});
const Kind profile_kind{"Profile", profile_methods.data(), {profile_iid}};

// ---- web view ----

// Events by the slot of their add_ method; remove_ follows it.
struct Event {
    std::size_t add_slot;
    const char* name;
    const wchar_t* handler_iid;
};
constexpr std::array<Event, 8> events{{
    {7, "NavigationStarting", L"9adbe429-f36d-432b-9ddc-f8881fbd76e3"},
    {25, "ProcessFailed", L"79e0aea4-990b-42d9-aa1d-0fcc2e5bc7f1"},
    {44, "NewWindowRequested", L"d4c185fe-c81c-4989-97af-2d3fa7ab5651"},
    {46, "DocumentTitleChanged", L"f5f2b923-953e-4042-9f95-f3a118e1afd4"},
    {52, "ContainsFullScreenElementChanged", L"e45d98b1-afef-45be-8baf-6c7728867f73"},
    {55, "WebResourceRequested", L"ab00b74c-15f1-4646-80e8-e76341d25d71"},
    {59, "WindowCloseRequested", L"5c19e9e0-092f-486b-affa-ca8231913039"},
    {75, "DownloadStarting", L"efedc989-c396-41ca-83f7-07f845a55724"},
}};

constexpr const Event& event_at(std::size_t add_slot) {
    for (const auto& event : events) {
        if (event.add_slot == add_slot) {
            return event;
        }
    }
    return events[0];
}

template <std::size_t AddSlot>
HRESULT STDMETHODCALLTYPE add_handler(Interface* self, Interface* handler, INT64* token) {
    const Event& event = event_at(AddSlot);
    check_handler(handler, event.handler_iid, event.name);
    *token = add_registered(self_as<WebView>(self)->handlers[event.name], handler);
    Entry("WebView.add").text("event", event.name).number("token", *token);
    return S_OK;
}

template <std::size_t AddSlot>
HRESULT STDMETHODCALLTYPE remove_handler(Interface* self, INT64 token) {
    const Event& event = event_at(AddSlot);
    Entry("WebView.remove").text("event", event.name).number("token", token);
    return remove_registered(self_as<WebView>(self)->handlers[event.name], token);
}

HRESULT STDMETHODCALLTYPE web_view_get_settings(Interface*, Interface** settings) {
    *settings = make<Object>(settings_kind);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE web_view_navigate(Interface* self, const wchar_t* uri) {
    Entry("WebView.Navigate").text("uri", uri);
    self_as<WebView>(self)->page = uri != nullptr ? uri : L"";
    return S_OK;
}

HRESULT STDMETHODCALLTYPE web_view_get_document_title(Interface*, wchar_t** title) {
    *title = engine_string(L"A title of the page's own");
    return S_OK;
}

HRESULT STDMETHODCALLTYPE web_view_get_contains_full_screen_element(Interface* self, BOOL* full_screen) {
    *full_screen = self_as<WebView>(self)->full_screen;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE web_view_add_filter(Interface* self, const wchar_t* uri, int context) {
    Entry("WebView.AddWebResourceRequestedFilter").text("uri", uri).number("context", context);
    self_as<WebView>(self)->filters.emplace_back(uri, context);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE web_view_remove_filter(Interface*, const wchar_t* uri, int context) {
    Entry("WebView.RemoveWebResourceRequestedFilter").text("uri", uri).number("context", context);
    return S_OK;
}

// Scripts run later on the engine's thread; while the page's renderer does not answer they wait,
// and run once it answers again.
HRESULT STDMETHODCALLTYPE web_view_execute_script(Interface* self, const wchar_t* script, Interface* handler) {
    auto* view = self_as<WebView>(self);
    Entry("WebView.ExecuteScript").text("script", script).flag("pageAnswers", view->answers);
    check_handler(handler, L"49511172-cc67-4bca-9923-137112f4c4cc", "script completed");
    add_ref(handler);
    view->scripts.push_back(handler);
    if (view->answers) {
        PostMessageW(message_window(), scripts_ready, 0, 0);
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE web_view_get_profile(Interface*, Interface** profile) {
    *profile = make<Object>(profile_kind);
    return S_OK;
}

const auto web_view_methods = methods<106>({
    {3, while_browser_lives<&web_view_get_settings>()},
    {5, while_browser_lives<&web_view_navigate>()},
    {7, while_browser_lives<&add_handler<7>>()},
    {8, while_browser_lives<&remove_handler<7>>()},
    {25, while_browser_lives<&add_handler<25>>()},
    {26, while_browser_lives<&remove_handler<25>>()},
    {29, while_browser_lives<&web_view_execute_script>()},
    {44, while_browser_lives<&add_handler<44>>()},
    {45, while_browser_lives<&remove_handler<44>>()},
    {46, while_browser_lives<&add_handler<46>>()},
    {47, while_browser_lives<&remove_handler<46>>()},
    {48, while_browser_lives<&web_view_get_document_title>()},
    {52, while_browser_lives<&add_handler<52>>()},
    {53, while_browser_lives<&remove_handler<52>>()},
    {54, while_browser_lives<&web_view_get_contains_full_screen_element>()},
    {55, while_browser_lives<&add_handler<55>>()},
    {56, while_browser_lives<&remove_handler<55>>()},
    {57, while_browser_lives<&web_view_add_filter>()},
    {58, while_browser_lives<&web_view_remove_filter>()},
    {59, while_browser_lives<&add_handler<59>>()},
    {60, while_browser_lives<&remove_handler<59>>()},
    {75, while_browser_lives<&add_handler<75>>()},
    {76, while_browser_lives<&remove_handler<75>>()},
    {105, while_browser_lives<&web_view_get_profile>()},
});
const Kind web_view_kind{
    "WebView",
    web_view_methods.data(),
    // ICoreWebView2 and its versions 2 to 13.
    {L"76eceacb-0462-4d94-ac83-423a6793775e", L"9e8f0cf8-e670-4b5e-b2bc-73e061e3184c",
     L"a0d6df20-3b92-416d-aa0c-437a9c727857", L"20d02d59-6df2-42dc-bd06-f98a694b1302",
     L"bedb11b8-d63c-11eb-b8bc-0242ac130003", L"499aadac-d92c-4589-8a75-111bfc167795",
     L"79c24d83-09a3-45ae-9418-487f32a58740", L"e9632730-6e1e-43ab-b7b8-7b2c9e62e094",
     L"4d7b2eab-9fdc-468d-b998-a9260b5ed651", L"b1690564-6f5a-4983-8e48-31d1143fecdb",
     L"0be78e56-c193-4051-b943-23b460c08bdb", L"35d69927-bcfa-4566-9349-6b3e0d154cac",
     L"f75f09a8-667e-4983-88d6-c8773f315e84"},
};

// ---- the page's window ----
//
// The engine shows the page in a child window of the host's, which belongs to the browser
// process: it goes when the controller is closed, and when its browser exits. It takes the
// keyboard focus on MoveFocus; Tab, or Shift+Tab, in it runs out of the page (a page with
// nothing to focus), which the engine reports as MoveFocusRequested; when the host does not
// handle it, the focus stays in the page.

constexpr const wchar_t* page_window_class = L"tarion2 stand-in page";
std::map<HWND, int> page_windows; // with their browser

const wchar_t* move_focus_requested_iid = L"69035451-6dc7-4cb8-9bce-b2bd70ad289f";
constexpr int move_focus_next = 1;
constexpr int move_focus_previous = 2;

struct MoveFocusArgs : Object {
    int reason;
    BOOL handled;
};

HRESULT STDMETHODCALLTYPE move_focus_get_reason(Interface* self, int* reason) {
    *reason = self_as<MoveFocusArgs>(self)->reason;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE move_focus_get_handled(Interface* self, BOOL* handled) {
    *handled = self_as<MoveFocusArgs>(self)->handled;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE move_focus_put_handled(Interface* self, BOOL handled) {
    self_as<MoveFocusArgs>(self)->handled = handled;
    return S_OK;
}

const auto move_focus_args_methods = methods<6>(
    {{3, slot(&move_focus_get_reason)}, {4, slot(&move_focus_get_handled)}, {5, slot(&move_focus_put_handled)}});
const Kind move_focus_args_kind{"MoveFocusRequestedEventArgs", move_focus_args_methods.data(),
                                {L"2d6aa13b-3839-4a15-92fc-d88b3c0d9c9d"}};

std::string class_of(HWND window) {
    std::array<wchar_t, 128> name{};
    GetClassNameW(window, name.data(), static_cast<int>(name.size()));
    return window != nullptr ? utf8(name.data()) : "none";
}

LRESULT CALLBACK on_page_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_KEYDOWN && wparam == VK_TAB) {
        const int reason = (GetKeyState(VK_SHIFT) & 0x8000) != 0 ? move_focus_previous : move_focus_next;
        auto* args = make<MoveFocusArgs>(move_focus_args_kind, reason, FALSE);
        const bool raised = raise("MoveFocusRequested", args);
        Entry("MoveFocusRequested raised")
            .number("reason", reason)
            .flag("raised", raised)
            .flag("handled", args->handled != FALSE)
            .text("focus", class_of(GetFocus()));
        release(args);
        return 0;
    }
    if (message == WM_SETFOCUS) {
        Entry("page focused");
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

HWND make_page_window(HWND parent) {
    static const bool registered = [] {
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = on_page_message;
        window_class.hInstance = library_instance();
        window_class.lpszClassName = page_window_class;
        return RegisterClassW(&window_class) != 0;
    }();
    const HWND page = registered ? CreateWindowExW(0, page_window_class, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent,
                                                   nullptr, library_instance(), nullptr)
                                 : nullptr;
    page_windows[page] = running_browser();
    return page;
}

// As the system does with a window that goes: hidden first, which hands the focus it had
// back to the host's window, then destroyed.
void destroy_page_window(HWND page) {
    if (page_windows.erase(page) == 0) {
        return;
    }
    ShowWindow(page, SW_HIDE);
    DestroyWindow(page);
}

// ---- controller ----

// The web view and, through it, the program's handlers go with the controller: when the
// program closes it, or lets go of it after its browser has exited.
void drop_web_view(WebView*& view) {
    if (view == nullptr) {
        return;
    }
    for (auto& [event, registered] : view->handlers) {
        for (const auto& [token, handler] : registered) {
            Entry("handler dropped").text("event", event).number("referencesLeft", release(handler));
        }
    }
    view->handlers.clear();
    for (Interface* script : std::exchange(view->scripts, {})) {
        Entry("script dropped").number("referencesLeft", release(script));
    }
    if (web_view == view) {
        web_view = nullptr;
    }
    end_downloads_of(view);
    release(view);
    view = nullptr;
}

struct Controller : Object {
    HWND parent;
    WebView* view;
    HWND page;
    bool closed;

    ~Controller() {
        destroy_page_window(page);
        drop_web_view(view);
    }
};

// A method that refuses once the program closed its controller: nothing of it may be called.
template <auto Method>
struct WhileOpen;
template <typename... Args, HRESULT(STDMETHODCALLTYPE* Method)(Interface*, Args...)>
struct WhileOpen<Method> {
    static HRESULT STDMETHODCALLTYPE call(Interface* self, Args... args) {
        if (self_as<Controller>(self)->closed) {
            Entry("refused: closed").text("interface", "Controller");
            return E_UNEXPECTED;
        }
        return Method(self, args...);
    }
};
template <auto Method>
Slot while_open() {
    return while_browser_lives<&WhileOpen<Method>::call>();
}

HRESULT STDMETHODCALLTYPE controller_put_is_visible(Interface*, BOOL visible) {
    Entry("Controller.put_IsVisible").number("value", visible);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE controller_put_bounds(Interface* self, RECT bounds) {
    RECT client{};
    GetClientRect(self_as<Controller>(self)->parent, &client);
    MoveWindow(self_as<Controller>(self)->page, bounds.left, bounds.top, bounds.right - bounds.left,
               bounds.bottom - bounds.top, TRUE);
    Entry("Controller.put_Bounds").json("bounds", rect_json(bounds)).json("parentClient", rect_json(client));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE controller_move_focus(Interface* self, int reason) {
    Entry("Controller.MoveFocus").number("reason", reason);
    SetFocus(self_as<Controller>(self)->page);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE controller_add_move_focus_requested(Interface* self, Interface* handler, INT64* token) {
    check_handler(handler, move_focus_requested_iid, "MoveFocusRequested");
    *token = add_registered(self_as<Controller>(self)->view->handlers["MoveFocusRequested"], handler);
    Entry("Controller.add").text("event", "MoveFocusRequested").number("token", *token);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE controller_remove_move_focus_requested(Interface* self, INT64 token) {
    Entry("Controller.remove").text("event", "MoveFocusRequested").number("token", token);
    return remove_registered(self_as<Controller>(self)->view->handlers["MoveFocusRequested"], token);
}

HRESULT STDMETHODCALLTYPE controller_notify_parent_window_position_changed(Interface*) {
    Entry("Controller.NotifyParentWindowPositionChanged");
    return S_OK;
}

HRESULT STDMETHODCALLTYPE controller_close(Interface* self) {
    Entry("Controller.Close");
    auto* controller = self_as<Controller>(self);
    controller->closed = true;
    destroy_page_window(std::exchange(controller->page, nullptr));
    drop_web_view(controller->view);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE controller_get_core_web_view2(Interface* self, Interface** view) {
    WebView* own = self_as<Controller>(self)->view;
    if (own == nullptr) {
        *view = nullptr;
        return E_UNEXPECTED;
    }
    add_ref(own);
    *view = own;
    return S_OK;
}

const auto controller_methods = methods<26>({
    {4, while_open<&controller_put_is_visible>()},
    {6, while_open<&controller_put_bounds>()},
    {12, while_open<&controller_move_focus>()},
    {13, while_open<&controller_add_move_focus_requested>()},
    {14, while_open<&controller_remove_move_focus_requested>()},
    {23, while_open<&controller_notify_parent_window_position_changed>()},
    {24, while_open<&controller_close>()},
    {25, while_open<&controller_get_core_web_view2>()},
});
const Kind controller_kind{"Controller", controller_methods.data(), {controller_iid}};

// ---- environment ----

HRESULT STDMETHODCALLTYPE environment_create_controller(Interface*, HWND parent, Interface* handler) {
    std::array<wchar_t, 256> title{};
    GetWindowTextW(parent, title.data(), static_cast<int>(title.size()));
    Entry("Environment.CreateCoreWebView2Controller").flag("parentIsWindow", IsWindow(parent) != FALSE).text("parentTitle", title.data());
    check_handler(handler, controller_completed_iid, "controller created");
    add_ref(handler);
    PostMessageW(message_window(), controller_ready, reinterpret_cast<WPARAM>(handler), reinterpret_cast<LPARAM>(parent));
    return S_OK;
}

const auto response_methods = methods<10>({});
const Kind response_kind{"Response", response_methods.data(), {response_iid}};

HRESULT STDMETHODCALLTYPE environment_create_web_resource_response(Interface*, IStream* content, int status,
                                                                   const wchar_t* reason, const wchar_t* headers,
                                                                   Interface** response) {
    std::string body;
    if (content != nullptr) {
        content->AddRef();
        std::array<char, 4096> chunk{};
        ULONG read = 0;
        while (SUCCEEDED(content->Read(chunk.data(), static_cast<ULONG>(chunk.size()), &read)) && read > 0) {
            body.append(chunk.data(), read);
        }
    }
    *response = make<Response>(response_kind, status, std::wstring(reason ? reason : L""),
                               std::wstring(headers ? headers : L""), std::move(body), content);
    return S_OK;
}

const auto environment_methods = methods<8>({
    {3, while_browser_lives<&environment_create_controller>()},
    {4, while_browser_lives<&environment_create_web_resource_response>()},
});
const Kind environment_kind{"Environment", environment_methods.data(), {environment_iid}};

// How the engine answers a step of creating the web view this time.
struct Answer {
    enum { created, failed, never } kind;
    HRESULT error;
};

// The step the test says the engine fails at, and how, as TARION2_STAND_IN_FAILS=STEP[:HOW]:
// STEP is environment or controller; HOW is always (E_FAIL, the default), once (E_FAIL the
// first time only), invalid-state (HRESULT_FROM_WIN32(ERROR_INVALID_STATE), as when another
// instance uses the data folder with other options) or silent (no answer ever comes).
Answer answer_for(std::string_view step) {
    static std::map<std::string, int, std::less<>> asked;
    const int times = ++asked[std::string(step)];
    const char* setting = std::getenv("TARION2_STAND_IN_FAILS");
    const std::string_view plan = setting != nullptr ? setting : "";
    const auto colon = plan.find(':');
    const std::string_view how = colon == std::string_view::npos ? "always" : plan.substr(colon + 1);
    if (plan.substr(0, colon) != step) {
        return {Answer::created, S_OK};
    }
    if (how == "once") {
        return times == 1 ? Answer{Answer::failed, E_FAIL} : Answer{Answer::created, S_OK};
    }
    if (how == "invalid-state") {
        return {Answer::failed, HRESULT_FROM_WIN32(ERROR_INVALID_STATE)};
    }
    if (how == "silent") {
        return {Answer::never, S_OK};
    }
    return {Answer::failed, E_FAIL};
}

LRESULT CALLBACK on_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case environment_ready:
        finish_environment(reinterpret_cast<Interface*>(wparam));
        return 0;
    case controller_ready:
        finish_controller(reinterpret_cast<Interface*>(wparam), reinterpret_cast<HWND>(lparam));
        return 0;
    case scripts_ready:
        finish_scripts();
        return 0;
    case WM_COPYDATA: {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
        run_command(std::wstring_view(static_cast<const wchar_t*>(data->lpData), data->cbData / sizeof(wchar_t)));
        return TRUE;
    }
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

} // namespace

INT64 add_registered(std::vector<Registered>& registered, Interface* handler) {
    static INT64 next_token = 1;
    add_ref(handler);
    registered.push_back({next_token, handler});
    return next_token++;
}

HRESULT remove_registered(std::vector<Registered>& registered, INT64 token) {
    for (auto at = registered.begin(); at != registered.end(); ++at) {
        if (at->token == token) {
            Interface* handler = at->handler;
            registered.erase(at);
            Entry("handler removed").number("token", token).number("referencesLeft", release(handler));
            return S_OK;
        }
    }
    Entry("handler removed").number("token", token).text("error", "no handler with that token");
    return E_INVALIDARG;
}

WebView* current_web_view() {
    return web_view;
}

void finish_scripts() {
    WebView* view = web_view;
    if (view == nullptr || !view->answers) {
        return;
    }
    for (Interface* script : std::exchange(view->scripts, {})) {
        const HRESULT result = call(script, 3, S_OK, static_cast<const wchar_t*>(L"0"));
        Entry("script completed").number("result", result).number("referencesLeft", release(script));
    }
}

int running_browser() {
    return browser_running;
}

void start_browser() {
    if (browser_running == 0) {
        browser_running = ++last_browser;
        Entry("browser started").number("browser", browser_running);
    }
}

void end_browser() {
    Entry("browser exited").number("browser", browser_running);
    browser_running = 0;
    web_view = nullptr; // its controller still holds it until the program lets go
}

void end_page_windows_of(int browser) {
    for (auto at = page_windows.begin(); at != page_windows.end();) {
        const auto [page, owner] = *at++;
        if (owner == browser) {
            destroy_page_window(page);
        }
    }
}

bool outlived_its_browser(const Object& object) {
    return object.browser != 0 && object.browser != browser_running;
}

HWND message_window() {
    static const HWND window = [] {
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = on_message;
        window_class.hInstance = library_instance();
        window_class.lpszClassName = message_window_class;
        RegisterClassW(&window_class);
        return CreateWindowExW(0, message_window_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, library_instance(), nullptr);
    }();
    return window;
}

void finish_environment(Interface* handler) {
    const Answer answer = answer_for("environment");
    if (answer.kind == Answer::never) {
        Entry("environment never answered"); // the handler is kept, as by an engine that hangs
        return;
    }
    if (answer.kind == Answer::failed) {
        Entry("environment failed").number("error", answer.error).number("result", call(handler, 3, answer.error, static_cast<Interface*>(nullptr)));
        release(handler);
        return;
    }
    auto* environment = make<Object>(environment_kind);
    Entry("environment ready").number("browser", environment->browser).number("result", call(handler, 3, S_OK, static_cast<Interface*>(environment)));
    release(handler);
    release(environment); // the program keeps its own reference
}

void finish_controller(Interface* handler, HWND parent) {
    const Answer answer = answer_for("controller");
    if (answer.kind == Answer::never) {
        Entry("controller never answered");
        return;
    }
    if (answer.kind == Answer::failed) {
        Entry("controller failed").number("error", answer.error).number("result", call(handler, 3, answer.error, static_cast<Interface*>(nullptr)));
        release(handler);
        return;
    }
    auto* view = make<WebView>(web_view_kind, std::map<std::string, std::vector<Registered>>{},
                               std::vector<std::pair<std::wstring, int>>{}, FALSE, parent, std::wstring(), true,
                               std::vector<Interface*>{});
    auto* controller = make<Controller>(controller_kind, parent, view, make_page_window(parent), false);
    web_view = view;
    Entry("controller ready").number("browser", controller->browser).number("result", call(handler, 3, S_OK, static_cast<Interface*>(controller)));
    release(handler);
    release(controller);
}

} // namespace stand_in

// From the library beside this one (part.cpp).
extern "C" __declspec(dllimport) const char* stand_in_part_name();

namespace {

// Where a system library that an engine loads by name comes from: the host's search order
// decides, and a stray one beside the program must never be it.
std::string loaded_from(const wchar_t* name) {
    const HMODULE library = LoadLibraryW(name);
    if (library == nullptr) {
        return "not loaded";
    }
    std::wstring path(MAX_PATH, L'\0');
    path.resize(GetModuleFileNameW(library, path.data(), static_cast<DWORD>(path.size())));
    FreeLibrary(library);
    return stand_in::utf8(path);
}

} // namespace

// The engine's entry point, as the runtime's client library exports it.
extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool check_running_instance, int runtime_type, const wchar_t* data_folder, stand_in::Interface* options,
    stand_in::Interface* handler) {
    const DWORD attributes = data_folder != nullptr ? GetFileAttributesW(data_folder) : INVALID_FILE_ATTRIBUTES;
    stand_in::Entry("CreateWebViewEnvironmentWithOptionsInternal")
        .flag("checkRunningInstance", check_running_instance)
        .number("runtimeType", runtime_type)
        .text("dataFolder", data_folder)
        .flag("dataFolderExists", attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        .flag("options", options != nullptr)
        .text("partLoaded", stand_in_part_name());
    stand_in::Entry("system libraries loaded")
        .text("version.dll", loaded_from(L"version.dll"))
        .text("uxtheme.dll", loaded_from(L"uxtheme.dll"))
        .text("dwmapi.dll", loaded_from(L"dwmapi.dll"));
    stand_in::check_handler(handler, stand_in::environment_completed_iid, "environment created");
    stand_in::start_browser();
    stand_in::add_ref(handler);
    PostMessageW(stand_in::message_window(), stand_in::environment_ready, reinterpret_cast<WPARAM>(handler), 0);
    return S_OK;
}
