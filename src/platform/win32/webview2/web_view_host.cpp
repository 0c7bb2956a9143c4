// The web view on WebView2: found, created and wired up as the window asks for it, created
// again when the engine fails to, and brought back when the engine's processes fail.
#include "../web_view_host.hpp"

#include "../debug_log.hpp"
#include "../notice_strip.hpp"
#include "../one_shot_timer.hpp"
#include "../origin.hpp"
#include "../wide_text.hpp"
#include "com.hpp"
#include "data_folder.hpp"
#include "engine_api.hpp"
#include "engine_failure.hpp"
#include "engine_loader.hpp"
#include "full_screen.hpp"
#include "local_origin.hpp"
#include "error_dialog.hpp"
#include "notice_texts.hpp"
#include "page_settings.hpp"
#include "process_failure.hpp"
#include "restart_limit.hpp"
#include "runtime_location.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <utility>

namespace tarion2::platform::win32 {

namespace {

using namespace webview2;
using namespace std::chrono_literals;

// The first try and two more, each from a new environment, as the engine's documentation of
// CreateCoreWebView2Controller asks of a host.
constexpr int creation_attempts = 3;

// Another instance uses the data folder with other options: trying again changes nothing.
const HRESULT data_folder_in_use = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

// How long the engine may take to produce a web view before the player is told.
constexpr auto engine_start_limit = 30s;

// What is done for each kind of recovery once the limit allows it.
struct RestartStep {
    Recovery recovery;
    const char* what;
};
constexpr std::array<RestartStep, 3> restart_steps{{
    {Recovery::reload_start_page, "the start page is loaded again"},
    {Recovery::new_web_view, "a new web view is created"},
    {Recovery::new_environment, "a new environment and web view are created"},
}};

// Everything the engine gives us for one window. The engine calls back into it through
// handlers that hold it weakly: once the window is gone, late answers find nothing to do.
// Each bring-up of the web view (the first and every restart) is a new generation; answers
// and events of an earlier one are dropped.
class Session : public std::enable_shared_from_this<Session> {
    using FailureHandler = void (Session::*)(const std::string& reason, HRESULT result);

    // A handler body that runs only while the session lives and its generation is current; a
    // failure goes to `on_failure`: an exception must never cross into the engine.
    template <typename... Args>
    auto current(void (Session::*member)(Args...), FailureHandler on_failure) {
        return [weak = weak_from_this(), member, on_failure, generation = generation_](Args... args) -> HRESULT {
            const auto session = weak.lock();
            if (session && session->generation_ == generation) {
                session->guarded([&] { ((*session).*member)(args...); }, on_failure);
            }
            return S_OK;
        };
    }

    template <typename Step>
    void guarded(const Step& step, FailureHandler on_failure) {
        try {
            step();
        } catch (const EngineFailure& failure) {
            (this->*on_failure)(failure.what(), failure.result());
        } catch (const std::exception& failure) {
            (this->*on_failure)(failure.what(), E_FAIL);
        }
    }

public:
    Session(HWND window, ColorScheme scheme, std::wstring start_url, std::filesystem::path data_folder)
        : window_(window), scheme_(scheme), start_url_(std::move(start_url)), data_folder_(std::move(data_folder)),
          notice_(window, scheme, [this] { fit_to_client(); }), full_screen_(window) {}

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    ~Session() { close_web_view(); }

    void start() { bring_up(Recovery::new_environment); }

    // While the window is minimised its client area is empty: the notice and the web view are
    // laid out when it is restored (its WM_SIZE calls this again).
    void fit_to_client() {
        RECT client{};
        if (IsIconic(window_) != FALSE || GetClientRect(window_, &client) == FALSE) {
            return;
        }
        client.top = std::min(client.bottom, client.top + notice_.place(client));
        if (auto* controller = live_controller()) {
            controller->put_Bounds(client);
        }
    }
    void window_moved() const {
        if (auto* controller = live_controller()) {
            controller->NotifyParentWindowPositionChanged();
        }
    }
    void take_focus() const {
        if (auto* controller = live_controller()) {
            controller->MoveFocus(move_focus_reason_programmatic);
        }
    }

