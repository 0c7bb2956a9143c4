// The Win32 backend of the window shell.
#include "shell.hpp"
#include "dll_search.hpp"
#include "dpi.hpp"
#include "main_window.hpp"
#include "system_error.hpp"

#include <objbase.h>

namespace tarion2::platform::win32 {

namespace {

// The main thread's COM apartment, single-threaded as the web view engine needs it.
class ComApartment {
public:
    ComApartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComApartment() {
        if (SUCCEEDED(result_)) {
            CoUninitialize();
        }
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

    [[nodiscard]] HRESULT result() const { return result_; }

private:
    HRESULT result_;
};

Status run_message_loop(const MainWindow& window) {
    MSG message;
    for (;;) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            return Done{}; // WM_QUIT: no window remains
        }
        if (got == -1) {
            return Error{"the message loop failed: " + describe_error(GetLastError())};
        }
        if (window.web_view && window.web_view->dialog_key(message)) {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

class Win32Shell final : public Shell {
public:
    Status run(const WindowConfig& config) override {
        restrict_dll_search();
        const ComApartment com;
        if (FAILED(com.result())) {
            return Error{"cannot enter a COM apartment: " + describe_error(static_cast<DWORD>(com.result()))};
        }
        declare_dpi_awareness();
        MainWindow window;
        const auto scheme = open_main_window(config, window);
        if (!scheme) {
            return scheme.error();
        }
        window.web_view = host_web_view(window.handle, config, scheme.value());
        if (!window.web_view) {
            DestroyWindow(window.handle); // the failure is recorded; with no window left the loop ends
        }
        return run_message_loop(window);
    }
};

} // namespace

} // namespace tarion2::platform::win32

namespace tarion2::platform {

std::unique_ptr<Shell> native_shell() {
    return std::make_unique<win32::Win32Shell>();
}

} // namespace tarion2::platform
