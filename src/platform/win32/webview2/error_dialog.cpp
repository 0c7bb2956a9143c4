#include "error_dialog.hpp"

#include "../debug_log.hpp"
#include "../system_error.hpp"
#include "../unique_handle.hpp"
#include "../wide_text.hpp"
#include "notice_texts.hpp"

#include <commctrl.h>
#include <shellapi.h>

#include <array>
#include <cstdio>
#include <string_view>

namespace tarion2::platform::win32::webview2 {

namespace {

// The engine's official download page.
constexpr std::wstring_view download_page = L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/";

std::wstring missing_engine_content() {
    const std::wstring link(download_page);
    return L"Could not find the WebView2 Runtime.\n"
           L"\n"
           L"Make sure it is installed or download it from <a href=\"" + link + L"\">" + link + L"</a>\n"
           L"\n"
           L"You may have it installed on another user account, but it is not available for this one.\n";
}

std::wstring web_view_failed_content(HRESULT error) {
    namespace texts = notice_texts::web_view_failed;
    const auto& advice = error == HRESULT_FROM_WIN32(ERROR_INVALID_STATE) ? texts::close_every_window : texts::start_again;
    std::array<char, 16> code{};
    std::snprintf(code.data(), code.size(), "0x%08lX", static_cast<unsigned long>(error));
    return widen(std::string(texts::failed.korean) + "\n" + advice.korean + "\n\n" + texts::failed.english + "\n" +
                 advice.english + "\n\n" + texts::error_code.korean + " (" + texts::error_code.english + "): " +
                 code.data());
}

HRESULT CALLBACK on_notification(HWND, UINT notification, WPARAM, LPARAM lparam, LONG_PTR) {
    if (notification == TDN_HYPERLINK_CLICKED) {
        // ShellExecuteW reports success above 32.
        const auto* link = reinterpret_cast<const wchar_t*>(lparam);
        const auto opened = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, nullptr, link, nullptr, nullptr, SW_SHOWNORMAL));
        if (opened <= 32) {
            debug_log("cannot open " + narrow(link) + ": ShellExecuteW returned " + std::to_string(opened));
        }
    }
    return S_OK;
}

using TaskDialogIndirectFunction = HRESULT WINAPI(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

} // namespace

void show_error_dialog(HWND owner, const std::wstring& content) {
    // Loaded here, not imported: an imported Common Controls and what it imports in turn would
    // be loaded before the program restricts where libraries come from. Named without a folder
    // so that the manifest's version 6 is the one loaded; the search is the system folder's.
    const UniqueModule common_controls(LoadLibraryW(L"comctl32.dll"));
    const auto task_dialog = common_controls
        ? reinterpret_cast<TaskDialogIndirectFunction*>(
              reinterpret_cast<void*>(GetProcAddress(common_controls.get(), "TaskDialogIndirect")))
        : nullptr;
    if (task_dialog == nullptr) {
        debug_log("cannot show an error dialog: no task dialog in Common Controls: " + describe_error(GetLastError()));
        return;
    }
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = owner;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_ENABLE_HYPERLINKS;
    config.dwCommonButtons = TDCBF_OK_BUTTON;
    config.pszWindowTitle = L"Error";
    config.pszMainIcon = TD_ERROR_ICON;
    config.pszContent = content.c_str();
    config.pfCallback = on_notification;
    const HRESULT shown = task_dialog(&config, nullptr, nullptr, nullptr);
    if (FAILED(shown)) {
        debug_log("cannot show an error dialog: " + describe_error(static_cast<DWORD>(shown)));
    }
}

void show_missing_engine_dialog() {
    show_error_dialog(nullptr, missing_engine_content());
}

void show_web_view_failed_dialog(HWND owner, HRESULT error) {
    show_error_dialog(owner, web_view_failed_content(error));
}

} // namespace tarion2::platform::win32::webview2
