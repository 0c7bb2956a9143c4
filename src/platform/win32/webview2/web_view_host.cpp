// The web view on WebView2: found, created and wired up as the window asks for it, created
// again when the engine fails to, and brought back when the engine's processes fail.
#include "../web_view_host.hpp"

#include "../debug_log.hpp"
#include "../notice_strip.hpp"
#include "../one_shot_timer.hpp"
#include "../origin.hpp"
#include "../system_error.hpp"
#include "../wide_text.hpp"
#include "../window_while_saving.hpp"
#include "added_handlers.hpp"
#include "com.hpp"
#include "data_folder.hpp"
#include "engine_api.hpp"
#include "engine_failure.hpp"
#include "engine_loader.hpp"
#include "engine_saves.hpp"
#include "full_screen.hpp"
#include "local_origin.hpp"
#include "editor_window.hpp"
#include "error_dialog.hpp"
#include "page_settings.hpp"
#include "process_failure.hpp"
#include "runtime_location.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace tarion2::platform::win32 {

namespace {

using namespace webview2;
using namespace std::chrono_literals;

// Another instance uses the data folder with other options: trying again changes nothing.
const HRESULT data_folder_in_use = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

// How often a page that does not answer is asked again while the engine refuses to ask it.
constexpr auto probe_interval = 1s;

// Everything the engine gives us for one window. The engine calls back into it through
// handlers that hold it weakly: once the window is gone, late answers find nothing to do.
// Each bring-up of the web view (the first and every restart) is a new generation; answers
// and events of an earlier one are dropped. What a failure means, when to restart, what
// closing the window does to the saves and what the player is told is the core's window's to
// decide (EditorWindow); this feeds it and carries it out.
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
          notice_(
              window, scheme, [this] { fit_to_client(); },
              [this](NoticeList::Id notice, NoticeList::Button button) {
                  guarded([&] { editor_.chosen(notice, button); }, &Session::fail);
              },
              [this](NoticeList::Id notice) { editor_.went_by_itself(notice); }),
          full_screen_(window), while_saving_(window),
          editor_(NoticeList::Capabilities{},
                  [this](const EditorWindow::Action& action) {
                      std::visit([this](const auto& step) { perform(step); }, action);
                  }),
          saves_(std::make_shared<EngineSaves>(editor_)) {}

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    ~Session() {
        saves_.reset(); // the window goes: nothing is told any more
        close_web_view();
    }

    void start() { editor_.start(); }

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

    // Tab and Shift+Tab at the notice's last or first button go on into the page; Return
    // presses a button.
    bool dialog_key(const MSG& message) {
        const NoticeKey key = notice_.key(message);
        if (key == NoticeKey::leave_forward || key == NoticeKey::leave_backward) {
            if (auto* controller = live_controller()) {
                controller->MoveFocus(key == NoticeKey::leave_forward ? move_focus_reason_next : move_focus_reason_previous);
            }
        }
        return key != NoticeKey::not_its;
    }

    // The window procedure closes the window when the answer says so at once; a close that
    // comes later posts WM_CLOSE again.
    bool close_requested() {
        answering_close_ = true;
        close_now_ = false;
        editor_.close_requested();
        answering_close_ = false;
        return std::exchange(close_now_, false);
    }

    bool session_may_end() {
        const bool may = editor_.may_end_session();
        debug_log(may ? "the desktop's session may end" : "the desktop's session is asked to wait: a save runs");
        return may;
    }
    void session_ends() {
        debug_log("the desktop's session ends: nothing more is told");
        editor_.session_ended();
    }

private:
    // ---- carrying out what the window's policies decide ----

    void perform(const PageSession::Create& create) {
        full_screen_.follow(false);
        if (create.how == PageSession::BringUp::reload_page) {
            reload_start_page();
        } else {
            bring_up(create.how);
        }
    }
    void perform(const PageSession::StartWatchdog& start) {
        start_timer(start_watch_, start.after, &EditorWindow::watchdog_expired, "the watch on the engine's start", false);
    }
    void perform(const PageSession::StopWatchdog&) { start_watch_.stop(); }
    void perform(const PageSession::StartAskAgain& start) {
        start_timer(ask_again_, start.after, &EditorWindow::ask_again_due, "asking again about the page", false);
    }
    void perform(const PageSession::StopAskAgain&) { ask_again_.stop(); }
    void perform(const PageSession::Log& log) { debug_log(log.text); }

