#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>

namespace tarion2::platform::win32::webview2 {

// A call into the engine (or into the system for it) that failed, with the error it gave.
class EngineFailure : public std::runtime_error {
public:
    EngineFailure(const std::string& what, HRESULT result);

    [[nodiscard]] HRESULT result() const { return result_; }

private:
    HRESULT result_;
};

// Throws an EngineFailure saying `what` when `result` is a failure.
void check(HRESULT result, const char* what);

// An engine's answer with its result: the error it gives, or E_POINTER for success without one.
void check_answer(HRESULT error, const void* answer, const char* what);

} // namespace tarion2::platform::win32::webview2
