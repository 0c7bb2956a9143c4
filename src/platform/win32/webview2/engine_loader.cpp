#include "engine_loader.hpp"

#include "../wide_text.hpp"
#include "engine_failure.hpp"

namespace tarion2::platform::win32::webview2 {

namespace {

using CreateEnvironment = HRESULT(STDMETHODCALLTYPE*)(
    bool check_running_instance, int runtime_type, PCWSTR data_folder, IUnknown* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

constexpr auto create_environment_export = "CreateWebViewEnvironmentWithOptionsInternal";
constexpr int installed_runtime = 0;

// The library's own folder for the libraries it needs, and otherwise only the system's:
// the program's folder is no place to look (see restrict_dll_search).
constexpr DWORD engine_search = LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;

} // namespace

void create_environment(const std::filesystem::path& library, const std::filesystem::path& data_folder,
                        ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    // Never freed: the engine's windows and queued work may outlive our last reference to it.
    const HMODULE module = LoadLibraryExW(library.c_str(), nullptr, engine_search);
    if (module == nullptr) {
        const DWORD error = GetLastError();
        throw EngineFailure("cannot load " + narrow(library.native()), HRESULT_FROM_WIN32(error));
    }
    const FARPROC entry = GetProcAddress(module, create_environment_export);
    if (entry == nullptr) {
        const DWORD error = GetLastError();
        throw EngineFailure(narrow(library.native()) + " has no " + create_environment_export, HRESULT_FROM_WIN32(error));
    }
    const auto create = reinterpret_cast<CreateEnvironment>(reinterpret_cast<void (*)()>(entry));
    check(create(true, installed_runtime, data_folder.c_str(), nullptr, handler),
          "the engine refused to create an environment");
}

} // namespace tarion2::platform::win32::webview2
