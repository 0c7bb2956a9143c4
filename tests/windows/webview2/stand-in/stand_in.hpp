#pragma once

// A stand-in for the engine's client library, for tests under Wine where no engine exists.
// It records every call it gets to calls.log beside itself (one JSON object a line) and plays
// the engine's part on commands a test sends to its message window.
//
// Deliberately independent of the program's own declarations of the engine's interfaces: its
// objects are C-style tables of function pointers laid out by the slot numbers of the
// published interface tables, so a method the program declares in the wrong place shows up
// as an "unexpected" call here instead of agreeing with itself.
#include <windows.h>

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace stand_in {

// ---- the call log ----

// One line of the log, written when it goes out of scope.
class Entry {
public:
    explicit Entry(std::string_view call);
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    ~Entry();

    Entry& text(std::string_view key, std::string_view value);
    Entry& text(std::string_view key, const wchar_t* value); // null is written as null
    Entry& number(std::string_view key, long long value);
    Entry& flag(std::string_view key, bool value);
    Entry& json(std::string_view key, std::string_view value);

private:
    std::string line_;
};

std::string utf8(std::wstring_view text);
std::string rect_json(const RECT& rect); // [left,top,right,bottom]
std::wstring beside_library(std::wstring_view name); // a file next to this DLL
void write_file(const std::wstring& path, std::string_view content);
HINSTANCE library_instance();

// ---- COM objects as tables of function pointers ----

using Slot = void*;

// What every COM interface pointer points to: a pointer to its table of methods.
struct Interface {
    const Slot* methods;
};

// Calls slot `index` of a foreign interface, e.g. a handler of the program's.
template <typename... Args>
HRESULT call(Interface* object, std::size_t index, Args... args) {
    using Method = HRESULT(STDMETHODCALLTYPE*)(Interface*, Args...);
    return reinterpret_cast<Method>(object->methods[index])(object, args...);
}
inline ULONG add_ref(Interface* object) {
    return static_cast<ULONG>(call(object, 1));
}
inline ULONG release(Interface* object) {
    return static_cast<ULONG>(call(object, 2));
}

// An interface identifier, written as in the published tables.
GUID iid(const wchar_t* text);

// What objects of one kind have in common: their method table and the interfaces they answer
// besides IUnknown.
struct Kind {
    const char* name;
    const Slot* methods;
    std::vector<const wchar_t*> answers;
};

struct Object : Interface {
    const Kind* kind;
    LONG references;
    void (*destroy)(Object*);
    int browser; // the browser process it belongs to; 0: none
};

void count_created(const Kind& kind);
std::string live_objects(); // {"Kind": count, ...} of objects not yet freed

// ---- the browser process ----
//
// Every object belongs to the browser process that ran when it was made. When that browser
// exits, the engine's objects of its environment are dead: each refuses every call with
// HRESULT_FROM_WIN32(ERROR_INVALID_STATE), and only a new environment (a new browser) brings
// a web view back.

int running_browser(); // 0 while none runs
void start_browser();  // when an environment is asked for and none runs
void end_browser();
void end_page_windows_of(int browser); // the engine's windows in the host's go with its browser
bool outlived_its_browser(const Object& object);

// Makes `T` (derived from Object) with one reference, counted among the live objects.
template <typename T, typename... Fields>
T* make(const Kind& kind, Fields&&... fields) {
    const Object base{{kind.methods}, &kind, 1, [](Object* self) { delete static_cast<T*>(self); }, running_browser()};
    T* object = nullptr;
    if constexpr (std::is_same_v<T, Object>) {
        object = new Object(base);
    } else {
        object = new T{base, std::forward<Fields>(fields)...};
    }
    count_created(kind);
    return object;
}

template <typename T>
T* self_as(Interface* self) {
    return static_cast<T*>(static_cast<Object*>(self));
}

HRESULT STDMETHODCALLTYPE query_interface(Interface* self, REFIID wanted, void** out);
ULONG STDMETHODCALLTYPE add_ref_object(Interface* self);
ULONG STDMETHODCALLTYPE release_object(Interface* self);

template <std::size_t Index>
HRESULT STDMETHODCALLTYPE unexpected(Interface* self) {
    Entry("unexpected").text("interface", static_cast<Object*>(self)->kind->name).number("slot", static_cast<long long>(Index));
    return E_NOTIMPL;
}

template <typename Function>
Slot slot(Function* function) {
    return reinterpret_cast<Slot>(function);
}

// A method that refuses once its object's browser has exited, as the engine's methods do.
template <auto Method>
struct WhileBrowserLives;
template <typename... Args, HRESULT(STDMETHODCALLTYPE* Method)(Interface*, Args...)>
struct WhileBrowserLives<Method> {
    static HRESULT STDMETHODCALLTYPE call(Interface* self, Args... args) {
        if (outlived_its_browser(*static_cast<Object*>(self))) {
            Entry("refused: its browser has exited").text("interface", static_cast<Object*>(self)->kind->name);
            return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
        }
        return Method(self, args...);
    }
};
template <auto Method>
Slot while_browser_lives() {
    return slot(&WhileBrowserLives<Method>::call);
}

// A method table of `Size` slots: IUnknown in 0-2, the given methods at their slot numbers,
// and every other slot logging an unexpected call.
template <std::size_t Size>
std::array<Slot, Size> methods(std::initializer_list<std::pair<std::size_t, Slot>> implemented) {
    auto table = []<std::size_t... Index>(std::index_sequence<Index...>) {
        return std::array<Slot, Size>{slot(&unexpected<Index>)...};
    }(std::make_index_sequence<Size>{});
    table[0] = slot(&query_interface);
    table[1] = slot(&add_ref_object);
    table[2] = slot(&release_object);
    for (const auto& [index, method] : implemented) {
        table.at(index) = method;
    }
    return table;
}

// Checks what the engine relies on from a handler: it answers IUnknown and its own interface
// with itself, and nothing else. Logged as "handler checked".
void check_handler(Interface* handler, const wchar_t* handler_iid, std::string_view event);

// A string the program frees with CoTaskMemFree.
wchar_t* engine_string(std::wstring_view text);

// ---- the engine ----

// The window that receives the tests' commands and runs the engine's asynchronous steps.
HWND message_window();
inline constexpr const wchar_t* message_window_class = L"tarion2 stand-in engine";
enum : UINT { environment_ready = WM_APP + 1, controller_ready, scripts_ready };

void finish_environment(Interface* handler);
void finish_controller(Interface* handler, HWND parent);
void run_command(std::wstring_view command);

} // namespace stand_in
