#pragma once

#include <glib-object.h>

#include <memory>

namespace tarion2::platform::gtk {

// Owns one C handle and gives it back with `Release` when it goes.
template <auto Release>
struct Releaser {
    template <typename T>
    void operator()(T* handle) const { Release(handle); }
};
template <typename T, auto Release>
using GlibPtr = std::unique_ptr<T, Releaser<Release>>;

// One reference to a GObject, or one GError, g_free'd block, GVariant, GBytes or schema.
template <typename T>
using GObjectPtr = GlibPtr<T, g_object_unref>;
using GErrorPtr = GlibPtr<GError, g_error_free>;
using GCharPtr = GlibPtr<gchar, g_free>;
using GStrvPtr = GlibPtr<gchar*, g_strfreev>;
using GVariantPtr = GlibPtr<GVariant, g_variant_unref>;
using GBytesPtr = GlibPtr<GBytes, g_bytes_unref>;

// Takes the reference of a call that returns one with its type as the caller wants it, e.g.
// adopt(G_INPUT_STREAM(g_memory_input_stream_new())).
template <typename T>
GObjectPtr<T> adopt(T* object) {
    return GObjectPtr<T>(object);
}

// Hands `value` to `object`, which deletes it when it goes; returns the kept value. The one
// way a helper's life is tied to a widget or other GObject.
template <typename T>
T* keep_with(gpointer object, const char* key, std::unique_ptr<T> value) {
    T* kept = value.release();
    g_object_set_data_full(G_OBJECT(object), key, kept, +[](gpointer owned) { delete static_cast<T*>(owned); });
    return kept;
}

} // namespace tarion2::platform::gtk
