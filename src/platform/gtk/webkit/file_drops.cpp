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

// Where a point of `widget` (the web view, or one over it) is on the page.
struct PagePoint {
    int x;
    int y;
};
PagePoint on_page(GtkWidget* widget, const DropState& state, int x, int y) {
    PagePoint point{x, y};
    if (widget != GTK_WIDGET(state.view)) {
        gtk_widget_translate_coordinates(widget, GTK_WIDGET(state.view), x, y, &point.x, &point.y);
    }
    return point;
}

// The handlers below are connected to the web view and to the widgets over it, which pass
// what is dropped on them to the page at the same place.

gboolean drag_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer state_pointer) {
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
    const auto at = on_page(widget, *state, x, y);
    // The source waits for this answer before it reports the next position.
    run_step(state->view, step_arguments("over", at.x, at.y),
             [context = GObjectPtr<GdkDragContext>(GDK_DRAG_CONTEXT(g_object_ref(context))), time](bool accepted) {
                 gdk_drag_status(context.get(), accepted ? accepted_action(context.get()) : GdkDragAction(0), time);
             });
    return TRUE;
}

void drag_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer state_pointer) {
    if (!is_file_drag(context)) {
        return;
    }
    g_signal_stop_emission_by_name(widget, "drag-leave");
    auto* state = static_cast<DropState*>(state_pointer);
    state->cancel_pending_leave();
    if (std::exchange(state->refusing, false)) {
        return; // the page never saw the drag
    }
    // Also when the drag only moves between the page and a widget over it.
    state->pending_leave = g_idle_add(+[](gpointer left) {
        auto* leaving = static_cast<DropState*>(left);
        leaving->pending_leave = 0;
        run_step(leaving->view, step_arguments("leave", 0, 0), [](bool) {});
        return G_SOURCE_REMOVE;
    }, state);
}

gboolean drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer state_pointer) {
    if (!is_file_drag(context)) {
        return FALSE;
    }
    auto* state = static_cast<DropState*>(state_pointer);
    state->cancel_pending_leave();
    if (open_dialog_shown(state->window)) {
        gtk_drag_finish(context, FALSE, FALSE, time);
        return TRUE;
    }
    // GTK hands the drop's position on with the data, to the widget that asks for it.
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
    return TRUE;
}

void drag_data_received(GtkWidget* widget, GdkDragContext* context, gint x, gint y, GtkSelectionData* data, guint,
                        guint time, gpointer state_pointer) {
    if (!is_file_drag(context)) {
        return;
    }
    g_signal_stop_emission_by_name(widget, "drag-data-received");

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

    const auto at = on_page(widget, *state, x, y);
    g_debug("dropped at %d, %d: %zu file(s)", at.x, at.y, state->dropped.size());
    run_step(state->view, step_arguments("drop", at.x, at.y, state->dropped.size()), [state](bool taken) {
        state->dropped.clear(); // whether or not the script's chooser came for them
        g_debug("the page %s the drop", taken ? "took" : "did not take");
    });
}

void connect_drop_handlers(GtkWidget* widget, DropState* state) {
    g_signal_connect(widget, "drag-motion", G_CALLBACK(drag_motion), state);
    g_signal_connect(widget, "drag-leave", G_CALLBACK(drag_leave), state);
    g_signal_connect(widget, "drag-drop", G_CALLBACK(drag_drop), state);
    g_signal_connect(widget, "drag-data-received", G_CALLBACK(drag_data_received), state);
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

constexpr const char* drop_state_key = "tarion2-drop-state";

// Shared by the web view and the widgets over it, each handler's data kept with its widget.
using SharedDropState = std::shared_ptr<DropState>;

DropState* keep_drop_state(GtkWidget* widget, SharedDropState state) {
    return keep_with(widget, drop_state_key, std::make_unique<SharedDropState>(std::move(state)))->get();
}

} // namespace

void handle_file_drops(const WebViewParts& parts) {
    auto* state = keep_drop_state(GTK_WIDGET(parts.view), std::make_shared<DropState>(parts.view, parts.window));
    connect_drop_handlers(GTK_WIDGET(parts.view), state);
    g_signal_connect(parts.view, "run-file-chooser", G_CALLBACK(give_dropped_files), state);
    g_signal_connect(parts.view, "decide-policy", G_CALLBACK(decide_policy), nullptr);
}

void pass_file_drops_to_page(GtkWidget* over, WebKitWebView* view) {
    const auto* shared = static_cast<SharedDropState*>(g_object_get_data(G_OBJECT(view), drop_state_key));
    if (shared == nullptr) {
        return;
    }
    GtkTargetEntry uri_list{const_cast<gchar*>("text/uri-list"), 0, 0};
    gtk_drag_dest_set(over, GtkDestDefaults(0), &uri_list, 1, GDK_ACTION_COPY);
    connect_drop_handlers(over, keep_drop_state(over, *shared));
}

} // namespace tarion2::platform::gtk::webkit
