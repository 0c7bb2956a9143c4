#include "registry_string.hpp"

#include <algorithm>
#include <vector>

namespace tarion2::platform::win32 {

namespace {

// The value may be rewritten between asking for its size and reading it.
constexpr int reads_before_giving_up = 4;

} // namespace

std::optional<std::wstring> read_registry_string(HKEY root, const std::wstring& key, const wchar_t* value) {
    DWORD size = 0;
    LSTATUS status = RegGetValueW(root, key.c_str(), value, RRF_RT_REG_SZ, nullptr, nullptr, &size);
    for (int read = 0; read < reads_before_giving_up && (status == ERROR_SUCCESS || status == ERROR_MORE_DATA); ++read) {
        // Room for a terminating NUL the stored value may lack, and for an odd last byte.
        std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 2, L'\0');
        DWORD filled = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
        status = RegGetValueW(root, key.c_str(), value, RRF_RT_REG_SZ, nullptr, buffer.data(), &filled);
        if (status == ERROR_SUCCESS) {
            const std::size_t characters = std::min<std::size_t>(filled / sizeof(wchar_t), buffer.size());
            std::wstring text(buffer.data(), characters);
            if (const auto end = text.find(L'\0'); end != std::wstring::npos) {
                text.resize(end);
            }
            return text;
        }
        size = filled;
    }
    return std::nullopt;
}

} // namespace tarion2::platform::win32
