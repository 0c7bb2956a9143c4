#include "hresult_text.hpp"

#include "../wide_text.hpp"

#include <array>
#include <cstdio>
#include <memory>

namespace tarion2::platform::win32::webview2 {

std::string hresult_text(HRESULT result) {
    std::array<char, 16> code{};
    std::snprintf(code.data(), code.size(), "0x%08lX", static_cast<unsigned long>(result));
    std::string text(code.data());

    wchar_t* message = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(result), 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    const std::unique_ptr<wchar_t, decltype(&LocalFree)> owned(message, &LocalFree);
    std::wstring_view described(message, length);
    while (!described.empty() && (described.back() == L'\n' || described.back() == L'\r' || described.back() == L' ')) {
        described.remove_suffix(1);
    }
    if (!described.empty()) {
        text.append(" (").append(narrow(described)).append(")");
    }
    return text;
}

} // namespace tarion2::platform::win32::webview2
