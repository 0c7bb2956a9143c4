/*
 * Answers requests for the local scheme from within the process. serve_local_origin registers
 * answer() on the context; answer() first tries the URL as a dropped file's address and, if it is
 * one, streams that file from the disk. Other URLs go to resolve_request with the embedded pages,
 * and the resulting status, headers and body are turned into a WebKit reply.
 */
#include "local_origin.hpp"

#include "../gobject_ptr.hpp"
#include "../origin.hpp"
#include "file_drops.hpp"
#include "page_store.hpp"
#include "request.hpp"

#include <string>

namespace tarion2::platform::gtk::webkit {

namespace {

// A dropped file's content, streamed from the disk.
void answer_dropped_file(WebKitURISchemeRequest* request, const std::string& path) {
    GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
    GError* raw_error = nullptr;
    GObjectPtr<GFileInputStream> stream(g_file_read(file.get(), nullptr, &raw_error));
    // Skipped when opening failed, so raw_error keeps the first error; GLib expects it to be null
    // on entry.
    GObjectPtr<GFileInfo> info(stream ? g_file_input_stream_query_info(stream.get(), G_FILE_ATTRIBUTE_STANDARD_SIZE, nullptr, &raw_error)
                                      : nullptr);
    // One check covers both calls: past it, stream and info are both set.
    GErrorPtr error(raw_error);
    if (error) {
        g_warning("the dropped file %s cannot be read: %s", path.c_str(), error->message);
        webkit_uri_scheme_request_finish_error(request, error.get());
        return;
    }
    GObjectPtr<WebKitURISchemeResponse> reply(
        webkit_uri_scheme_response_new(G_INPUT_STREAM(stream.get()), g_file_info_get_size(info.get())));
    webkit_uri_scheme_response_set_content_type(reply.get(), "application/octet-stream");
    webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

void answer(WebKitURISchemeRequest* request, gpointer) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    // An unreadable request still gets an answer; "" is never a local-origin URL.
    const std::string_view url = uri != nullptr ? uri : "";
    // Taking removes the entry, so the address is spent even if reading the file then fails.
    if (const auto dropped = dropped_files().take(url)) {
        answer_dropped_file(request, dropped->string());
        return;
    }
    const Response response = resolve_request(url, local_origin, embedded_pages());

    // Copies the body, because the engine may read the stream after this function has returned and
    // `response` is gone.
    GBytes* body = g_bytes_new(response.body.data(), response.body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    WebKitURISchemeResponse* reply = webkit_uri_scheme_response_new(stream, static_cast<gint64>(response.body.size()));
    webkit_uri_scheme_response_set_status(reply, static_cast<guint>(response.status), response.reason.c_str());
    webkit_uri_scheme_response_set_content_type(reply, response.content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(reply, headers); // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, reply);
    g_debug("served %s: %d", std::string(url).c_str(), response.status);
    // Drops only the references made here; the objects that still need the reply, stream and bytes
    // hold their own.
    g_object_unref(reply);
    g_object_unref(stream);
    g_bytes_unref(body);
}

} // namespace

void serve_local_origin(WebKitWebContext* context) {
    webkit_web_context_register_uri_scheme(context, std::string(local_scheme).c_str(), answer, nullptr, nullptr);
}

} // namespace tarion2::platform::gtk::webkit
