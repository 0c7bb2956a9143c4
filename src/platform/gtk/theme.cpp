#include "theme.hpp"

#include "gobject_ptr.hpp"

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>

namespace tarion2::platform::gtk {

namespace {

constexpr const char* portal_name = "org.freedesktop.portal.Desktop";
constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* settings_interface = "org.freedesktop.portal.Settings";
constexpr const char* appearance = "org.freedesktop.appearance";
constexpr std::uint32_t portal_prefer_dark = 1;
constexpr std::uint32_t portal_high_contrast = 1;

// Where the preference comes from: the settings portal when it answers, else GSettings. Kept
// for the life of the process.
struct DesktopTheme {
    std::optional<std::uint32_t> portal_color_scheme;
    std::optional<std::uint32_t> portal_contrast;
    GSettings* interface_settings = nullptr; // null without a schema that has color-scheme
    GSettings* a11y_settings = nullptr;      // null without a schema that has high-contrast
};

DesktopTheme theme;

bool prefers_dark() {
    if (theme.portal_color_scheme) {
        return *theme.portal_color_scheme == portal_prefer_dark;
    }
    if (theme.interface_settings == nullptr) {
        return false;
    }
    const GCharPtr scheme(g_settings_get_string(theme.interface_settings, "color-scheme"));
    return g_strcmp0(scheme.get(), "prefer-dark") == 0;
}

bool high_contrast() {
    if (theme.portal_contrast == portal_high_contrast) {
        return true;
    }
    if (theme.a11y_settings != nullptr && g_settings_get_boolean(theme.a11y_settings, "high-contrast")) {
        return true;
    }
    gchar* theme_name = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-theme-name", &theme_name, nullptr);
    const GCharPtr owned_name(theme_name);
    return owned_name && g_strrstr(owned_name.get(), "HighContrast") != nullptr;
}

void apply() {
    const gboolean dark = prefers_dark() && !high_contrast();
    GtkSettings* settings = gtk_settings_get_default();
    gboolean current = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &current, nullptr);
    if (current != dark) {
        g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
    }
}

std::optional<std::uint32_t> portal_number(GVariant* value) {
    GVariantPtr inner(g_variant_ref(value));
    while (g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_VARIANT)) { // Read wraps it once more
        inner.reset(g_variant_get_variant(inner.get()));
    }
    if (!g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_UINT32)) {
        return std::nullopt;
    }
    return g_variant_get_uint32(inner.get());
}

void store_portal_value(const char* key, GVariant* value) {
    if (g_strcmp0(key, "color-scheme") == 0) {
        theme.portal_color_scheme = portal_number(value);
    } else if (g_strcmp0(key, "contrast") == 0) {
        theme.portal_contrast = portal_number(value);
    } else {
        return;
    }
    apply();
}

void on_portal_read(GObject* bus, GAsyncResult* result, gpointer key) {
    const GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr));
    if (!reply) {
        return; // no portal, or it does not know the key: GSettings decides
    }
    const GVariantPtr value(g_variant_get_child_value(reply.get(), 0));
    store_portal_value(static_cast<const char*>(key), value.get());
}

void on_portal_changed(GDBusConnection*, const char*, const char*, const char*, const char*,
                       GVariant* parameters, gpointer) {
    const char* name_space = nullptr;
    const char* key = nullptr;
    GVariant* value = nullptr;
    g_variant_get(parameters, "(&s&sv)", &name_space, &key, &value);
    const GVariantPtr owned_value(value);
    if (g_strcmp0(name_space, appearance) == 0) {
        store_portal_value(key, value);
    }
}

void watch_portal() {
    // Kept for the life of the process, which the subscription lasts.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) {
        return;
    }
    g_dbus_connection_signal_subscribe(bus, portal_name, settings_interface, "SettingChanged",
                                       portal_path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                       on_portal_changed, nullptr, nullptr);
    for (const char* key : {"color-scheme", "contrast"}) {
        g_dbus_connection_call(bus, portal_name, portal_path, settings_interface, "Read",
                               g_variant_new("(ss)", appearance, key), nullptr,
                               G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, on_portal_read,
                               const_cast<char*>(key));
    }
}

// GSettings aborts on a missing schema or key, so both are checked first.
GSettings* settings_with_key(const char* schema_id, const char* key) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (source == nullptr) {
        return nullptr;
    }
    const GlibPtr<GSettingsSchema, g_settings_schema_unref> schema(
        g_settings_schema_source_lookup(source, schema_id, TRUE));
    if (!schema || !g_settings_schema_has_key(schema.get(), key)) {
        return nullptr;
    }
    GSettings* settings = g_settings_new_full(schema.get(), nullptr, nullptr);
    const GCharPtr signal(g_strconcat("changed::", key, nullptr));
    g_signal_connect(settings, signal.get(), G_CALLBACK(+[](GSettings*, const char*, gpointer) { apply(); }), nullptr);
    return settings;
}

} // namespace

void follow_desktop_theme() {
    theme.interface_settings = settings_with_key("org.gnome.desktop.interface", "color-scheme");
    theme.a11y_settings = settings_with_key("org.gnome.desktop.a11y.interface", "high-contrast");
    g_signal_connect(gtk_settings_get_default(), "notify::gtk-theme-name",
                     G_CALLBACK(+[](GObject*, GParamSpec*, gpointer) { apply(); }), nullptr);
    apply();
    watch_portal();
}

} // namespace tarion2::platform::gtk