    // Tab and Shift+Tab on the notice's button go on into the page; Return presses the button.
    bool dialog_key(const MSG& message) {
        const NoticeKey key = notice_.key(message);
        if (key == NoticeKey::leave_forward || key == NoticeKey::leave_backward) {
            if (auto* controller = live_controller()) {
                controller->MoveFocus(key == NoticeKey::leave_forward ? move_focus_reason_next : move_focus_reason_previous);
            }
        }
        return key != NoticeKey::not_its;
    }

private:
    // ---- bringing up the web view ----

    // Asks for a web view in a new environment, or in the current one for `new_web_view`.
    void bring_up(Recovery from) {
        close_web_view();
        if (from != Recovery::new_web_view) {
            environment_.reset();
        }
        ++generation_;
        attempt_ = 1;
        start_watch_.start(engine_start_limit, [weak = weak_from_this()] {
            if (const auto session = weak.lock()) {
                session->engine_is_late();
            }
        });
        guarded([this] { environment_ ? ask_for_web_view() : ask_for_environment(); }, &Session::creation_failed);
    }

    // The runtime is looked for again each time: after an update under the running program,
    // the version found before may be gone.
    void ask_for_environment() {
        const auto library = find_engine_library();
        if (!library) {
            throw EngineFailure("no usable WebView2 runtime is installed any more", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
        }
        debug_log("the engine: " + narrow(library->native()));
        create_environment(*library, data_folder_,
                           make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
                               current(&Session::environment_created, &Session::creation_failed))
                               .get());
    }

    void environment_created(HRESULT error, ICoreWebView2Environment* environment) {
        check_answer(error, environment, "the engine did not start");
        environment_ = environment;
        ask_for_web_view();
    }

    void ask_for_web_view() {
        check(environment_->CreateCoreWebView2Controller(
                  window_, make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                               current(&Session::controller_created, &Session::creation_failed))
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
        check(controller_->add_MoveFocusRequested(make_handler<ICoreWebView2MoveFocusRequestedEventHandler>(
                                                      current(&Session::move_focus_requested, &Session::fail))
                                                      .get(),
                                                  &token),
              "cannot follow the keyboard focus");
        check(web_view_->add_WebResourceRequested(
                  make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
                      current(&Session::resource_requested, &Session::fail))
                      .get(),
                  &token),
              "cannot serve the local origin");
        check(web_view_->AddWebResourceRequestedFilter((widen(local_origin) + L"/*").c_str(), web_resource_context_all),
              "cannot serve the local origin");
        check(web_view_->add_NavigationStarting(make_handler<ICoreWebView2NavigationStartingEventHandler>(
                                                    current(&Session::navigation_starting, &Session::fail))
                                                    .get(),
                                                &token),
              "cannot watch navigations");
        check(web_view_->add_NewWindowRequested(make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
                                                    current(&Session::new_window_requested, &Session::fail))
                                                    .get(),
                                                &token),
              "cannot refuse new windows");
        check(web_view_->add_WindowCloseRequested(make_handler<ICoreWebView2WindowCloseRequestedEventHandler>(
                                                      current(&Session::close_requested, &Session::fail))
                                                      .get(),
                                                  &token),
              "cannot take the page's close request");
        check(web_view_->add_ContainsFullScreenElementChanged(
                  make_handler<ICoreWebView2ContainsFullScreenElementChangedEventHandler>(
                      current(&Session::full_screen_changed, &Session::fail))
                      .get(),
                  &token),
              "cannot follow full screen");
        check(web_view_->add_ProcessFailed(make_handler<ICoreWebView2ProcessFailedEventHandler>(
                                               current(&Session::process_failed, &Session::fail))
                                               .get(),
                                           &token),
              "cannot watch the engine's processes");