    // The engine writes and names its saves itself: no part file of ours to write, name or remove.
    void perform(const SaveAndClose::WriteTo&) {}
    void perform(const SaveAndClose::DiscardPart&) {}
    void perform(const SaveAndClose::Publish&) {}
    void perform(const SaveAndClose::CheckRoom&) {}
    void perform(const SaveAndClose::Cancel& cancel) { saves_->cancel(cancel.save); }
    void perform(const SaveAndClose::HideWindow&) { while_saving_.hide(); }
    void perform(const SaveAndClose::ShowWindow&) { while_saving_.show(); }
    // Closed by the window procedure, outside the engine's call: the window takes this with it.
    void perform(const SaveAndClose::CloseWindow&) {
        close_now_ = true;
        if (!answering_close_) {
            PostMessageW(window_, WM_CLOSE, 0, 0); // asked again, with no save left
        }
    }
    // A hidden window must always come back: with no timer to bound the wait, it comes back now.
    void perform(const SaveAndClose::StartCloseTimer& start) {
        start_timer(close_timer_, start.after, &EditorWindow::close_timer_expired, "the close's limit", true);
    }
    void perform(const SaveAndClose::StopCloseTimer&) { close_timer_.stop(); }
    void perform(const SaveAndClose::BlockSessionEnd&) { while_saving_.hold_session(); }
    void perform(const SaveAndClose::AllowSessionEnd&) { while_saving_.release_session(); }

    void perform(const NoticeList::Show& show) { notice_.show(show.notice); }
    void perform(const NoticeList::Hide& hide) { notice_.hide(hide.id); }
    // Not offered: the engine's own download UI opens the folder.
    void perform(const EditorWindow::OpenFolder&) {}

    // Starts `timer`, which feeds `expired` to the window. One that cannot start is due at once
    // when `needed` (the window's policies decide after what they decided before), else only
    // recorded: a watch that never fires tells nothing wrong.
    void start_timer(OneShotTimer& timer, std::chrono::seconds after, void (EditorWindow::*expired)(),
                     const char* what, bool needed) {
        const auto due = [weak = weak_from_this(), expired] {
            if (const auto session = weak.lock()) {
                (session->editor_.*expired)();
            }
        };
        if (timer.start(after, due)) {
            return;
        }
        debug_log(std::string("no timer for ") + what + " (" + describe_error(GetLastError()) + ")" +
                  (needed ? ": it is due now" : ": given up"));
        if (needed) {
            (editor_.*expired)();
        }
    }

    // The window never had a page: the player is told why in a dialog before it goes.
    void perform(const PageSession::CloseWindow&) {
        debug_log("the web view failed: " + last_failure_);
        // On the message loop: the dialog must not run inside the engine's call.
        const auto tell_and_close = [weak = weak_from_this(), result = last_result_] {
            if (const auto session = weak.lock()) {
                show_web_view_failed_dialog(session->window_, result);
                PostMessageW(session->window_, WM_CLOSE, 0, 0);
            }
        };
        if (!tell_and_close_.start(0ms, tell_and_close)) {
            tell_and_close(); // never a window left without a page or a word
        }
    }

    // ---- bringing up the web view ----

