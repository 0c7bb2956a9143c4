#pragma once

// The entry point the engine module (tarion2-webkit) exports to the program, which loads the
// module at run time. Plain C types only: both sides must agree without sharing code.
#include <gtk/gtk.h>

extern "C" {

// Fills `window` with the web view showing `start_url`, keeping the engine's profile in
// `data_dir`, which must exist. The window belongs to the program's GtkApplication, which runs
// while it is there.
using Tarion2AttachEngine = void (*)(GtkWindow* window, const char* data_dir, const char* start_url);
}

namespace tarion2::platform::gtk {

inline constexpr const char* attach_engine_symbol = "tarion2_attach_engine";

} // namespace tarion2::platform::gtk
