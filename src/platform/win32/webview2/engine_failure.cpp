#include "engine_failure.hpp"

#include "../system_error.hpp"

namespace tarion2::platform::win32::webview2 {

EngineFailure::EngineFailure(const std::string& what, HRESULT result)
    : std::runtime_error(what + ": " + describe_error(static_cast<DWORD>(result))), result_(result) {}

void check(HRESULT result, const char* what) {
    if (FAILED(result)) {
        throw EngineFailure(what, result);
    }
}

void check_answer(HRESULT error, const void* answer, const char* what) {
    check(FAILED(error) || answer != nullptr ? error : E_POINTER, what);
}

} // namespace tarion2::platform::win32::webview2
