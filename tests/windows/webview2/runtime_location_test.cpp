// Where the program looks for the engine: channels from the most stable on, per user before
// per machine, both registry views; runtimes too old or without their library passed over.
#include "runtime_location.hpp"
#include "wide_text.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tarion2::platform::win32::webview2 {
namespace {

// The tests run find_engine_library and is_usable_version on tables of cases, with no real
// registry or disk behind them. For each lookup case the registrations go into an in-memory map,
// and the search gets two lambdas: one answers registry reads from that map, the other says
// whether a library exists. The chosen path is then compared with the one library_in builds for
// the expected folder.
const std::wstring stable = L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
const std::wstring beta = L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}";
const std::wstring canary = L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}";
// Both views end in a backslash so that a channel's GUID can be appended directly. The map is
// searched by the whole key, so the search must ask for exactly this spelling.
const std::wstring native_view = L"Software\\Microsoft\\EdgeUpdate\\ClientState\\";
const std::wstring wow_view = L"Software\\WOW6432Node\\Microsoft\\EdgeUpdate\\ClientState\\";

struct Registration {
    HKEY root;
    std::wstring key;
    std::wstring folder;
};

// Libraries count as present unless listed as missing, so most cases leave that set empty.
struct Case {
    const char* name;
    std::vector<Registration> registered;
    std::set<std::wstring> missing_libraries; // version folders without the engine's library
    std::optional<std::wstring> expected;     // the version folder whose library is chosen
};

// Used both for the expected result and for the missing libraries, so the two agree on the layout
// below a version folder.
std::filesystem::path library_in(const std::wstring& folder) {
    return std::filesystem::path(folder) / L"EBWebView" / L"x64" / L"EmbeddedBrowserWebView.dll";
}

// Competing registrations carry different versions, so the resulting path shows which one won.
TEST(FindEngineLibrary, TakesTheFirstUsableRuntimeInLookupOrder) {
    const std::wstring v120 = L"C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\120.0.2210.91";
    const std::wstring v121 = L"C:\\Users\\u\\AppData\\Local\\Microsoft\\EdgeWebView\\Application\\121.0.1.2";
    const std::wstring v85 = L"C:\\old\\85.0.564.70";
    // Lookup order decides, not the highest version: with beta 121 for this user and stable 120
    // for the machine, 120 is expected. The channel therefore outranks the root, and the root is
    // compared only within a channel.
    const std::vector<Case> cases{
        {"nothing registered", {}, {}, std::nullopt},
        {"stable for this user", {{HKEY_CURRENT_USER, native_view + stable, v121}}, {}, v121},
        {"stable for the machine", {{HKEY_LOCAL_MACHINE, native_view + stable, v120}}, {}, v120},
        {"stable for the machine by a 32-bit installer", {{HKEY_LOCAL_MACHINE, wow_view + stable, v120}}, {}, v120},
        {"this user before the machine",
         {{HKEY_LOCAL_MACHINE, native_view + stable, v120}, {HKEY_CURRENT_USER, native_view + stable, v121}}, {}, v121},
        {"the native view before WOW6432Node",
         {{HKEY_CURRENT_USER, wow_view + stable, v120}, {HKEY_CURRENT_USER, native_view + stable, v121}}, {}, v121},
        {"a more stable channel before this user",
         {{HKEY_CURRENT_USER, native_view + beta, v121}, {HKEY_LOCAL_MACHINE, native_view + stable, v120}}, {}, v120},
        {"canary when nothing else", {{HKEY_CURRENT_USER, native_view + canary, v121}}, {}, v121},
        {"a runtime too old is passed over",
         {{HKEY_CURRENT_USER, native_view + stable, v85}, {HKEY_CURRENT_USER, native_view + beta, v121}}, {}, v121},
        {"only a runtime too old", {{HKEY_CURRENT_USER, native_view + stable, v85}}, {}, std::nullopt},
        {"a folder without the library is passed over",
         {{HKEY_CURRENT_USER, native_view + stable, v121}, {HKEY_LOCAL_MACHINE, native_view + stable, v120}}, {v121}, v120},
        {"a folder named with a trailing separator", {{HKEY_CURRENT_USER, native_view + stable, v121 + L"\\"}}, {}, v121},
        {"a folder that names no version",
         {{HKEY_CURRENT_USER, native_view + stable, L"C:\\EdgeWebView\\Application"}}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        std::map<std::pair<HKEY, std::wstring>, std::wstring> registry;
        for (const auto& [root, key, folder] : c.registered) {
            registry[{root, key}] = folder;
        }
        const auto read = [&](HKEY root, const std::wstring& key) -> std::optional<std::wstring> {
            const auto found = registry.find({root, key});
            return found == registry.end() ? std::nullopt : std::optional(found->second);
        };
        // Says yes to any path not listed, even a malformed one; a wrong path shows up only in the
        // comparison below. It also means the version 85 folder has its library, so only its
        // version can rule it out.
        const auto exists = [&](const std::filesystem::path& library) {
            for (const auto& folder : c.missing_libraries) {
                if (library == library_in(folder)) {
                    return false;
                }
            }
            return true;
        };
        const auto found = find_engine_library(read, exists);
        const std::wstring none = L"(none)";
        // Turning "nothing" into a text on both sides lets one comparison cover a wrong path, a
        // missing result and an unexpected one, with readable output.
        EXPECT_EQ(found ? found->native() : none, c.expected ? library_in(*c.expected).native() : none) << c.name;
    }
}

TEST(IsUsableVersion, FromTheOldestRuntimeWithOurEntryPointOn) {
    const std::vector<std::pair<const wchar_t*, bool>> cases{
        {L"86.0.616.0", true},     {L"86.0.616.1", true},    {L"86.1.0.0", true},      {L"120.0.2210.91", true},
        {L"1000.0.0.0", true},     {L"86.0.615.999", false}, {L"85.99.9999.9999", false}, {L"0.0.0.0", false},
        {L"", false},              {L"86.0.616", false},     {L"86.0.616.0.1", false}, {L"86.0.616.x", false},
        {L"86..616.0", false},     {L"-86.0.616.0", false},  {L" 86.0.616.0", false},  {L"86.0.616.0 ", false},
        {L"99999999999.0.0.0", false},
    };
    for (const auto& [version, usable] : cases) {
        EXPECT_EQ(is_usable_version(version), usable) << narrow(version);
    }
}

} // namespace
} // namespace tarion2::platform::win32::webview2
