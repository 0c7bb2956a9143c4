#include "engine_loader.hpp"

#include "../system_error.hpp"
#include "../wide_text.hpp"

namespace tarion2::platform::win32::webview2 {

namespace {

using CreateEnvironment = HRESULT(STDMETHODCALLTYPE*)(
    bool check_running_instance, int runtime_type, PCWSTR data_folder, IUnknown* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

constexpr auto create_environment_export = "CreateWebViewEnvironmentWithOptionsInternal";
constexpr int installed_runtime = 0;

} // namespace

Status create_environment(const std::filesystem::path& library, const std::filesystem::path& data_folder,
                          ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    // Never freed: the engine's windows and queued work may outlive our last reference to it.
    // The altered search path lets the library find its own dependencies beside it.
    const HMODULE module = LoadLibraryExW(library.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) {
        return Error{"cannot load " + narrow(library.native()) + ": " + describe_error(GetLastError())};
    }
    const FARPROC entry = GetProcAddress(module, create_environment_export);
    if (entry == nullptr) {
        return Error{narrow(library.native()) + " has no " + create_environment_export};
    }
    const auto create = reinterpret_cast<CreateEnvironment>(reinterpret_cast<void (*)()>(entry));
    const HRESULT result = create(true, installed_runtime, data_folder.c_str(), nullptr, handler);
    if (FAILED(result)) {
        return Error{"the engine refused to create an environment: " + describe_error(static_cast<DWORD>(result))};
    }
    return Done{};
}

} // namespace tarion2::platform::win32::webview2
