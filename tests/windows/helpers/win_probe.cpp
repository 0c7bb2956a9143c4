// Looks at and handles the windows and files of programs under Wine from inside the same
// prefix, for the Windows GUI tests (tests/windows/wine.mjs runs it). Prints JSON on stdout;
// a failure exits with 1 and says why on stderr.
//
//   windows IMAGE                 top-level windows of the processes named IMAGE (e.g. tarion2.exe)
//   wait IMAGE TITLE TIMEOUT_MS   the first visible top-level window of IMAGE titled TITLE, once it is there
//   close HANDLE                  posts WM_CLOSE
//   keys HANDLE KEY...            brings the window to the front and types each KEY: a key name
//                                 (Return, space, Escape, Tab, F4, a letter...), optionally with
//                                 modifiers (alt+F4, ctrl+shift+Tab)
//   keys-to-end HANDLE KEY...     types the keys as `keys` does and waits up to 30 s for the
//                                 window's process to end: {"exitCode": N}. For a program started
//                                 through the shell, whose launcher may not learn its exit code
//   show HANDLE minimize|maximize|restore
//   resize HANDLE WIDTH HEIGHT    gives the window that client size
//   move HANDLE X Y               moves the window's top-left corner there
//   click HANDLE TEXT             clicks the visible button titled TEXT inside the window
//   session HANDLE query|end      asks the window, as the desktop does at logout, whether the
//                                 session may end (WM_QUERYENDSESSION): {"answer": N}; or says
//                                 it ends (WM_ENDSESSION)
//   load NAME                     loads the library NAME as a program would; says where from
//   store-unterminated KEY NAME TEXT   a string value of HKCU\KEY stored without its NUL
//   version FILE                  the file's version resource as GetFileVersionInfoW reads it
//   resources FILE                the file's resources: every type, name and language, the icon
//                                 groups' entries and the manifest
#include "json_writer.hpp"

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <cwctype>
#include <algorithm>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Every failure is told on standard error: the test bed takes a probe that ends without a word
// for one that Wine did not start.
int failed(const char* what, DWORD error = GetLastError()) {
    std::fprintf(stderr, "%s failed: %lu\n", what, error);
    return 1;
}

std::wstring window_text(HWND window) {
    DWORD_PTR length = 0;
    if (SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length) == 0) {
        return {};
    }
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                        2000, &copied);
    text.resize(copied);
    return text;
}

