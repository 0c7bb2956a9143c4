// The stand-in's plumbing: its log, its objects' IUnknown, and the library's own entry points.
#include "stand_in.hpp"

#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

namespace stand_in {

namespace {

HINSTANCE instance = nullptr;
std::map<std::string, int> live;

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            std::array<char, 8> escaped{};
            std::snprintf(escaped.data(), escaped.size(), "\\u%04x", static_cast<unsigned>(c));
            out += escaped.data();
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Interfaces the test says this runtime is too old to have, as TARION2_STAND_IN_LACKS=IID,IID.
bool lacks(const GUID& wanted) {
    const char* setting = std::getenv("TARION2_STAND_IN_LACKS");
    std::string_view rest = setting != nullptr ? setting : "";
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        const std::string name(rest.substr(0, comma));
        if (iid(std::wstring(name.begin(), name.end()).c_str()) == wanted) {
            return true;
        }
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    return false;
}

} // namespace

Entry::Entry(std::string_view call) : line_("{\"call\":" + quoted(call)) {}

Entry::~Entry() {
    line_ += "}\n";
    const HANDLE file = CreateFileW(beside_library(L"calls.log").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(file, line_.data(), static_cast<DWORD>(line_.size()), &written, nullptr);
        CloseHandle(file);
    }
}

Entry& Entry::json(std::string_view key, std::string_view value) {
    line_.append(",").append(quoted(key)).append(":").append(value);
    return *this;
}
Entry& Entry::text(std::string_view key, std::string_view value) {
    return json(key, quoted(value));
}
Entry& Entry::text(std::string_view key, const wchar_t* value) {
    return value != nullptr ? text(key, utf8(value)) : json(key, "null");
}
Entry& Entry::number(std::string_view key, long long value) {
    return json(key, std::to_string(value));
}
Entry& Entry::flag(std::string_view key, bool value) {
    return json(key, value ? "true" : "false");
}

std::string utf8(std::wstring_view text) {
    const int size = static_cast<int>(text.size());
    std::string out(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), static_cast<int>(out.size()), nullptr, nullptr);
    return out;
}

std::string rect_json(const RECT& rect) {
    std::ostringstream out;
    out << '[' << rect.left << ',' << rect.top << ',' << rect.right << ',' << rect.bottom << ']';
    return out.str();
}

std::wstring beside_library(std::wstring_view name) {
    std::wstring path(MAX_PATH, L'\0');
    path.resize(GetModuleFileNameW(instance, path.data(), static_cast<DWORD>(path.size())));
    return path.substr(0, path.find_last_of(L'\\') + 1).append(name);
}

void write_file(const std::wstring& path, std::string_view content) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
        CloseHandle(file);
    }
}

HINSTANCE library_instance() {
    return instance;
}

GUID iid(const wchar_t* text) {
    GUID parsed{};
    IIDFromString(std::wstring(L"{").append(text).append(L"}").c_str(), &parsed);
    return parsed;
}

void count_created(const Kind& kind) {
    ++live[kind.name];
}

std::string live_objects() {
    std::string out = "{";
    for (const auto& [kind, count] : live) {
        if (count != 0) {
            out.append(out.size() > 1 ? "," : "").append(quoted(kind)).append(":").append(std::to_string(count));
        }
    }
    return out + "}";
}

HRESULT STDMETHODCALLTYPE query_interface(Interface* self, REFIID wanted, void** out) {
    const Object* object = static_cast<Object*>(self);
    bool answered = wanted == IID_IUnknown;
    for (const wchar_t* answer : object->kind->answers) {
        answered = answered || (wanted == iid(answer) && !lacks(wanted));
    }
    if (!answered) {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    add_ref_object(self);
    *out = self;
    return S_OK;
}

ULONG STDMETHODCALLTYPE add_ref_object(Interface* self) {
    return static_cast<ULONG>(InterlockedIncrement(&static_cast<Object*>(self)->references));
}

ULONG STDMETHODCALLTYPE release_object(Interface* self) {
    auto* object = static_cast<Object*>(self);
    const LONG left = InterlockedDecrement(&object->references);
    if (left == 0) {
        --live[object->kind->name];
        object->destroy(object);
    } else if (left < 0) {
        Entry("released too often").text("kind", object->kind->name);
    }
    return static_cast<ULONG>(left);
}

void check_handler(Interface* handler, const wchar_t* handler_iid, std::string_view event) {
    void* as_own = nullptr;
    void* as_unknown = nullptr;
    void* as_other = &as_other;
    const GUID own = iid(handler_iid);
    const GUID other = iid(L"00000000-0000-0000-c000-0000000000ff");
    const bool answers_own = SUCCEEDED(call(handler, 0, &own, &as_own)) && as_own == handler;
    const bool answers_unknown = SUCCEEDED(call(handler, 0, &IID_IUnknown, &as_unknown)) && as_unknown == handler;
    const bool refuses_other = call(handler, 0, &other, &as_other) == E_NOINTERFACE && as_other == nullptr;
    if (as_own != nullptr) {
        release(handler);
    }
    if (as_unknown != nullptr) {
        release(handler);
    }
    Entry("handler checked")
        .text("event", event)
        .flag("answersOwnInterface", answers_own)
        .flag("answersIUnknown", answers_unknown)
        .flag("refusesOthers", refuses_other);
}

wchar_t* engine_string(std::wstring_view text) {
    auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    text.copy(copy, text.size());
    copy[text.size()] = L'\0';
    return copy;
}

} // namespace stand_in

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        stand_in::instance = instance;
    } else if (reason == DLL_PROCESS_DETACH) {
        stand_in::Entry("process detach").json("live", stand_in::live_objects());
    }
    return TRUE;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    const auto live = stand_in::live_objects();
    stand_in::Entry("DllCanUnloadNow").json("live", live);
    return live == "{}" ? S_OK : S_FALSE;
}
