#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

namespace tarion2::platform::win32 {

// Owns a Windows handle and closes it with `close` when it goes.
template <typename Handle, auto close>
struct HandleCloser {
    void operator()(Handle handle) const { close(handle); }
};

template <typename Handle, auto close>
using UniqueHandle = std::unique_ptr<std::remove_pointer_t<Handle>, HandleCloser<Handle, close>>;

using UniqueIcon = UniqueHandle<HICON, DestroyIcon>;
using UniqueBitmap = UniqueHandle<HBITMAP, DeleteObject>;
using UniqueModule = UniqueHandle<HMODULE, FreeLibrary>;

} // namespace tarion2::platform::win32
