#include "file_drops.hpp"

#include "../gobject_ptr.hpp"
#include "drop_script.hpp"
#include "file_chooser.hpp"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tarion2::platform::gtk::webkit {

namespace {

// The drop script's own world: the page's script sees neither its state nor its functions.
constexpr const char* drop_world = "tarion2-drops";

struct DropState {
    WebKitWebView* view;
    GtkWindow* window;
    guint pending_leave = 0; // GTK reports a leave just before every drop, so leaves wait a turn
    bool refusing = false;   // the drag over the window is refused: the open dialog is shown
    // The files of the drop being passed to the page, for the chooser its script opens.
    std::vector<std::string> dropped;

    ~DropState() { cancel_pending_leave(); }

    void cancel_pending_leave() {
        if (pending_leave != 0) {
            g_source_remove(pending_leave);
            pending_leave = 0;
        }
    }
};

// A drag from another program (or the desktop) that carries file addresses.
bool is_file_drag(GdkDragContext* context) {
    if (gtk_drag_get_source_widget(context) != nullptr) {
        return false; // dragged within this program: the engine handles it
    }
    const GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
    for (GList* target = gdk_drag_context_list_targets(context); target != nullptr; target = target->next) {
        if (GDK_POINTER_TO_ATOM(target->data) == uri_list) {
            return true;
        }
    }
    return false;
}

GVariant* step_arguments(const char* step, int x, int y, std::size_t files = 0) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&builder, "{sv}", "step", g_variant_new_string(step));
    g_variant_builder_add(&builder, "{sv}", "x", g_variant_new_int32(x));
    g_variant_builder_add(&builder, "{sv}", "y", g_variant_new_int32(y));
    g_variant_builder_add(&builder, "{sv}", "files", g_variant_new_uint32(static_cast<guint32>(files)));
    g_variant_builder_add(&builder, "{sv}", "inputType", g_variant_new_string(drop_input_type));
    return g_variant_builder_end(&builder);
}

// Runs one step of the drop script; `done` gets whether the page cancelled the event.
template <typename Done>
void run_step(WebKitWebView* view, GVariant* arguments, Done done) {
    auto* pending = new Done(std::move(done));
    webkit_web_view_call_async_javascript_function(
        view, drop_script, -1, arguments, drop_world, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer pending_pointer) {
            std::unique_ptr<Done> callback(static_cast<Done*>(pending_pointer));
            GError* raw_error = nullptr;
            GObjectPtr<JSCValue> value(webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(source), result, &raw_error));
            GErrorPtr error(raw_error);
            if (error) {
                g_warning("a drag from outside could not be passed to the page: %s", error->message);
            }
            (*callback)(value && jsc_value_to_boolean(value.get()));
        },
        pending);
}

// The action the page's acceptance grants the drag source: a copy where one is offered.
GdkDragAction accepted_action(GdkDragContext* context) {
    return (gdk_drag_context_get_actions(context) & GDK_ACTION_COPY) != 0 ? GDK_ACTION_COPY
                                                                          : gdk_drag_context_get_suggested_action(context);
}

gboolean drag_motion(GtkWidget* view, GdkDragContext* context, gint x, gint y, guint time, gpointer state_pointer) {
    if (!is_file_drag(context)) {
        return FALSE;
    }
    auto* state = static_cast<DropState*>(state_pointer);
    state->cancel_pending_leave();
    // The open dialog is modal, and the engine would not hand the page the dropped files while
    // it is shown: the window takes no drop meanwhile.
    if (open_dialog_shown(state->window)) {
        if (!std::exchange(state->refusing, true)) {
            g_debug("a drag while the open dialog is shown is refused");
        }
        gdk_drag_status(context, GdkDragAction(0), time);
        return TRUE;
    }
    state->refusing = false;
    // The source waits for this answer before it reports the next position.
    run_step(WEBKIT_WEB_VIEW(view), step_arguments("over", x, y),
             [context = GObjectPtr<GdkDragContext>(GDK_DRAG_CONTEXT(g_object_ref(context))), time](bool accepted) {
                 gdk_drag_status(context.get(), accepted ? accepted_action(context.get()) : GdkDragAction(0), time);
             });
    return TRUE;
}

