// The web view on WebView2: found, created and wired up as the window asks for it.
#include "../web_view_host.hpp"

#include "../debug_log.hpp"
#include "../origin.hpp"
#include "../system_error.hpp"
#include "../wide_text.hpp"
#include "com.hpp"
#include "data_folder.hpp"
#include "engine_api.hpp"
#include "engine_loader.hpp"
#include "full_screen.hpp"
#include "local_origin.hpp"
#include "missing_engine_dialog.hpp"
#include "page_settings.hpp"
#include "runtime_location.hpp"

#include <memory>
#include <stdexcept>
#include <string>

namespace tarion2::platform::win32 {

namespace {

using namespace webview2;

class EngineFailure : public std::runtime_error {
public:
    EngineFailure(const std::string& what, HRESULT result) : std::runtime_error(what + ": " + describe_error(static_cast<DWORD>(result))) {}
};

void check(HRESULT result, const char* what) {
    if (FAILED(result)) {
        throw EngineFailure(what, result);
    }
}

// An engine's answer with its result: the error it gives, or E_POINTER for success without one.
void check_answer(HRESULT error, const void* answer, const char* what) {
    check(FAILED(error) || answer != nullptr ? error : E_POINTER, what);
}

// Everything the engine gives us for one window. The engine calls back into it through
// handlers that hold it weakly: once the window is gone, late answers find nothing to do.
class Session : public std::enable_shared_from_this<Session> {
    // A handler body that runs only while the session lives, and turns a failure into the end
    // of the window: an exception must never cross into the engine.
    template <typename... Args>
    auto weakly(void (Session::*member)(Args...)) {
        return [weak = weak_from_this(), member](Args... args) -> HRESULT {
            const auto session = weak.lock();
            if (!session) {
                return S_OK;
            }
            try {
                ((*session).*member)(args...);
            } catch (const std::exception& failure) {
                session->fail(failure.what());
            }
            return S_OK;
        };
    }

public:
    Session(HWND window, ColorScheme scheme, std::wstring start_url)
        : window_(window), scheme_(scheme), start_url_(std::move(start_url)), full_screen_(window) {}

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    ~Session() {
        if (controller_) {
            controller_->Close();
        }
    }

    Status start(const std::filesystem::path& library, const std::filesystem::path& data_folder) {
        return create_environment(library, data_folder,
                                  make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
                                      weakly(&Session::environment_created))
                                      .get());
    }

    void fit_to_client() const {
        RECT client{};
        if (controller_ && GetClientRect(window_, &client)) {
            controller_->put_Bounds(client);
        }
    }
    void window_moved() const {
        if (controller_) {
            controller_->NotifyParentWindowPositionChanged();
        }
    }
    void take_focus() const {
        if (controller_) {
            controller_->MoveFocus(move_focus_reason_programmatic);
        }
    }

private:
    // Ends the window the same way its close box does, once the engine's call has returned.
    void fail(const std::string& reason) const {
        debug_log("the web view failed: " + reason);
        PostMessageW(window_, WM_CLOSE, 0, 0);
    }

    void environment_created(HRESULT error, ICoreWebView2Environment* environment) {
        check_answer(error, environment, "the engine did not start");
        environment_ = environment;
        check(environment_->CreateCoreWebView2Controller(
                  window_, make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                               weakly(&Session::controller_created))
                               .get()),
              "cannot ask for a web view");
    }

