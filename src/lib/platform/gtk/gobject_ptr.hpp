#pragma once

#include <glib-object.h>

#include <memory>

namespace tarion2::platform::gtk {

// Owns one reference to a GObject, or one GError / g_free'd block.
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFree {
    void operator()(gpointer block) const { g_free(block); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

// Hands `value` to `object`, which deletes it when it goes; returns the kept value.
template <typename T>
T* keep_with(gpointer object, const char* key, std::unique_ptr<T> value) {
    T* kept = value.release();
    g_object_set_data_full(G_OBJECT(object), key, kept, +[](gpointer owned) { delete static_cast<T*>(owned); });
    return kept;
}

} // namespace tarion2::platform::gtk
