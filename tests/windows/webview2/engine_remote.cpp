// Drives a running tarion2.exe from outside, in the same Wine prefix:
//   engine-remote send <command...>   hands a command to the stand-in engine inside it
//   engine-remote resize <w> <h>      sizes the program's window (outer size)
//   engine-remote move <x> <y>        moves it
//   engine-remote minimize | restore
// Exit code 0 when done, 2 when there is no such window, 1 on bad usage.
#include <windows.h>

#include <cwchar>
#include <string>

namespace {

constexpr const wchar_t* stand_in_window_class = L"tarion2 stand-in engine";

int send(int count, wchar_t** words) {
    const HWND engine = FindWindowExW(HWND_MESSAGE, nullptr, stand_in_window_class, nullptr);
    if (engine == nullptr) {
        return 2;
    }
    std::wstring command;
    for (int i = 0; i < count; ++i) {
        command.append(i > 0 ? L" " : L"").append(words[i]);
    }
    COPYDATASTRUCT data{0, static_cast<DWORD>(command.size() * sizeof(wchar_t)), command.data()};
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(engine, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 30000, &result) != 0 ? 0 : 2;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        return 1;
    }
    const std::wstring verb = argv[1];
    if (verb == L"send") {
        return send(argc - 2, argv + 2);
    }
    const HWND window = FindWindowW(nullptr, L"tarion2");
    if (window == nullptr) {
        return 2;
    }
    const auto number = [&](int index) { return index < argc ? static_cast<int>(std::wcstol(argv[index], nullptr, 10)) : 0; };
    if (verb == L"resize") {
        return SetWindowPos(window, nullptr, 0, 0, number(2), number(3), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE) ? 0 : 2;
    }
    if (verb == L"move") {
        return SetWindowPos(window, nullptr, number(2), number(3), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE) ? 0 : 2;
    }
    if (verb == L"minimize" || verb == L"restore") {
        ShowWindow(window, verb == L"minimize" ? SW_MINIMIZE : SW_RESTORE);
        return 0;
    }
    return 1;
}