        check(web_view_->Navigate(start_url_.c_str()), "cannot open the start page");
        check(controller_->put_IsVisible(TRUE), "cannot show the web view");
        take_focus();
        start_watch_.stop();
        had_web_view_ = true;
        if (notice_.showing(notice_texts::engine_did_not_start)) {
            notice_.hide();
        }
    }

    // One try failed: the next starts from a new environment, as the engine's documentation
    // asks. After the last, or when another instance holds the data folder, the player is told
    // in a dialog and the window is discarded; once it has had a page, it is left with the
    // notice that restarts stopped.
    void creation_failed(const std::string& reason, HRESULT result) {
        close_web_view();
        environment_.reset();
        const bool last = result == data_folder_in_use || attempt_ >= creation_attempts;
        debug_log("the web view could not be created (try " + std::to_string(attempt_) + " of " +
                  std::to_string(creation_attempts) + "): " + reason);
        if (!last) {
            ++attempt_;
            ++generation_; // whatever the failed try still answers is dropped
            guarded([this] { ask_for_environment(); }, &Session::creation_failed);
            return;
        }
        start_watch_.stop();
        if (had_web_view_) {
            debug_log("the web view did not come back; the window stays without it");
            notice_.show(notice_texts::restarts_stopped);
            return;
        }
        debug_log("the web view failed: " + reason);
        // On the message loop: the dialog must not run inside the engine's call.
        tell_and_close_.start(0ms, [weak = weak_from_this(), result] {
            if (const auto session = weak.lock()) {
                show_web_view_failed_dialog(session->window_, result);
                PostMessageW(session->window_, WM_CLOSE, 0, 0);
            }
        });
    }

    void engine_is_late() {
        debug_log("the engine has not produced a web view " + std::to_string(engine_start_limit.count()) +
                  " s after it was asked");
        notice_.show(notice_texts::engine_did_not_start);
    }

    // Ends the window the same way its close box does, once the engine's call has returned.
    void fail(const std::string& reason, HRESULT) {
        debug_log("the web view failed: " + reason);
        PostMessageW(window_, WM_CLOSE, 0, 0);
    }

    // The controller is let go of before it is closed: closing destroys the engine's window,
    // and the focus it hands back to ours (WM_SETFOCUS) must not reach a closing controller.
    // One whose browser exited is closed already and is only let go of.
    void close_web_view() {
        web_view_.reset();
        const auto closing = std::exchange(controller_, ComPtr<ICoreWebView2Controller>());
        if (closing && !std::exchange(browser_exited_, false)) {
            closing->Close();
        }
    }

    // The controller while its browser runs; nothing of a dead one is called.
    [[nodiscard]] ICoreWebView2Controller* live_controller() const {
        return browser_exited_ ? nullptr : controller_.get();
    }

    // ---- the engine's processes failing ----

    // Recorded at once; the restart runs on the message loop, outside the engine's call,
    // since it closes the very web view that raised the event.
    void process_failed(ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
        if (args == nullptr) {
            return;
        }
        const ProcessFailure failure = read_process_failure(*args);
        const Recovery recovery = recovery_for(failure);
        if (recovery == Recovery::none) {
            debug_log(describe(failure) + "; the engine recovers by itself");
            return;
        }
        debug_log(describe(failure));
        if (recovery == Recovery::new_environment) {
            browser_exited_ = true; // from now on, until it is let go of
        }
        pending_ = std::max(pending_, recovery); // a later, worse failure decides
        restart_soon_.start(0ms, [weak = weak_from_this()] {
            if (const auto session = weak.lock()) {
                session->restart();
            }
        });
    }