std::wstring class_name(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

std::wstring image_name(DWORD process_id) {
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
    if (process == nullptr) {
        return {};
    }
    wchar_t path[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    QueryFullProcessImageNameW(process, 0, path, &size);
    CloseHandle(process);
    std::wstring name(path, size);
    return name.substr(name.find_last_of(L"\\/") + 1);
}

bool same_name(std::wstring a, std::wstring b) {
    for (auto* text : {&a, &b}) {
        for (auto& c : *text) {
            c = static_cast<wchar_t>(std::towlower(c));
        }
    }
    return a == b;
}

std::vector<HWND> windows_of(const std::wstring& image) {
    struct Search {
        std::wstring image;
        std::vector<HWND> found;
    } search{image, {}};
    EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(parameter);
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            if (same_name(image_name(process), s.image)) {
                s.found.push_back(window);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void write_rect(JsonWriter& json, const char* name, const RECT& rect) {
    json.key(name).begin_object()
        .field("x", static_cast<long long>(rect.left))
        .field("y", static_cast<long long>(rect.top))
        .field("width", static_cast<long long>(rect.right - rect.left))
        .field("height", static_cast<long long>(rect.bottom - rect.top))
        .end_object();
}

void write_window(JsonWriter& json, HWND window) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    RECT outer{};
    GetWindowRect(window, &outer);
    RECT client{};
    GetClientRect(window, &client);
    json.begin_object()
        .field("handle", static_cast<long long>(reinterpret_cast<INT_PTR>(window)))
        .field("process", static_cast<long long>(process))
        .field("title", window_text(window))
        .field("className", class_name(window))
        .field("visible", IsWindowVisible(window) != FALSE)
        .field("enabled", IsWindowEnabled(window) != FALSE)
        .field("minimized", IsIconic(window) != FALSE)
        .field("foreground", GetForegroundWindow() == window)
        .field("style", static_cast<long long>(GetWindowLongW(window, GWL_STYLE)))
        .field("owner", static_cast<long long>(reinterpret_cast<INT_PTR>(GetWindow(window, GW_OWNER))))
        .field("dpi", static_cast<long long>(GetDpiForWindow(window)))
        .field("dpiAwareness", static_cast<long long>(GetAwarenessFromDpiAwarenessContext(GetWindowDpiAwarenessContext(window))));
    write_rect(json, "rect", outer);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    write_rect(json, "monitor", monitor.rcMonitor);
    write_rect(json, "workArea", monitor.rcWork);
    json.key("client").begin_object()
        .field("width", static_cast<long long>(client.right))
        .field("height", static_cast<long long>(client.bottom))
        .end_object();
    json.key("children").begin_array();
    EnumChildWindows(
        window,
        [](HWND child, LPARAM parameter) -> BOOL {
            RECT rect{};
            GetWindowRect(child, &rect);
            auto& out = *reinterpret_cast<JsonWriter*>(parameter);
            out.begin_object()
                .field("handle", static_cast<long long>(reinterpret_cast<INT_PTR>(child)))
                .field("parent", static_cast<long long>(reinterpret_cast<INT_PTR>(GetParent(child))))
                .field("className", class_name(child))
                .field("text", window_text(child))
                .field("id", static_cast<long long>(GetDlgCtrlID(child)))
                .field("visible", IsWindowVisible(child) != FALSE);
            write_rect(out, "rect", rect);
            out.end_object();
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&json));
    json.end_array().end_object();
}

int list_windows(const std::wstring& image) {
    JsonWriter json;
    json.begin_array();
    for (const HWND window : windows_of(image)) {
        write_window(json, window);
    }
    json.end_array();
    std::puts(json.text().c_str());
    return 0;
}

int wait_for_window(const std::wstring& image, const std::wstring& title, long timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    do {
        for (const HWND window : windows_of(image)) {
            if (IsWindowVisible(window) && window_text(window) == title) {
                JsonWriter json;
                write_window(json, window);
                std::puts(json.text().c_str());
                return 0;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < end);
    std::fprintf(stderr, "no visible window titled \"%s\" of %s within %ld ms\n", JsonWriter::utf8(title).c_str(),
                 JsonWriter::utf8(image).c_str(), timeout_ms);
    return 1;
}

// Clicks the button among the window's descendants whose text is `text`, as the mouse would.
int click(HWND window, const std::wstring& text) {
    struct Search {
        std::wstring text;
        HWND found;
    } search{text, nullptr};
    EnumChildWindows(
        window,
        [](HWND child, LPARAM parameter) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(parameter);
            if (same_name(class_name(child), L"Button") && IsWindowVisible(child) && window_text(child) == s.text) {
                s.found = child;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr) {
        std::fprintf(stderr, "no visible button \"%s\"\n", JsonWriter::utf8(text).c_str());
        return 1;
    }
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(search.found, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 10000, &result) != 0 ? 0 : failed("clicking the button");
}

// The desktop's word to a window at logout: the question whether the session may end, or that it ends.
int session(HWND window, const std::wstring& step) {
    const bool query = step == L"query";
    DWORD_PTR answer = 0;
    if (SendMessageTimeoutW(window, query ? WM_QUERYENDSESSION : WM_ENDSESSION, query ? 0 : TRUE, ENDSESSION_LOGOFF,
                            SMTO_ABORTIFHUNG, 10000, &answer) == 0) {
        return failed("telling the window of the session's end");
    }
    JsonWriter json;
    json.begin_object().field("answer", static_cast<long long>(answer)).end_object();
    std::puts(json.text().c_str());
    return 0;
}

// Loads a library by name, as a program that leaves the search order alone does, and says
// where it came from.
int load(const std::wstring& name) {
    const HMODULE module = LoadLibraryW(name.c_str());
    if (module == nullptr) {
        std::fprintf(stderr, "cannot load %s: %lu\n", JsonWriter::utf8(name).c_str(), GetLastError());
        return 1;
    }
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(module, path, MAX_PATH);
    JsonWriter json;
    json.begin_object().field("path", std::wstring(path)).end_object();
    std::puts(json.text().c_str());
    return 0;
}

// Stores TEXT as a string value of the current user's KEY without its terminating NUL, as an
// installer that counts only the characters does.
int store_unterminated(const std::wstring& key, const std::wstring& name, const std::wstring& text) {
    HKEY opened = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr) != ERROR_SUCCESS) {
        std::fprintf(stderr, "cannot open the key\n");
        return 1;
    }
    const LSTATUS stored = RegSetValueExW(opened, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                                          static_cast<DWORD>(text.size() * sizeof(wchar_t)));
    RegCloseKey(opened);
    return stored == ERROR_SUCCESS ? 0 : failed("storing the value", static_cast<DWORD>(stored));
}

HWND parse_handle(const wchar_t* text) {
    return reinterpret_cast<HWND>(static_cast<INT_PTR>(std::wcstoll(text, nullptr, 0)));
}

WORD virtual_key(const std::wstring& name) {
    static const std::map<std::wstring, WORD> named{
        {L"Return", VK_RETURN}, {L"space", VK_SPACE}, {L"Escape", VK_ESCAPE}, {L"Tab", VK_TAB},
        {L"alt", VK_MENU},      {L"ctrl", VK_CONTROL}, {L"shift", VK_SHIFT},  {L"Left", VK_LEFT},
        {L"Right", VK_RIGHT},   {L"Up", VK_UP},        {L"Down", VK_DOWN},
    };
    if (const auto found = named.find(name); found != named.end()) {
        return found->second;
    }
    if (name.size() >= 2 && name[0] == L'F') {
        return static_cast<WORD>(VK_F1 + std::wcstol(name.c_str() + 1, nullptr, 10) - 1);
    }
    if (name.size() == 1) {
        return static_cast<WORD>(std::towupper(name[0]));
    }
    throw std::invalid_argument("unknown key " + JsonWriter::utf8(name));
}

INPUT key_input(WORD key, bool release) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = release ? KEYEVENTF_KEYUP : 0;
    return input;
}

int type_keys(HWND window, int count, wchar_t** chords) {
    SetForegroundWindow(window);
    for (int i = 0; i < count; ++i) {
        std::vector<WORD> keys;
        std::wstring chord = chords[i];
        for (std::size_t start = 0;;) {
            const auto plus = chord.find(L'+', start);
            keys.push_back(virtual_key(chord.substr(start, plus - start)));
            if (plus == std::wstring::npos) {
                break;
            }
            start = plus + 1;
        }
        std::vector<INPUT> inputs;
        for (const WORD key : keys) {
            inputs.push_back(key_input(key, false));
        }
        for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
            inputs.push_back(key_input(*key, true));
        }
        if (SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) != inputs.size()) {
            std::fprintf(stderr, "SendInput failed: %lu\n", GetLastError());
            return 1;
        }
    }
    return 0;
}

int type_keys_to_end(HWND window, int count, wchar_t** chords) {
    DWORD id = 0;
    GetWindowThreadProcessId(window, &id);
    // Opened before the keys go, so its exit code is still there to read once it has ended.
    const HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (process == nullptr) {
        return failed("opening the window's process");
    }
    DWORD code = 0;
    const int typed = type_keys(window, count, chords);
    const DWORD waited = typed == 0 ? WaitForSingleObject(process, 30000) : WAIT_FAILED;
    const bool ended = waited == WAIT_OBJECT_0 && GetExitCodeProcess(process, &code) != FALSE;
    CloseHandle(process);
    if (typed != 0) {
        return typed;
    }
    if (!ended) {
        return failed(waited == WAIT_TIMEOUT ? "the process ending within 30 s" : "waiting for the process");
    }
    std::printf("{\"exitCode\":%lu}\n", code);
    return 0;
}

int show(HWND window, const std::wstring& how) {
    const int command = how == L"minimize" ? SW_MINIMIZE : how == L"maximize" ? SW_MAXIMIZE : SW_RESTORE;
    ShowWindow(window, command);
    return 0;
}

int resize(HWND window, int width, int height) {
    RECT outer{};
    RECT client{};
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    const int frame_width = (outer.right - outer.left) - client.right;
    const int frame_height = (outer.bottom - outer.top) - client.bottom;
    return SetWindowPos(window, nullptr, 0, 0, width + frame_width, height + frame_height,
                        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE) != FALSE ? 0 : failed("resizing the window");
}

int move(HWND window, int x, int y) {
    return SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE) != FALSE ? 0 : failed("moving the window");
}

