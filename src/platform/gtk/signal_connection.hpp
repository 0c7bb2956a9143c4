#pragma once

#include <glib-object.h>

namespace tarion2::platform::gtk {

// A handler on the signal of an object that may outlive the handler's data: disconnected when
// this goes, unless the object went first (and its handlers with it).
class SignalConnection {
public:
    SignalConnection(gpointer instance, const char* signal, GCallback handler, gpointer data)
        : id_(g_signal_connect(instance, signal, handler, data)) {
        g_weak_ref_init(&instance_, instance);
    }
    ~SignalConnection() {
        if (auto* alive = static_cast<GObject*>(g_weak_ref_get(&instance_))) {
            g_signal_handler_disconnect(alive, id_);
            g_object_unref(alive);
        }
        g_weak_ref_clear(&instance_);
    }
    SignalConnection(const SignalConnection&) = delete;
    SignalConnection& operator=(const SignalConnection&) = delete;

private:
    GWeakRef instance_;
    gulong id_;
};

} // namespace tarion2::platform::gtk
