#pragma once

namespace tarion2::platform::win32 {

// Loads libraries that are named without a folder from the system folder only, never from the
// program's own folder or the current one: the program is run from Downloads or an unpacked
// archive, where a stray version.dll, uxtheme.dll or dwmapi.dll would otherwise be loaded in
// place of the system's by the libraries we use. Called before anything else is loaded.
void restrict_dll_search();

} // namespace tarion2::platform::win32
