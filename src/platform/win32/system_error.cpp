#include "system_error.hpp"

#include "wide_text.hpp"

#include <cstdio>

namespace tarion2::platform::win32 {

std::string describe_error(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length > 0 ? narrow(std::wstring_view(text, length)) : "unknown error";
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    char number[16];
    std::snprintf(number, sizeof number, "0x%08lX", code);
    return message + " (" + number + ")";
}

} // namespace tarion2::platform::win32