    // Asks for a web view in a new environment, or in the current one for a new web view.
    void bring_up(PageSession::BringUp how) {
        close_web_view();
        if (how != PageSession::BringUp::new_web_view) {
            environment_.reset();
        }
        ++generation_;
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

        handlers_.add(*controller_, &ICoreWebView2Controller::add_MoveFocusRequested,
                      &ICoreWebView2Controller::remove_MoveFocusRequested,
                      make_handler<ICoreWebView2MoveFocusRequestedEventHandler>(
                          current(&Session::move_focus_requested, &Session::fail)),
                      "cannot follow the keyboard focus");
        handlers_.add(*web_view_, &ICoreWebView2::add_WebResourceRequested, &ICoreWebView2::remove_WebResourceRequested,
                      make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
                          current(&Session::resource_requested, &Session::fail)),
                      "cannot serve the local origin");
        check(web_view_->AddWebResourceRequestedFilter((widen(local_origin) + L"/*").c_str(), web_resource_context_all),
              "cannot serve the local origin");
        handlers_.add(*web_view_, &ICoreWebView2::add_NavigationStarting, &ICoreWebView2::remove_NavigationStarting,
                      make_handler<ICoreWebView2NavigationStartingEventHandler>(
                          current(&Session::navigation_starting, &Session::fail)),
                      "cannot watch navigations");
        handlers_.add(*web_view_, &ICoreWebView2::add_NewWindowRequested, &ICoreWebView2::remove_NewWindowRequested,
                      make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
                          current(&Session::new_window_requested, &Session::fail)),
                      "cannot refuse new windows");
        handlers_.add(*web_view_, &ICoreWebView2::add_WindowCloseRequested, &ICoreWebView2::remove_WindowCloseRequested,
                      make_handler<ICoreWebView2WindowCloseRequestedEventHandler>(
                          current(&Session::page_close_requested, &Session::fail)),
                      "cannot take the page's close request");
        handlers_.add(*web_view_, &ICoreWebView2::add_ContainsFullScreenElementChanged,
                      &ICoreWebView2::remove_ContainsFullScreenElementChanged,
                      make_handler<ICoreWebView2ContainsFullScreenElementChangedEventHandler>(
                          current(&Session::full_screen_changed, &Session::fail)),
                      "cannot follow full screen");
        handlers_.add(*web_view_, &ICoreWebView2::add_ProcessFailed, &ICoreWebView2::remove_ProcessFailed,
                      make_handler<ICoreWebView2ProcessFailedEventHandler>(current(&Session::process_failed, &Session::fail)),
                      "cannot watch the engine's processes");

        saves_->watch(*web_view_, handlers_);

        check(web_view_->Navigate(start_url_.c_str()), "cannot open the start page");
        check(controller_->put_IsVisible(TRUE), "cannot show the web view");
        take_focus();
        failed_tries_ = 0;
        editor_.created();
    }

    // One try failed: the page session decides whether the next starts from a new
    // environment, as the engine's documentation asks; not when another instance holds the
    // data folder, where trying again changes nothing.
    void creation_failed(const std::string& reason, HRESULT result) {
        close_web_view();
        environment_.reset();
        ++generation_; // whatever the failed try still answers is dropped
        debug_log("the web view could not be created (try " + std::to_string(++failed_tries_) + " of " +
                  std::to_string(PageSession::creation_attempts) + "): " + reason);
        last_failure_ = reason;
        last_result_ = result;
        if (failed_tries_ >= PageSession::creation_attempts || result == data_folder_in_use) {
            failed_tries_ = 0; // given up: the player's restart counts its tries afresh
        }
        editor_.creation_failed(result == data_folder_in_use);
    }

    // Ends the window the same way its close box does, once the engine's call has returned.
    void fail(const std::string& reason, HRESULT) {
        debug_log("the web view failed: " + reason);
        PostMessageW(window_, WM_CLOSE, 0, 0);
    }

    // The controller is let go of before it is closed: closing destroys the engine's window,
    // and the focus it hands back to ours (WM_SETFOCUS) must not reach a closing controller.
    // One whose browser exited is closed already and is only let go of, with its handlers;
    // a live one's handlers are removed first. The saves it was writing go with it.
    void close_web_view() {
        const bool browser_runs = !browser_exited_;
        if (saves_) {
            saves_->web_view_gone(browser_runs);
        }
        ++probe_; // a probe of this page answers nothing now
        probing_ = false;
        frozen_ = false;
        probe_again_.stop();
        if (browser_runs) {
            handlers_.remove_all();
        } else {
            handlers_.forget();
        }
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

    // Recorded at once; what follows runs on the message loop, outside the engine's call,
    // since a restart closes the very web view that raised the event.
    void process_failed(ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
        if (args == nullptr) {
            return;
        }
        const ProcessFailure failure = read_process_failure(*args);
        switch (meaning_of(failure)) {
        case FailureMeaning::recovers_by_itself:
            debug_log(describe(failure) + "; the engine recovers by itself");
            return;
        case FailureMeaning::page_unresponsive:
            debug_log(describe(failure));
            frozen_ = true;
            editor_.unresponsive(); // a question only: nothing is closed
            probe_page();
            return;
        case FailureMeaning::engine_gone:
            browser_exited_ = true; // from now on, until it is let go of
            pending_ = PageSession::Failure::engine_gone; // a later, worse failure decides
            break;
        case FailureMeaning::page_gone:
            pending_ = pending_.value_or(PageSession::Failure::page_gone);
            break;
        }
        debug_log(describe(failure));
        fail_soon();
    }

    // What failed is met on the message loop; with no timer to be had, now.
    void fail_soon() {
        const auto failed = [weak = weak_from_this()] {
            if (const auto session = weak.lock()) {
                session->failed();
            }
        };
        if (!restart_soon_.start(0ms, failed)) {
            debug_log("no timer to restart the page on the message loop: restarted now");
            failed();
        }
    }

    void failed() {
        const auto failure = std::exchange(pending_, std::nullopt);
        if (!failure) {
            return;
        }
        if (*failure == PageSession::Failure::engine_gone) {
            close_web_view(); // every object of that browser is dead, restarted or not
            environment_.reset();
        }
        editor_.engine_failed(*failure, std::chrono::steady_clock::now());
    }

    // The page that is gone is replaced by the start page; a web view that cannot even do that
    // is taken for an engine that is gone.
    void reload_start_page() {
        if (const HRESULT result = web_view_ ? web_view_->Navigate(start_url_.c_str()) : E_POINTER; FAILED(result)) {
            debug_log("cannot load the start page again");
            pending_ = PageSession::Failure::engine_gone;
            fail_soon();
        }
    }

    // ---- a page that does not answer ----

    // While the page is reported not answering (also after the player chose to wait), a
    // trivial script asks it whether it answers: its completion is the page answering again.
    // One at a time.
    void probe_page() {
        if (!web_view_ || !frozen_ || probing_ || probe_again_.running()) {
            return;
        }
        probing_ = true;
        const auto answered = make_handler<ICoreWebView2ExecuteScriptCompletedHandler>(
            [weak = weak_from_this(), probe = ++probe_](HRESULT error, LPCWSTR) -> HRESULT {
                const auto session = weak.lock();
                if (session && session->probe_ == probe) {
                    session->guarded([&] { session->page_answered(error); }, &Session::fail);
                }
                return S_OK;
            });
        if (const HRESULT result = web_view_->ExecuteScript(L"0", answered.get()); FAILED(result)) {
            page_answered(result);
        }
    }

    void page_answered(HRESULT error) {
        probing_ = false;
        if (SUCCEEDED(error)) {
            frozen_ = false;
            editor_.responsive();
            return;
        }
        debug_log("the page could not be asked whether it answers (" + describe_error(static_cast<DWORD>(error)) + "); asked again");
        if (!probe_again_.start(probe_interval, [weak = weak_from_this()] {
                if (const auto session = weak.lock()) {
                    session->probe_page();
                }
            })) {
            debug_log("no timer to ask the page again: it is asked when the engine reports it again");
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

    void page_close_requested(ICoreWebView2*, IUnknown*) { PostMessageW(window_, WM_CLOSE, 0, 0); }

    // Tab past the page's last element, or Shift+Tab before its first, goes to the notice's
    // button while it shows; otherwise the engine keeps the focus in the page.
    void move_focus_requested(ICoreWebView2Controller*, ICoreWebView2MoveFocusRequestedEventArgs* request) {
        MoveFocusReason reason = move_focus_reason_programmatic;
        if (request != nullptr && SUCCEEDED(request->get_Reason(&reason)) && reason != move_focus_reason_programmatic &&
            notice_.take_focus(reason == move_focus_reason_next)) {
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
    WindowWhileSaving while_saving_;
    EditorWindow editor_;
    std::shared_ptr<EngineSaves> saves_;
    bool answering_close_ = false;
    bool close_now_ = false;
    OneShotTimer close_timer_;

    unsigned generation_ = 0;
    int failed_tries_ = 0; // since the last web view came, for the log
    std::string last_failure_;
    HRESULT last_result_ = S_OK;
    OneShotTimer start_watch_;
    OneShotTimer ask_again_;
    OneShotTimer tell_and_close_;

    std::optional<PageSession::Failure> pending_; // a failure the message loop has yet to report
    OneShotTimer restart_soon_;

    bool frozen_ = false;  // the page was reported not answering and has not answered since
    bool probing_ = false; // a probe is out
    unsigned probe_ = 0;   // the probe whose answer counts
    OneShotTimer probe_again_;

    ComPtr<ICoreWebView2Environment> environment_;
    ComPtr<ICoreWebView2Controller> controller_;
    bool browser_exited_ = false; // the controller's browser is gone, and every object of it
    ComPtr<ICoreWebView2> web_view_;
    AddedHandlers handlers_; // the controller's and the web view's
};

class EngineWebView final : public WebViewHost {
public:
    explicit EngineWebView(std::shared_ptr<Session> session) : session_(std::move(session)) {}

    void fit_to_client() override { session_->fit_to_client(); }
    void window_moved() override { session_->window_moved(); }
    void take_focus() override { session_->take_focus(); }
    bool dialog_key(const MSG& message) override { return session_->dialog_key(message); }
    bool close_requested() override { return session_->close_requested(); }
    bool session_may_end() override { return session_->session_may_end(); }
    void session_ends() override { session_->session_ends(); }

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