// --- version resource ---------------------------------------------------------------------

// One block of a version resource: a key, a value and child blocks, each aligned to 32 bits.
struct VersionBlock {
    std::wstring key;
    std::vector<VersionBlock> children;
};

const BYTE* align(const BYTE* at, const BYTE* base) {
    return base + ((at - base + 3) & ~3);
}

VersionBlock parse_block(const BYTE* at, const BYTE* base) {
    const WORD length = *reinterpret_cast<const WORD*>(at);
    const WORD value_length = *reinterpret_cast<const WORD*>(at + 2);
    const WORD type = *reinterpret_cast<const WORD*>(at + 4);
    VersionBlock block{reinterpret_cast<const wchar_t*>(at + 6), {}};
    const BYTE* next = align(at + 6 + (block.key.size() + 1) * sizeof(wchar_t), base);
    next = align(next + (type == 1 ? value_length * sizeof(wchar_t) : value_length), base);
    for (const BYTE* end = at + length; next < end;) {
        const WORD child_length = *reinterpret_cast<const WORD*>(next);
        if (child_length == 0) {
            break;
        }
        block.children.push_back(parse_block(next, base));
        next = align(next + child_length, base);
    }
    return block;
}

int version(const std::wstring& file) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0) {
        std::fprintf(stderr, "no version resource: %lu\n", GetLastError());
        return 1;
    }
    std::vector<BYTE> data(size);
    GetFileVersionInfoW(file.c_str(), 0, size, data.data());
    JsonWriter json;
    json.begin_object();
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) != FALSE) {
        const auto dotted = [](DWORD high, DWORD low) {
            return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) + "." +
                   std::to_string(HIWORD(low)) + "." + std::to_string(LOWORD(low));
        };
        json.key("fixed").begin_object()
            .field("fileVersion", dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS))
            .field("productVersion", dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS))
            .field("fileType", static_cast<long long>(fixed->dwFileType))
            .field("fileSubtype", static_cast<long long>(fixed->dwFileSubtype))
            .field("fileFlags", static_cast<long long>(fixed->dwFileFlags & fixed->dwFileFlagsMask))
            .field("fileOS", static_cast<long long>(fixed->dwFileOS))
            .end_object();
    }
    json.key("translations").begin_array();
    WORD* translations = nullptr;
    if (VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &length) != FALSE) {
        for (UINT i = 0; i + 1 < length / sizeof(WORD); i += 2) {
            json.begin_array().value(static_cast<long long>(translations[i])).value(static_cast<long long>(translations[i + 1])).end_array();
        }
    }
    json.end_array();
    // Every string of every table, found by walking the resource, each read with VerQueryValueW.
    json.key("stringTables").begin_object();
    const VersionBlock root = parse_block(data.data(), data.data());
    for (const auto& info : root.children) {
        if (info.key != L"StringFileInfo") {
            continue;
        }
        for (const auto& table : info.children) {
            json.key(JsonWriter::utf8(table.key)).begin_object();
            for (const auto& entry : table.children) {
                const std::wstring query = L"\\StringFileInfo\\" + table.key + L"\\" + entry.key;
                wchar_t* text = nullptr;
                if (VerQueryValueW(data.data(), query.c_str(), reinterpret_cast<void**>(&text), &length) != FALSE) {
                    json.field(JsonWriter::utf8(entry.key), std::wstring(text));
                } else {
                    json.key(JsonWriter::utf8(entry.key)).null();
                }
            }
            json.end_object();
        }
    }
    json.end_object().end_object();
    std::puts(json.text().c_str());
    return 0;
}

