// The engine module's entry point, loaded by the program at run time.
#include "../engine_api.hpp"
#include "../gobject_ptr.hpp"
#include "../in_background.hpp"
#include "accelerators.hpp"
#include "editor.hpp"
#include "file_chooser.hpp"
#include "file_drops.hpp"
#include "find_bar.hpp"
#include "web_view.hpp"

#include <chrono>
#include <memory>
#include <type_traits>

namespace tarion2::platform::gtk::webkit {

namespace {

// How long the program's end waits for background work that only looks at a disk or tidies
// it up (a stalled share holds it for ever); a save taking its name is waited for until done.
constexpr std::chrono::seconds tidying_bound{10};

// Everything that handles what passes between the page and the desktop (keys, find, file
// choosers, drops, downloads, the page's process ending, closing, the notices) is attached
// here, once the view exists and before it loads.
void attach_page_handlers(const WebViewParts& parts) {
    add_browser_keys(parts, *keep_with(parts.window, "tarion2-find-bar", std::make_unique<FindBar>(parts)));
    handle_file_drops(parts); // before the notices, which pass drops on to the page
    attach_editor(parts);
    handle_file_choosers(parts);
}

// The background work still running when the application ends is waited for.
void wait_at_the_end(GtkWindow* window) {
    GtkApplication* application = gtk_window_get_application(window);
    if (application == nullptr) {
        g_warning("the window has no application: background work is not waited for at the end");
        return;
    }
    g_signal_connect(application, "shutdown",
                     G_CALLBACK(+[](GApplication*, gpointer) { wait_for_background_work(tidying_bound); }), nullptr);
}

} // namespace

} // namespace tarion2::platform::gtk::webkit

extern "C" __attribute__((visibility("default"))) void
tarion2_attach_engine(GtkWindow* window, const char* data_dir, const char* start_url) {
    using namespace tarion2::platform::gtk::webkit;
    const auto parts = create_web_view(window, data_dir);
    g_debug("start-up: web view created");
    wait_at_the_end(window);
    attach_page_handlers(parts);
    webkit_web_view_load_uri(parts.view, start_url);
    g_debug("start-up: page requested");
    gtk_widget_grab_focus(GTK_WIDGET(parts.view));
}

static_assert(std::is_same_v<decltype(&tarion2_attach_engine), Tarion2AttachEngine>,
              "the entry point must match what the program calls");
