// The GTK 3 backend of the window shell.
#include "shell.hpp"
#include "close_on_signals.hpp"
#include "engine_loader.hpp"
#include "gobject_ptr.hpp"
#include "identity.hpp"
#include "missing_engine_dialog.hpp"
#include "origin.hpp"
#include "theme.hpp"
#include "user_folders.hpp"

#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <variant>

namespace tarion2::platform::gtk {

namespace {

constexpr const char* icon_resource = "/io/github/tarion2/icon-32.png";

void set_identity() {
    const std::string app_id(identity::app_id);
    g_set_prgname(app_id.c_str()); // also the window class name and the Wayland app id
    g_set_application_name(std::string(identity::name).c_str());
}

std::string display_failure() {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (display == nullptr && wayland == nullptr) {
        return "cannot open a display: neither DISPLAY nor WAYLAND_DISPLAY is set";
    }
    return std::string("cannot open the display ") + (wayland != nullptr ? wayland : display);
}

GtkWidget* create_window(GtkApplication* application, const WindowConfig& config) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_application(GTK_WINDOW(window), application); // which runs while it is there
    gtk_window_set_title(GTK_WINDOW(window), std::string(config.title).c_str());
    gtk_window_set_role(GTK_WINDOW(window), std::string(config.label).c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), config.width, config.height);
    gtk_window_set_resizable(GTK_WINDOW(window), config.resizable);
    GError* raw_error = nullptr;
    const GObjectPtr<GdkPixbuf> icon(gdk_pixbuf_new_from_resource(icon_resource, &raw_error));
    const GErrorPtr error(raw_error);
    if (icon) {
        gtk_window_set_icon(GTK_WINDOW(window), icon.get());
    } else {
        g_debug("cannot load the window icon: %s", error->message);
    }
    gtk_widget_show(window);
    return window;
}

// Fills the window with the web view, or says why it cannot; the caller discards the window
// on failure.
bool attach_web_view(GtkWidget* window, const WindowConfig& config, const std::filesystem::path& data_folder) {
    const auto engine = load_engine();
    if (const auto* failure = std::get_if<EngineFailure>(&engine)) {
        g_debug("cannot load the web view engine from %s: %s", failure->module.c_str(), failure->reason.c_str());
        show_missing_engine_dialog(*failure);
        return false;
    }
    g_debug("start-up: engine module loaded");
    const std::string start_url = std::string(local_origin) + std::string(config.start_page);
    std::get<Tarion2AttachEngine>(engine)(GTK_WINDOW(window), data_folder.c_str(), start_url.c_str());
    return true;
}

// What the application's activation opens its window with.
struct Launch {
    const WindowConfig* config;
    std::filesystem::path data_folder;
};

void open_window(GApplication* application, gpointer launch_pointer) {
    const auto& launch = *static_cast<const Launch*>(launch_pointer);
    GtkWidget* window = create_window(GTK_APPLICATION(application), *launch.config);
    g_debug("start-up: window shown");
    if (!attach_web_view(window, *launch.config, launch.data_folder)) {
        // The failure is recorded; with no window left the application ends.
        gtk_widget_destroy(window);
        return;
    }
    close_on_signals(GTK_WINDOW(window));
}

class GtkShell final : public Shell {
public:
    Status run(const WindowConfig& config) override {
        g_debug("start-up: shell running");
        set_identity();
        // Before GTK or the engine reads any of them.
        const auto folders = UserFolders::prepare();
        if (!folders) {
            return folders.error();
        }
        if (!gtk_init_check(nullptr, nullptr)) {
            return Error{display_failure()};
        }
        g_debug("start-up: GTK ready");
        // Docks match the window to the desktop file by its class, which is the identifier too.
        gdk_set_program_class(std::string(identity::app_id).c_str());
        follow_desktop_theme();
        // Every start opens a window of its own: no single-instance lock, and no name on the
        // session bus to take, so the program starts with no session bus too. The application
        // runs while its window is there, shown or hidden, and holds the desktop's session
        // while saves run.
        const GObjectPtr<GtkApplication> application(
            gtk_application_new(std::string(identity::app_id).c_str(), G_APPLICATION_NON_UNIQUE));
        Launch launch{&config, folders.value().data_folder()};
        g_signal_connect(application.get(), "activate", G_CALLBACK(open_window), &launch);
        g_application_run(G_APPLICATION(application.get()), 0, nullptr);
        return Done{};
    }
};

} // namespace

} // namespace tarion2::platform::gtk

namespace tarion2::platform {

std::unique_ptr<Shell> native_shell() {
    return std::make_unique<gtk::GtkShell>();
}

} // namespace tarion2::platform