    void controller_created(HRESULT error, ICoreWebView2Controller* controller) {
        check_answer(error, controller, "the engine did not create the web view");
        controller_ = controller;
        check(controller_->get_CoreWebView2(web_view_.put()), "the web view has no page");
        fit_to_client();
        apply_page_settings(*web_view_, scheme_);

        EventRegistrationToken token{};
        check(web_view_->add_WebResourceRequested(
                  make_handler<ICoreWebView2WebResourceRequestedEventHandler>(weakly(&Session::resource_requested)).get(),
                  &token),
              "cannot serve the local origin");
        check(web_view_->AddWebResourceRequestedFilter((widen(local_origin) + L"/*").c_str(), web_resource_context_all),
              "cannot serve the local origin");
        check(web_view_->add_NavigationStarting(
                  make_handler<ICoreWebView2NavigationStartingEventHandler>(weakly(&Session::navigation_starting)).get(),
                  &token),
              "cannot watch navigations");
        check(web_view_->add_NewWindowRequested(
                  make_handler<ICoreWebView2NewWindowRequestedEventHandler>(weakly(&Session::new_window_requested)).get(),
                  &token),
              "cannot refuse new windows");
        check(web_view_->add_WindowCloseRequested(
                  make_handler<ICoreWebView2WindowCloseRequestedEventHandler>(weakly(&Session::close_requested)).get(),
                  &token),
              "cannot take the page's close request");
        check(web_view_->add_ContainsFullScreenElementChanged(
                  make_handler<ICoreWebView2ContainsFullScreenElementChangedEventHandler>(
                      weakly(&Session::full_screen_changed))
                      .get(),
                  &token),
              "cannot follow full screen");

        check(web_view_->Navigate(start_url_.c_str()), "cannot open the start page");
        check(controller_->put_IsVisible(TRUE), "cannot show the web view");
        take_focus();
    }

    void resource_requested(ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* request) {
        if (request != nullptr) {
            check(answer_request(*environment_, *request), "cannot answer a request");
        }
    }

    // Every navigation is allowed; the log tells where the page went.
    void navigation_starting(ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* navigation) {
        wchar_t* raw = nullptr;
        if (navigation != nullptr && SUCCEEDED(navigation->get_Uri(&raw))) {
            const EngineString uri(raw);
            debug_log("navigating to " + narrow(uri ? uri.get() : L""));
        }
    }

    // The page opens no other window, and nothing goes to an outside browser.
    void new_window_requested(ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* request) {
        if (request != nullptr) {
            check(request->put_Handled(TRUE), "cannot refuse a new window");
        }
    }

    void close_requested(ICoreWebView2*, IUnknown*) { PostMessageW(window_, WM_CLOSE, 0, 0); }

    void full_screen_changed(ICoreWebView2*, IUnknown*) {
        BOOL full_screen = FALSE;
        check(web_view_->get_ContainsFullScreenElement(&full_screen), "cannot tell whether the page is full screen");
        full_screen_.follow(full_screen != FALSE);
    }

    HWND window_;
    ColorScheme scheme_;
    std::wstring start_url_;
    ComPtr<ICoreWebView2Environment> environment_;
    ComPtr<ICoreWebView2Controller> controller_;
    ComPtr<ICoreWebView2> web_view_;
    FullScreen full_screen_;
};

class EngineWebView final : public WebViewHost {
public:
    explicit EngineWebView(std::shared_ptr<Session> session) : session_(std::move(session)) {}

    void fit_to_client() override { session_->fit_to_client(); }
    void window_moved() override { session_->window_moved(); }
    void take_focus() override { session_->take_focus(); }

private:
    std::shared_ptr<Session> session_;
};

} // namespace

std::unique_ptr<WebViewHost> host_web_view(HWND window, const WindowConfig& config, ColorScheme scheme) {
    const auto library = find_engine_library();
    if (!library) {
        debug_log("no usable WebView2 runtime is installed for this user");
        show_missing_engine_dialog();
        return nullptr;
    }
    const auto data_folder = ensure_data_folder();
    if (!data_folder) {
        debug_log(data_folder.error().message);
        return nullptr;
    }
    auto session = std::make_shared<Session>(window, scheme, widen(local_origin) + widen(config.start_page));
    if (const auto started = session->start(*library, data_folder.value()); !started) {
        debug_log(started.error().message);
        return nullptr;
    }
    return std::make_unique<EngineWebView>(std::move(session));
}

} // namespace tarion2::platform::win32