// --- resources ----------------------------------------------------------------------------

std::string resource_id(LPCWSTR id) {
    return IS_INTRESOURCE(id) ? std::to_string(reinterpret_cast<ULONG_PTR>(id)) : JsonWriter::utf8(id);
}

struct ResourceEntry {
    std::string type;
    std::string name;
    WORD language;
};

std::span<const BYTE> resource_data(HMODULE module, LPCWSTR name, LPCWSTR type) {
    const HRSRC found = FindResourceW(module, name, type);
    if (found == nullptr) {
        return {};
    }
    return {static_cast<const BYTE*>(LockResource(LoadResource(module, found))), SizeofResource(module, found)};
}

void write_icon_group(JsonWriter& json, HMODULE module, LPCWSTR name) {
    const auto group = resource_data(module, name, RT_GROUP_ICON);
    json.begin_array();
    const WORD count = group.size() >= 6 ? *reinterpret_cast<const WORD*>(group.data() + 4) : 0;
    for (WORD i = 0; i < count && 6 + (i + 1) * 14u <= group.size(); ++i) {
        const BYTE* entry = group.data() + 6 + i * 14;
        const WORD id = *reinterpret_cast<const WORD*>(entry + 12);
        const auto image = resource_data(module, MAKEINTRESOURCEW(id), RT_ICON);
        static const BYTE png_signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
        const bool png = image.size() >= 24 && std::equal(std::begin(png_signature), std::end(png_signature), image.data());
        const auto big_endian = [&](std::size_t at) {
            return static_cast<long long>(image[at]) << 24 | image[at + 1] << 16 | image[at + 2] << 8 | image[at + 3];
        };
        json.begin_object()
            .field("width", static_cast<long long>(entry[0]))
            .field("height", static_cast<long long>(entry[1]))
            .field("colors", static_cast<long long>(entry[2]))
            .field("planes", static_cast<long long>(*reinterpret_cast<const WORD*>(entry + 4)))
            .field("bitCount", static_cast<long long>(*reinterpret_cast<const WORD*>(entry + 6)))
            .field("bytes", static_cast<long long>(*reinterpret_cast<const DWORD*>(entry + 8)))
            .field("imageBytes", static_cast<long long>(image.size()))
            .field("png", png);
        if (png) {
            json.field("pngWidth", big_endian(16)).field("pngHeight", big_endian(20));
        }
        json.end_object();
    }
    json.end_array();
}

