// A stray library of a common system name (version.dll, uxtheme.dll, dwmapi.dll) as it lies
// in a Downloads folder beside a program: when anything loads it, it leaves NAME.ran beside
// itself, so a test sees that it ran.
#include <windows.h>

#include <string>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        std::wstring marker(MAX_PATH, L'\0');
        marker.resize(GetModuleFileNameW(instance, marker.data(), static_cast<DWORD>(marker.size())));
        marker += L".ran";
        const HANDLE file = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
        }
    }
    return TRUE;
}
