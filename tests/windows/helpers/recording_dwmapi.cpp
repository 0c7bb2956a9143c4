// A stand-in for dwmapi.dll that a test installs into its Wine prefix (system32, loaded with
// WINEDLLOVERRIDES=dwmapi=n,b). Each DwmSetWindowAttribute call is reported on the program's
// standard error as
//   dwmapi: DwmSetWindowAttribute {"title":"tarion2","attribute":20,"value":1,"size":4}
// and succeeds. It exports what the program looks up in dwmapi.dll, nothing more; it is loaded
// when the program sets the title bar, before it asks for high contrast.
//
// It also stands in for a setting Wine 8 lacks: high contrast. Wine answers SPI_GETHIGHCONTRAST
// always with "off" and refuses SPI_SETHIGHCONTRAST, so the program's import of
// SystemParametersInfoW is pointed at a function that answers SPI_GETHIGHCONTRAST from where
// Windows keeps the setting (HKCU\Control Panel\Accessibility\HighContrast, "Flags") and
// passes every other request on.
#include "json_writer.hpp"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using SystemParametersInfoFunction = BOOL WINAPI(UINT, UINT, PVOID, UINT);
SystemParametersInfoFunction* system_parameters_info = nullptr;

void report(const std::string& line) {
    const std::string text = "dwmapi: " + line + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

DWORD high_contrast_flags() {
    wchar_t value[32] = {};
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Control Panel\\Accessibility\\HighContrast", L"Flags", RRF_RT_REG_SZ,
                     nullptr, value, &size) != ERROR_SUCCESS) {
        return 0;
    }
    return static_cast<DWORD>(std::wcstoul(value, nullptr, 10));
}

BOOL WINAPI system_parameters_info_with_high_contrast(UINT action, UINT parameter, PVOID data, UINT flags) {
    if (action == SPI_GETHIGHCONTRAST && data != nullptr &&
        static_cast<HIGHCONTRASTW*>(data)->cbSize == sizeof(HIGHCONTRASTW)) {
        auto* contrast = static_cast<HIGHCONTRASTW*>(data);
        contrast->dwFlags = high_contrast_flags();
        contrast->lpszDefaultScheme = nullptr;
        return TRUE;
    }
    return system_parameters_info(action, parameter, data, flags);
}

// Points the program's import of `dll`!`function` at `replacement`.
void redirect_import(HMODULE program, const char* dll, FARPROC original, FARPROC replacement) {
    auto* base = reinterpret_cast<BYTE*>(program);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const auto& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); entry->Name != 0; ++entry) {
        if (_stricmp(reinterpret_cast<const char*>(base + entry->Name), dll) != 0) {
            continue;
        }
        for (auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk); slot->u1.Function != 0; ++slot) {
            if (slot->u1.Function == reinterpret_cast<ULONG_PTR>(original)) {
                DWORD protection = 0;
                VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE, &protection);
                slot->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
                VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, protection, &protection);
            }
        }
    }
}

} // namespace

extern "C" __declspec(dllexport) HRESULT WINAPI DwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
    wchar_t title[256] = {};
    GetWindowTextW(window, title, 256);
    JsonWriter json;
    json.begin_object().field("title", title).field("attribute", static_cast<long long>(attribute));
    if (size == sizeof(BOOL) && value != nullptr) {
        json.field("value", static_cast<long long>(*static_cast<const BOOL*>(value)));
    } else {
        json.key("value").null();
    }
    json.field("size", static_cast<long long>(size)).end_object();
    report("DwmSetWindowAttribute " + json.text());
    return S_OK;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        const HMODULE user32 = GetModuleHandleW(L"user32.dll");
        const FARPROC original = GetProcAddress(user32, "SystemParametersInfoW");
        system_parameters_info = reinterpret_cast<SystemParametersInfoFunction*>(reinterpret_cast<void*>(original));
        redirect_import(GetModuleHandleW(nullptr), "user32.dll", original,
                        reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&system_parameters_info_with_high_contrast)));
    }
    return TRUE;
}