int resources(const std::wstring& file) {
    const HMODULE module = LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr) {
        std::fprintf(stderr, "cannot open %s: %lu\n", JsonWriter::utf8(file).c_str(), GetLastError());
        return 1;
    }
    std::vector<ResourceEntry> entries;
    EnumResourceTypesW(
        module,
        [](HMODULE m, LPWSTR type, LONG_PTR list) -> BOOL {
            struct Context {
                LPWSTR type;
                std::vector<ResourceEntry>* list;
            } context{type, reinterpret_cast<std::vector<ResourceEntry>*>(list)};
            EnumResourceNamesW(
                m, type,
                [](HMODULE m2, LPCWSTR type2, LPWSTR name, LONG_PTR c) -> BOOL {
                    struct Names {
                        std::string type;
                        std::string name;
                        std::vector<ResourceEntry>* list;
                    } names{resource_id(type2), resource_id(name), reinterpret_cast<Context*>(c)->list};
                    EnumResourceLanguagesW(
                        m2, type2, name,
                        [](HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR n) -> BOOL {
                            auto& found = *reinterpret_cast<Names*>(n);
                            found.list->push_back({found.type, found.name, language});
                            return TRUE;
                        },
                        reinterpret_cast<LONG_PTR>(&names));
                    return TRUE;
                },
                reinterpret_cast<LONG_PTR>(&context));
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&entries));

    JsonWriter json;
    json.begin_object().key("resources").begin_array();
    for (const auto& entry : entries) {
        json.begin_object().field("type", entry.type).field("name", entry.name).field("language", static_cast<long long>(entry.language)).end_object();
    }
    json.end_array().key("iconGroups").begin_object();
    for (const auto& entry : entries) {
        if (entry.type == std::to_string(reinterpret_cast<ULONG_PTR>(RT_GROUP_ICON))) {
            json.key(entry.name);
            write_icon_group(json, module, MAKEINTRESOURCEW(std::stoi(entry.name)));
        }
    }
    json.end_object();
    const auto manifest = resource_data(module, MAKEINTRESOURCEW(1), RT_MANIFEST);
    json.field("manifest", std::string_view(reinterpret_cast<const char*>(manifest.data()), manifest.size()));
    json.end_object();
    std::puts(json.text().c_str());
    FreeLibrary(module);
    return 0;
}