void drag_leave(GtkWidget* view, GdkDragContext* context, guint, gpointer state_pointer) {
    if (!is_file_drag(context)) {
        return;
    }
    g_signal_stop_emission_by_name(view, "drag-leave");
    auto* state = static_cast<DropState*>(state_pointer);
    state->cancel_pending_leave();
    if (std::exchange(state->refusing, false)) {
        return; // the page never saw the drag
    }
    state->pending_leave = g_idle_add(+[](gpointer left) {
        auto* leaving = static_cast<DropState*>(left);
        leaving->pending_leave = 0;
        run_step(leaving->view, step_arguments("leave", 0, 0), [](bool) {});
        return G_SOURCE_REMOVE;
    }, state);
}

gboolean drag_drop(GtkWidget* view, GdkDragContext* context, gint, gint, guint time, gpointer state_pointer) {
    if (!is_file_drag(context)) {
        return FALSE;
    }
    auto* state = static_cast<DropState*>(state_pointer);
    state->cancel_pending_leave();
    if (open_dialog_shown(state->window)) {
        gtk_drag_finish(context, FALSE, FALSE, time);
        return TRUE;
    }
    // GTK hands the drop's position on with the data.
    gtk_drag_get_data(view, context, gdk_atom_intern_static_string("text/uri-list"), time);
    return TRUE;
}

void drag_data_received(GtkWidget* view, GdkDragContext* context, gint x, gint y, GtkSelectionData* data, guint,
                        guint time, gpointer state_pointer) {
    if (!is_file_drag(context)) {
        return;
    }
    g_signal_stop_emission_by_name(view, "drag-data-received");

    // Only local files are passed on.
    auto* state = static_cast<DropState*>(state_pointer);
    state->dropped.clear();
    const GStrvPtr uris(gtk_selection_data_get_uris(data));
    for (gchar** uri = uris.get(); uri != nullptr && *uri != nullptr; ++uri) {
        GCharPtr path(g_filename_from_uri(*uri, nullptr, nullptr));
        if (path && g_file_test(path.get(), G_FILE_TEST_IS_REGULAR)) {
            state->dropped.emplace_back(path.get());
        }
    }
    gtk_drag_finish(context, TRUE, FALSE, time);

    g_debug("dropped at %d, %d: %zu file(s)", x, y, state->dropped.size());
    run_step(WEBKIT_WEB_VIEW(view), step_arguments("drop", x, y, state->dropped.size()), [state](bool taken) {
        state->dropped.clear(); // whether or not the script's chooser came for them
        g_debug("the page %s the drop", taken ? "took" : "did not take");
    });
}

bool is_drop_input(WebKitFileChooserRequest* request) {
    const gchar* const* types = webkit_file_chooser_request_get_mime_types(request);
    return types != nullptr && g_strv_contains(types, drop_input_type);
}

// The drop script's file input asks for the dropped files: they are given at once, with no
// dialog, the way a chosen file is given to the page. Any other input is the page's own and
// gets the open dialog, whatever a drop left behind.
gboolean give_dropped_files(WebKitWebView*, WebKitFileChooserRequest* request, gpointer state_pointer) {
    if (!is_drop_input(request)) {
        return FALSE;
    }
    give_files(request, std::exchange(static_cast<DropState*>(state_pointer)->dropped, {}));
    return TRUE;
}

// The engine opens a file dropped where the page takes no drop in place of the editor. Drops
// from outside no longer reach it, and whatever else might ask for a local file is refused
// too: the editor never shows one.
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        return FALSE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (g_str_has_prefix(uri, "file:")) {
        g_debug("refused to open %s in place of the editor", uri);
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

} // namespace

void handle_file_drops(const WebViewParts& parts) {
    auto* state = keep_with(parts.view, "tarion2-drop-state", std::make_unique<DropState>(parts.view, parts.window));
    g_signal_connect(parts.view, "drag-motion", G_CALLBACK(drag_motion), state);
    g_signal_connect(parts.view, "drag-leave", G_CALLBACK(drag_leave), state);
    g_signal_connect(parts.view, "drag-drop", G_CALLBACK(drag_drop), state);
    g_signal_connect(parts.view, "drag-data-received", G_CALLBACK(drag_data_received), state);
    g_signal_connect(parts.view, "run-file-chooser", G_CALLBACK(give_dropped_files), state);
    g_signal_connect(parts.view, "decide-policy", G_CALLBACK(decide_policy), nullptr);
}

} // namespace tarion2::platform::gtk::webkit
