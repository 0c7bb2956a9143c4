#include "missing_engine_dialog.hpp"

#include "../debug_log.hpp"
#include "../system_error.hpp"
#include "../unique_handle.hpp"

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <string>
#include <string_view>

namespace tarion2::platform::win32::webview2 {

namespace {

// The engine's official download page.
constexpr std::wstring_view download_page = L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/";

std::wstring content() {
    const std::wstring link(download_page);
    return L"Could not find the WebView2 Runtime.\n"
           L"\n"
           L"Make sure it is installed or download it from <a href=\"" + link + L"\">" + link + L"</a>\n"
           L"\n"
           L"You may have it installed on another user account, but it is not available for this one.\n";
}

HRESULT CALLBACK on_notification(HWND, UINT notification, WPARAM, LPARAM, LONG_PTR) {
    if (notification == TDN_HYPERLINK_CLICKED) {
        // The only link is ours; the dialog stays open. ShellExecuteW reports success above 32.
        const auto opened = reinterpret_cast<INT_PTR>(
            ShellExecuteW(nullptr, nullptr, std::wstring(download_page).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
        if (opened <= 32) {
            debug_log("cannot open the download page: ShellExecuteW returned " + std::to_string(opened));
        }
    }
    return S_OK;
}

using TaskDialogIndirectFunction = HRESULT WINAPI(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

} // namespace

void show_missing_engine_dialog() {
    // Loaded here, not imported: an imported Common Controls and what it imports in turn would
    // be loaded before the program restricts where libraries come from. Named without a folder
    // so that the manifest's version 6 is the one loaded; the search is the system folder's.
    const UniqueModule common_controls(LoadLibraryW(L"comctl32.dll"));
    const auto task_dialog = common_controls
        ? reinterpret_cast<TaskDialogIndirectFunction*>(
              reinterpret_cast<void*>(GetProcAddress(common_controls.get(), "TaskDialogIndirect")))
        : nullptr;
    if (task_dialog == nullptr) {
        debug_log("cannot show the missing-engine dialog: no task dialog in Common Controls: " + describe_error(GetLastError()));
        return;
    }
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = nullptr;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_ENABLE_HYPERLINKS;
    config.dwCommonButtons = TDCBF_OK_BUTTON;
    config.pszWindowTitle = L"Error";
    config.pszMainIcon = TD_ERROR_ICON;
    const auto text = content();
    config.pszContent = text.c_str();
    config.pfCallback = on_notification;
    const HRESULT shown = task_dialog(&config, nullptr, nullptr, nullptr);
    if (FAILED(shown)) {
        debug_log("cannot show the missing-engine dialog: " + describe_error(static_cast<DWORD>(shown)));
    }
}

} // namespace tarion2::platform::win32::webview2