    void restart() {
        const Recovery recovery = std::exchange(pending_, Recovery::none);
        if (recovery == Recovery::none) {
            return;
        }
        if (!restarts_.allow()) {
            debug_log("not restarted: " + std::to_string(RestartLimit::restarts_per_window) +
                      " restarts within a minute already");
            if (recovery == Recovery::new_environment) {
                close_web_view(); // every object of that browser is dead
                environment_.reset();
            }
            if (!said_restarts_stopped_) {
                notice_.show(notice_texts::restarts_stopped);
                said_restarts_stopped_ = true;
            }
            return;
        }
        said_restarts_stopped_ = false;
        const auto step = std::find_if(restart_steps.begin(), restart_steps.end(),
                                       [recovery](const RestartStep& candidate) { return candidate.recovery == recovery; });
        debug_log(std::string("restarting the editor: ") + step->what);
        if (recovery != Recovery::reload_start_page) {
            close_web_view(); // before the notice moves it: a dead one refuses every call
        }
        notice_.show(notice_texts::editor_restarted);
        full_screen_.follow(false);
        if (recovery == Recovery::reload_start_page) {
            reload_start_page();
        } else {
            bring_up(recovery);
        }
    }

    void reload_start_page() {
        if (const HRESULT result = web_view_ ? web_view_->Navigate(start_url_.c_str()) : E_POINTER; FAILED(result)) {
            debug_log("cannot load the start page again; a new environment and web view are created instead");
            bring_up(Recovery::new_environment);
        }
    }

    // ---- the page's events ----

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

    // Tab past the page's last element, or Shift+Tab before its first, goes to the notice's
    // button while it shows; otherwise the engine keeps the focus in the page.
    void move_focus_requested(ICoreWebView2Controller*, ICoreWebView2MoveFocusRequestedEventArgs* request) {
        MoveFocusReason reason = move_focus_reason_programmatic;
        if (request != nullptr && SUCCEEDED(request->get_Reason(&reason)) && reason != move_focus_reason_programmatic &&
            notice_.take_focus()) {
            check(request->put_Handled(TRUE), "cannot take the focus from the page");
        }
    }

    void full_screen_changed(ICoreWebView2*, IUnknown*) {
        BOOL full_screen = FALSE;
        check(web_view_->get_ContainsFullScreenElement(&full_screen), "cannot tell whether the page is full screen");
        full_screen_.follow(full_screen != FALSE);
    }

    HWND window_;
    ColorScheme scheme_;
    std::wstring start_url_;
    std::filesystem::path data_folder_;
    NoticeStrip notice_;
    FullScreen full_screen_;

    unsigned generation_ = 0;
    int attempt_ = 0;
    bool had_web_view_ = false;
    OneShotTimer start_watch_;
    OneShotTimer tell_and_close_;

    RestartLimit restarts_;
    Recovery pending_ = Recovery::none;
    bool said_restarts_stopped_ = false;
    OneShotTimer restart_soon_;

    ComPtr<ICoreWebView2Environment> environment_;
    ComPtr<ICoreWebView2Controller> controller_;
    bool browser_exited_ = false; // the controller's browser is gone, and every object of it
    ComPtr<ICoreWebView2> web_view_;
};

class EngineWebView final : public WebViewHost {
public:
    explicit EngineWebView(std::shared_ptr<Session> session) : session_(std::move(session)) {}

    void fit_to_client() override { session_->fit_to_client(); }
    void window_moved() override { session_->window_moved(); }
    void take_focus() override { session_->take_focus(); }
    bool dialog_key(const MSG& message) override { return session_->dialog_key(message); }

private:
    std::shared_ptr<Session> session_;
};

} // namespace

std::unique_ptr<WebViewHost> host_web_view(HWND window, const WindowConfig& config, ColorScheme scheme) {
    if (!find_engine_library()) {
        debug_log("no usable WebView2 runtime is installed for this user");
        show_missing_engine_dialog();
        return nullptr;
    }
    auto data_folder = ensure_data_folder();
    if (!data_folder) {
        debug_log(data_folder.error().message);
        return nullptr;
    }
    auto session = std::make_shared<Session>(window, scheme, widen(local_origin) + widen(config.start_page),
                                             std::move(data_folder).value());
    session->start();
    return std::make_unique<EngineWebView>(std::move(session));
}

} // namespace tarion2::platform::win32