void become_dpi_aware() {
    // Sizes of other programs' per-monitor aware windows are read unscaled only by one too.
    if (SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) == FALSE) {
        SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
    }
}

int run(int argc, wchar_t** argv) {
    const std::wstring command = argc > 1 ? argv[1] : L"";
    const auto needs = [&](int count) {
        if (argc < count + 2) {
            throw std::invalid_argument("too few arguments for " + JsonWriter::utf8(command));
        }
    };
    if (command == L"windows") {
        needs(1);
        return list_windows(argv[2]);
    }
    if (command == L"wait") {
        needs(3);
        return wait_for_window(argv[2], argv[3], std::wcstol(argv[4], nullptr, 10));
    }
    if (command == L"close") {
        needs(1);
        return PostMessageW(parse_handle(argv[2]), WM_CLOSE, 0, 0) != FALSE ? 0 : failed("asking the window to close");
    }
    if (command == L"keys") {
        needs(2);
        return type_keys(parse_handle(argv[2]), argc - 3, argv + 3);
    }
    if (command == L"keys-to-end") {
        needs(2);
        return type_keys_to_end(parse_handle(argv[2]), argc - 3, argv + 3);
    }
    if (command == L"show") {
        needs(2);
        return show(parse_handle(argv[2]), argv[3]);
    }
    if (command == L"resize") {
        needs(3);
        return resize(parse_handle(argv[2]), std::stoi(argv[3]), std::stoi(argv[4]));
    }
    if (command == L"move") {
        needs(3);
        return move(parse_handle(argv[2]), std::stoi(argv[3]), std::stoi(argv[4]));
    }
    if (command == L"click") {
        needs(2);
        return click(parse_handle(argv[2]), argv[3]);
    }
    if (command == L"session") {
        needs(2);
        return session(parse_handle(argv[2]), argv[3]);
    }
    if (command == L"store-unterminated") {
        needs(3);
        return store_unterminated(argv[2], argv[3], argv[4]);
    }
    if (command == L"load") {
        needs(1);
        return load(argv[2]);
    }
    if (command == L"version") {
        needs(1);
        return version(argv[2]);
    }
    if (command == L"resources") {
        needs(1);
        return resources(argv[2]);
    }
    throw std::invalid_argument("unknown command " + JsonWriter::utf8(command));
}

} // namespace

int wmain(int argc, wchar_t** argv) try {
    become_dpi_aware();
    return run(argc, argv);
} catch (const std::exception& error) {
    std::fprintf(stderr, "tarion2-win-probe: %s\n", error.what());
    return 2;
}
