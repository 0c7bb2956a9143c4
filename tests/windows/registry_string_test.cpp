// Reading a string value of the registry whatever it holds: values written with and without
// their terminating NUL, odd lengths, NULs inside, other types. Runs under Wine against a
// registry of its own (cmake/wine-run.sh gives each test a fresh prefix).
#include "registry_string.hpp"
#include "wide_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarion2::platform::win32 {
namespace {

const std::wstring test_key = L"Software\\tarion2 registry string test";

// Stores `bytes` under `name` exactly as given, as an installer that forgets the NUL would.
void store(const wchar_t* name, DWORD type, const std::vector<BYTE>& bytes) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, test_key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, name, 0, type, bytes.data(), static_cast<DWORD>(bytes.size())), ERROR_SUCCESS);
    RegCloseKey(key);
}

std::vector<BYTE> bytes_of(const std::wstring& text, std::size_t count) {
    std::vector<BYTE> bytes(reinterpret_cast<const BYTE*>(text.data()), reinterpret_cast<const BYTE*>(text.data()) + count);
    return bytes;
}

TEST(ReadRegistryString, ReadsTheTextWhateverLengthItWasStoredWith) {
    const std::wstring folder = L"C:\\Users\\\uD55C\uAE00\\AppData\\Local\\Microsoft\\EdgeWebView\\Application\\120.0.2210.91";
    const std::wstring long_text(40000, L'x');
    const std::wstring with_nul_inside(L"first\0second", 12);
    const struct {
        const wchar_t* name;
        DWORD type;
        std::vector<BYTE> stored;
        std::optional<std::wstring> read;
    } cases[] = {
        {L"with its NUL", REG_SZ, bytes_of(folder, (folder.size() + 1) * 2), folder},
        {L"without its NUL", REG_SZ, bytes_of(folder, folder.size() * 2), folder},
        {L"an odd number of bytes", REG_SZ, bytes_of(folder, folder.size() * 2 + 1), folder},
        {L"long, without its NUL", REG_SZ, bytes_of(long_text, long_text.size() * 2), long_text},
        {L"a NUL inside: up to it", REG_SZ, bytes_of(with_nul_inside, with_nul_inside.size() * 2), L"first"},
        {L"no bytes at all", REG_SZ, {}, L""},
        {L"only a NUL", REG_SZ, {0, 0}, L""},
        {L"a number", REG_DWORD, {1, 0, 0, 0}, std::nullopt},
        {L"bytes", REG_BINARY, {0x41, 0, 0x42, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        store(c.name, c.type, c.stored);
        EXPECT_EQ(read_registry_string(HKEY_CURRENT_USER, test_key, c.name), c.read) << narrow(c.name);
    }
    EXPECT_EQ(read_registry_string(HKEY_CURRENT_USER, test_key, L"missing"), std::nullopt);
    EXPECT_EQ(read_registry_string(HKEY_CURRENT_USER, test_key + L"\\missing", L"any"), std::nullopt);
}

} // namespace
} // namespace tarion2::platform::win32
