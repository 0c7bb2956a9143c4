// Hands a command to the stand-in engine inside a running tarion2.exe, from another process
// in the same Wine prefix, and returns once the engine has carried it out:
//   tarion2-engine-remote COMMAND [ARGUMENT]
// Exit code 0 when done, 2 when no stand-in engine runs or it did not answer, 1 on bad usage;
// every failure says why on standard error.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fputs("usage: tarion2-engine-remote COMMAND [ARGUMENT]\n", stderr);
        return 1;
    }
    std::wstring command = argv[1];
    for (int i = 2; i < argc; ++i) {
        command.append(L" ").append(argv[i]);
    }
    const HWND engine = FindWindowExW(HWND_MESSAGE, nullptr, L"tarion2 stand-in engine", nullptr);
    if (engine == nullptr) {
        std::fputs("tarion2-engine-remote: no stand-in engine runs in this prefix\n", stderr);
        return 2;
    }
    COPYDATASTRUCT data{0, static_cast<DWORD>(command.size() * sizeof(wchar_t)), command.data()};
    DWORD_PTR done = 0;
    const LRESULT sent = SendMessageTimeoutW(engine, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                             SMTO_ABORTIFHUNG, 30000, &done);
    if (sent == 0 || done != TRUE) {
        std::fprintf(stderr, "tarion2-engine-remote: the stand-in engine did not answer (%lu)\n", GetLastError());
        return 2;
    }
    return 0;
}
